// libFuzzer target for the Standard MIDI File reader and import: any bytes
// must be refused with a message or read consistently, never crash, leak or
// hang.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "tests/smf/SmfInvariants.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string broken = smftest::checkImport(std::span(data, size));
    if (!broken.empty()) {
        std::fprintf(stderr, "invariant broken: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
