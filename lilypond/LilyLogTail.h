#pragma once
// The export log as the panel keeps it: the newest output of the tools, at
// most a set number of bytes and of lines, so that a tool flooding its
// output cannot fill the memory or stall the window. What falls off the
// front is counted, so the log can say how much it no longer shows.
//
// The run's worker adds output as it comes; the main thread takes what is
// new. Safe between those two threads.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

class LilyLogTail {
public:
    static constexpr std::size_t kDefaultMaxBytes = std::size_t(2) << 20;
    static constexpr std::size_t kDefaultMaxLines = 20000;

    explicit LilyLogTail(std::size_t maxBytes = kDefaultMaxBytes, std::size_t maxLines = kDefaultMaxLines);

    // Adds output. True when the taker has to be told: nothing added since
    // its last take was waiting for it.
    bool add(std::string_view piece);

    struct Taken {
        // True when output the taker already has was cut: it then shows
        // `text`, the whole tail kept, in place of everything it had.
        // Otherwise `text` follows what it has.
        bool replace = false;
        std::string text;
        // Bytes cut from the front since the log was cleared.
        std::uint64_t cutBytes = 0;
    };
    Taken take();

    // Empties the log for a new run.
    void clear();

    // The line that stands in for the output that was cut.
    static std::string cutNote(std::uint64_t bytes);

private:
    // Drops kept output from the front until both limits hold, ending the
    // cut after a line's end or at least at a character's start.
    void trim();
    void cutTo(std::size_t at);

    const std::size_t _maxBytes;
    const std::size_t _maxLines;
    std::mutex _mutex;
    // The kept output is _buffer from _head on; the bytes before _head are
    // cut and go when they outweigh what is kept.
    std::string _buffer;
    std::size_t _head = 0;
    std::size_t _lines = 0;     // line ends kept
    std::uint64_t _cut = 0;     // bytes cut since clear
    std::uint64_t _added = 0;   // bytes added since clear, cut ones included
    std::uint64_t _shownFrom = 0;  // where the taker's copy starts, in added bytes
    std::uint64_t _taken = 0;      // where it ends
    bool _waiting = false;
};
