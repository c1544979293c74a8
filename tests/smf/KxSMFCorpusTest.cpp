// Regression inputs: malformed files kept from fuzzing and by hand. Each must
// be refused with a message or read consistently.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/smf/SmfInvariants.h"
#include "tests/smf/SmfTestSupport.h"

TEST(KxSMFCorpus, EveryKeptInputIsRefusedOrReadConsistently) {
    const std::filesystem::path folder = std::filesystem::path(VD_SMF_TEST_DIR) / "corpus";
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        ++count;
        const auto bytes = smftest::readFile(entry.path().string());
        EXPECT_EQ(smftest::checkImport(bytes), "") << entry.path().filename();
    }
    EXPECT_GT(count, 0) << "the corpus is missing";
}
