/*
 * Checks and converts the texts found in or written to MIDI files. One strict test of a single
 * UTF-8 sequence serves both the validity check and the repair in toUtf8. Only bytes that fail the
 * check reach iconv for Shift JIS.
 */
#include "midi/smf/KxSMFText.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

namespace {

// Length of the valid UTF-8 sequence at the start of bytes, 0 if none.
std::size_t utf8SequenceLength(std::span<const std::uint8_t> bytes) {
    // The caller must pass at least one byte.
    const std::uint8_t b0 = bytes[0];
    if (b0 < 0x80) return 1;
    std::size_t len;
    std::uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    // C0 and C1 could only begin overlong forms and F5-FF lie above U+10FFFF; they end in the
    // final else, as do stray continuation bytes.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        if (b0 == 0xE0)
            lo = 0xA0;  // overlong
        else if (b0 == 0xED)
            hi = 0x9F;  // surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        if (b0 == 0xF0)
            lo = 0x90;  // overlong
        else if (b0 == 0xF4)
            hi = 0x8F;  // above U+10FFFF
    } else {
        return 0;
    }
    if (bytes.size() < len) return 0;
    if (bytes[1] < lo || bytes[1] > hi) return 0;
    // Starts at the third byte, as the second has just been tested against its narrower range.
    for (std::size_t i = 2; i < len; ++i)
        if ((bytes[i] & 0xC0) != 0x80) return 0;
    return len;
}

// Owns one conversion descriptor and is not copyable, so it is closed once. SHIFT_JIS is tried
// where iconv does not know the name CP932.
struct Iconv {
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
    Iconv() {
        cd = iconv_open("UTF-8", "CP932");
        if (cd == reinterpret_cast<iconv_t>(-1)) cd = iconv_open("UTF-8", "SHIFT_JIS");
    }
    ~Iconv() {
        if (ok()) iconv_close(cd);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return cd != reinterpret_cast<iconv_t>(-1); }
};

}  // namespace

bool KxSMFText::isValidUtf8(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const std::size_t n = utf8SequenceLength(bytes);
        if (n == 0) return false;
        bytes = bytes.subspan(n);
    }
    return true;
}

std::string KxSMFText::toUtf8(std::string_view text) {
    std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    std::string out;
    out.reserve(text.size());
    while (!bytes.empty()) {
        const std::size_t n = utf8SequenceLength(bytes);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            // Skips one byte only, so the text after a broken sequence survives: E3 81 41 gives
            // two U+FFFD and then A.
            bytes = bytes.subspan(1);
        } else {
            out.append(reinterpret_cast<const char*>(bytes.data()), n);
            bytes = bytes.subspan(n);
        }
    }
    return out;
}

std::optional<std::string> KxSMFText::decodeShiftJIS(std::span<const std::uint8_t> bytes) {
    Iconv conv;
    if (!conv.ok()) return std::nullopt;
    // iconv takes a non-const input pointer but does not write through it.
    std::vector<char> in(bytes.begin(), bytes.end());
    char* inPtr = in.data();
    std::size_t inLeft = in.size();
    std::string out;
    char buffer[256];
    while (inLeft > 0) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t r = iconv(conv.cd, &inPtr, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        // E2BIG only means that the buffer is full; iconv has advanced inPtr and inLeft, so the
        // next round continues there. Other errors, such as a two-byte character cut in half,
        // reject the whole text.
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) return std::nullopt;
    }
    // Flush any pending shift state; Shift JIS has none, but be exact.
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    if (iconv(conv.cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return std::nullopt;
    out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
    return out;
}

std::optional<std::string> KxSMFText::decode(std::span<const std::uint8_t> bytes) {
    // UTF-8 must be tried first: C2 B1 is also valid Shift JIS, as two half-width katakana. The
    // bytes 82 A0 fail here and go on to Shift JIS.
    if (isValidUtf8(bytes)) return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return decodeShiftJIS(bytes);
}
