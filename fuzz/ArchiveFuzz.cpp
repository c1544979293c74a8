// libFuzzer target for the archive decoder: any bytes must decode or fail
// with a message, never crash, leak or hang, and what decodes must encode
// and read back unchanged.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/Archive.h"
#include "tests/support/ArchiveFixtures.h"

namespace {
vd::ArchiveRegistry& registry() {
    static vd::ArchiveRegistry* r = [] {
        auto* reg = new vd::ArchiveRegistry;
        vdtest::registerFixtures(*reg);
        return reg;
    }();
    return *r;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vd::ArchiveLimits limits;
    limits.maxBytes = 1 << 20;
    auto result = vd::ArchiveReader::unarchive(std::span(data, size), registry(), limits);
    if (!result.ok() && !result.root.isNil()) std::abort();
    if (result.ok()) {
        // What decodes must encode again, and that encoding must read back
        // into values that encode the same: a reader that loses or alters a
        // value shows here.
        std::string err;
        auto again = vd::ArchiveWriter::archivedData(result.root, &err, registry());
        if (again.empty()) std::abort();
        auto back = vd::ArchiveReader::unarchive(again, registry(), limits);
        if (!back.ok() || vd::ArchiveWriter::archivedData(back.root, &err, registry()) != again) std::abort();
    }
    return 0;
}
