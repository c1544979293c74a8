#pragma once
// The process runner of the running system: posix_spawn with the standard
// streams on pipes read through poll, the tool in a process group of its own
// so that a time-out ends whatever it started as well.

#include <cstddef>

#include "platform/ProcessRunner.h"

namespace vd {

class PosixProcessRunner : public ProcessRunner {
public:
    // Each of the two streams keeps at most this much; the rest is read and
    // dropped so the tool never blocks on a full pipe.
    static constexpr std::size_t kDefaultOutputLimit = 8u << 20;

    explicit PosixProcessRunner(std::size_t outputLimit = kDefaultOutputLimit) : _outputLimit(outputLimit) {}

    ProcessResult run(const ProcessRequest& request) override;

private:
    std::size_t _outputLimit;
};

}  // namespace vd
