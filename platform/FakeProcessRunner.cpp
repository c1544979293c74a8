/*
 * Records each request, then picks its answer from the queue, the handler or a default, in that
 * order. The choice is made under the mutex, while the handler and the output callback run after
 * it is released and may call back into the runner.
 */
#include "platform/FakeProcessRunner.h"

namespace vd {

ProcessResult FakeProcessRunner::run(const ProcessRequest& request) {
    ProcessResult result;
    Handler handler;
    bool queued = false;
    {
        std::lock_guard lock(_mutex);
        _requests.push_back(request);
        if (!_queued.empty()) {
            // A queued result is used up by one call and wins over an installed handler.
            result = std::move(_queued.front());
            _queued.pop_front();
            queued = true;
        }
        handler = _handler;
    }
    if (!queued) result = handler ? handler(request) : exited(0);
    if (request.onOutput) {
        // Empty streams are skipped, so a silent result never triggers the callback.
        if (!result.standardOutput.empty()) request.onOutput(result.standardOutput);
        if (!result.standardError.empty()) request.onOutput(result.standardError);
    }
    return result;
}

void FakeProcessRunner::queueResult(ProcessResult result) {
    std::lock_guard lock(_mutex);
    _queued.push_back(std::move(result));
}

void FakeProcessRunner::setHandler(Handler handler) {
    std::lock_guard lock(_mutex);
    _handler = std::move(handler);
}

std::vector<ProcessRequest> FakeProcessRunner::requests() const {
    std::lock_guard lock(_mutex);
    return _requests;
}

ProcessResult FakeProcessRunner::exited(int code, std::string standardOutput, std::string standardError) {
    ProcessResult r;
    r.outcome = ProcessResult::Outcome::Exited;
    r.exitCode = code;
    r.standardOutput = std::move(standardOutput);
    r.standardError = std::move(standardError);
    return r;
}

}  // namespace vd
