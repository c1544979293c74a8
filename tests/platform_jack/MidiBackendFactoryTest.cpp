/*
 * Checks how a requested name is read as a choice of MIDI back-end, and that the factory still
 * returns a working back-end with no destinations when neither system can be reached.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/jack/MidiBackendFactory.h"

namespace {

bool sequencerOpens() {
    // Any failure to open counts as no sequencer, a missing permission included.
    const int fd = ::open("/dev/snd/seq", O_RDWR | O_NONBLOCK);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

TEST(MidiBackendFactory, TheEnvironmentPicksOrLeavesTheChoiceToTheMachine) {
    for (const char* v : {"alsa", "jack", "none"}) EXPECT_EQ(vd::midiBackendRequest(v), v);
    for (const char* v : {"", "ALSA", "pulse", "jack;rm"}) EXPECT_EQ(vd::midiBackendRequest(v), "") << v;
    EXPECT_EQ(vd::midiBackendRequest(nullptr), "");
}

TEST(MidiBackendFactory, WithoutADeviceTheProgramRunsWithNoDestinations) {
    if (sequencerOpens()) GTEST_SKIP() << "this machine has an ALSA sequencer";
    // A server name that nothing answers to makes JACK unreachable even while the server that
    // ctest starts is running.
    setenv("JACK_DEFAULT_SERVER", "verdanto-no-such-server", 1);
    for (const char* choice : {"none", "alsa", "jack", ""}) {
        setenv("VERDANTO_MIDI", choice, 1);
        auto backend = vd::makeMidiBackend();
        ASSERT_TRUE(backend);
        EXPECT_EQ(backend->backendName(), "none") << choice;
        EXPECT_TRUE(backend->destinations().empty());
    }
    unsetenv("VERDANTO_MIDI");
}

}  // namespace
