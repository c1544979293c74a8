/*
 * Tries candidates in turn, where a failed attempt hands back a null pointer and so lets the next
 * one follow. A system named in the environment is the sole candidate: if it fails, the result is
 * the null back-end and not the other system. Each path of makeMidiBackend ends in an object, so
 * its result can be used without a null check.
 */
#include "platform/jack/MidiBackendFactory.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/alsa/AlsaMidiBackend.h"
#include "platform/jack/JackMidiBackend.h"

namespace vd {

namespace {

constexpr const char* kSequencerDevice = "/dev/snd/seq";

void logLine(const std::string& message) { std::fprintf(stderr, "MIDI: %s\n", message.c_str()); }

// Opens without blocking and closes again at once, so a machine without the device goes on to JACK
// with no ALSA line logged.
bool sequencerOpens() {
    const int fd = ::open(kSequencerDevice, O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

std::unique_ptr<MidiBackend> tryAlsa(bool sayWhy) {
    std::string error;
    if (auto b = AlsaMidiBackend::open(&error)) return b;
    if (sayWhy) logLine("ALSA sequencer: " + error);
    return nullptr;
}

std::unique_ptr<MidiBackend> tryJack(bool sayWhy) {
    std::string error;
    // quiet is the opposite of sayWhy: an unrequested probe prints nothing, neither from libjack
    // nor here.
    if (auto b = JackMidiBackend::open(&error, !sayWhy)) return b;
    if (sayWhy) logLine("JACK: " + error);
    return nullptr;
}

std::unique_ptr<MidiBackend> none(const std::string& why) {
    logLine(why);
    return std::make_unique<NullMidiBackend>();
}

}  // namespace

std::string midiBackendRequest(const char* environmentValue) {
    // getenv gives null for an unset variable, which a std::string can't be built from; unset and
    // empty both mean looking for a device.
    const std::string value = environmentValue ? environmentValue : "";
    if (value == "alsa" || value == "jack" || value == "none" || value.empty()) return value;
    logLine("VERDANTO_MIDI=" + value + " is none of alsa, jack and none; looking for a device");
    return {};
}

std::unique_ptr<MidiBackend> makeMidiBackend() {
    const std::string request = midiBackendRequest(std::getenv("VERDANTO_MIDI"));
    if (request == "none") return none("turned off by VERDANTO_MIDI=none; running without MIDI destinations");
    if (request == "alsa") {
        if (auto b = tryAlsa(true)) return b;
        return none("running without MIDI destinations");
    }
    if (request == "jack") {
        if (auto b = tryJack(true)) return b;
        return none("running without MIDI destinations");
    }
    if (sequencerOpens())
        if (auto b = tryAlsa(true)) return b;
    if (auto b = tryJack(false)) return b;
    return none("no ALSA sequencer (/dev/snd/seq) and no JACK server; running without MIDI destinations");
}

}  // namespace vd
