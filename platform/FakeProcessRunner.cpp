#include "platform/FakeProcessRunner.h"

namespace vd {

ProcessResult FakeProcessRunner::run(const ProcessRequest& request) {
    Handler handler;
    {
        std::lock_guard lock(_mutex);
        _requests.push_back(request);
        if (!_queued.empty()) {
            ProcessResult r = std::move(_queued.front());
            _queued.pop_front();
            return r;
        }
        handler = _handler;
    }
    return handler ? handler(request) : exited(0);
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
