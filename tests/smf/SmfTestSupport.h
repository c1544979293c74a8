/*
 * Gives the tests three kinds of help. Byte builders nest from cat and chunk up to whole files,
 * without using the writer under test, so the reader can be checked independently. The dump turns
 * a parsed file into text that is compared for equality with the output of the mido script, so
 * every space and number format in it counts. File helpers and run connect the tests to such
 * outside programs.
 */
#pragma once
// Helpers of the Standard MIDI File tests: files built byte by byte, a
// text dump of what our reader read (the same form the mido side prints),
// and running /usr/bin/python3 as an argument vector.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "midi/smf/KxSMFFile.h"

// Handed to posix_spawn so that the child inherits this process's environment.
extern char** environ;

namespace smftest {

using Bytes = std::vector<std::uint8_t>;

inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes chunk(const char* id, const Bytes& body) {
    // The length is written high byte first and counts the body alone, not the eight bytes of id
    // and length. The id must have at least four characters.
    const auto n = static_cast<std::uint32_t>(body.size());
    Bytes out{std::uint8_t(id[0]),   std::uint8_t(id[1]),   std::uint8_t(id[2]),  std::uint8_t(id[3]),
              std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8), std::uint8_t(n)};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

inline Bytes header(int format, int tracks, std::uint16_t division) {
    return chunk("MThd", {0, std::uint8_t(format), std::uint8_t(tracks >> 8), std::uint8_t(tracks),
                          std::uint8_t(division >> 8), std::uint8_t(division)});
}

// A whole file: header and one MTrk chunk per body.
inline Bytes smf(int format, std::uint16_t division, std::initializer_list<Bytes> bodies) {
    // The track count in the header comes from the number of bodies, so the two agree.
    Bytes out = header(format, static_cast<int>(bodies.size()), division);
    for (const auto& b : bodies) out = cat({out, chunk("MTrk", b)});
    return out;
}

inline std::string hex(const std::uint8_t* p, std::size_t n) {
    std::string s;
    // Room for two digits and the terminating zero.
    char buf[3];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", p[i]);
        s += buf;
    }
    return s;
}

// One line per event: "<tick> <what>", tick the raw tick when raw is set.
inline std::string dump(const KxSMFFile& f, bool raw) {
    std::string out = "format " + std::to_string(f.format) + " division " + std::to_string(f.division) + " tracks " +
                      std::to_string(f.tracks.size()) + "\n";
    for (std::size_t t = 0; t < f.tracks.size(); ++t) {
        out += "track " + std::to_string(t) + "\n";
        for (const auto& e : f.tracks[t].events) {
            out += std::to_string(raw ? e.rawTick : e.tick) + " ";
            const auto d = f.data(e);
            if (e.status == 0xFF) {
                switch (e.metaType) {
                    case 0x51:
                        // Three bytes, high one first: 07 A1 20 gives 500000 microseconds per
                        // quarter.
                        out += "tempo " +
                               std::to_string((f.dataByte(e, 0) << 16) | (f.dataByte(e, 1) << 8) | f.dataByte(e, 2));
                        break;
                    case 0x58:
                        // The file holds the exponent, so 3 prints as 8. The mask keeps the shift
                        // below the 64 bits of the type whatever byte was read.
                        out += "timesig " + std::to_string(f.dataByte(e, 0)) + " " +
                               std::to_string(1LL << (f.dataByte(e, 1) & 63));
                        break;
                    case 0x59:
                        // Flats are negative: the byte 0xFD must print as -3, not 253.
                        out += "keysig " + std::to_string(std::int8_t(f.dataByte(e, 0))) + " " +
                               std::to_string(f.dataByte(e, 1));
                        break;
                    case 0x03: out += "track_name " + hex(d.data(), d.size()); break;
                    case 0x01: out += "text " + hex(d.data(), d.size()); break;
                    case 0x06: out += "marker " + hex(d.data(), d.size()); break;
                    default: out += "meta " + std::to_string(e.metaType);
                }
            } else if (e.status == 0xF0) {
                // The event's data comes without its frame bytes, so F0 and F7 are added for the
                // text.
                out += "msg f0" + hex(d.data(), d.size()) + "f7";
            } else {
                out += "msg " + hex(&e.status, 1) + hex(d.data(), d.size());
            }
            out += "\n";
        }
    }
    return out;
}

inline bool writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

inline Bytes readFile(const std::string& path) {
    // A file that cannot be opened reads as empty bytes.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Runs argv (no shell) and returns its standard output when it exits with 0.
inline std::optional<std::string> run(const std::vector<std::string>& args) {
    // The result is empty when the pipe or the start fails, or the program does not exit with 0. A
    // program that succeeds silently gives an empty string, which still counts as a result; the
    // check for an installed mido rests on that.
    int fds[2];
    if (pipe(fds) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output goes into the pipe; error messages still appear with those of the test.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // The pointers lead into args, which outlives the call, and the list must end with a null
    // pointer.
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    // posix_spawn does not search PATH, so the first argument has to be the program's path.
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write end before reading, or the loop below would never see the
    // end of the output.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return std::nullopt;
    }
    // All output is read before waiting: a child that fills the pipe would block on writing and
    // never exit if the parent waited first.
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, std::size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return out;
}

}  // namespace smftest
