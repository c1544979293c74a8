#pragma once
// A process runner for tests: records every request and answers with the
// results queued for it, or by a handler, without starting anything. The
// result's output is handed to the request's output callback, standard
// output first.

#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/ProcessRunner.h"

namespace vd {

class FakeProcessRunner : public ProcessRunner {
public:
    using Handler = std::function<ProcessResult(const ProcessRequest&)>;

    ProcessResult run(const ProcessRequest& request) override;

    // Answers the next calls in order; when none is queued the handler
    // answers, and without a handler a plain exit 0.
    void queueResult(ProcessResult result);
    void setHandler(Handler handler);
    std::vector<ProcessRequest> requests() const;

    // A result of a tool that ran and ended with this code and output.
    static ProcessResult exited(int code, std::string standardOutput = {}, std::string standardError = {});

private:
    mutable std::mutex _mutex;
    std::deque<ProcessResult> _queued;
    Handler _handler;
    std::vector<ProcessRequest> _requests;
};

}  // namespace vd
