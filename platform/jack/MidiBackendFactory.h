#pragma once
#include <memory>
#include <string>

#include "platform/MidiBackend.h"

namespace vd {

// The MIDI back-end for this machine. The environment variable
// VERDANTO_MIDI (alsa, jack or none) decides when set; otherwise ALSA where
// /dev/snd/seq opens, else JACK where a server runs. With neither the
// program runs on a NullMidiBackend and logs one line saying so.
std::unique_ptr<MidiBackend> makeMidiBackend();

// The choice before any device is opened: "alsa", "jack", "none", or empty
// to look for a device (an unknown value logs a line and looks too).
std::string midiBackendRequest(const char* environmentValue);

}  // namespace vd
