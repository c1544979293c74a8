#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Texts of MIDI files. We write UTF-8; files from elsewhere carry UTF-8 or,
// in older Japanese files, Shift JIS (read in its Windows form, which keeps
// ASCII as ASCII and knows the vendor extensions those files use).
class KxSMFText {
public:
    static bool isValidUtf8(std::span<const std::uint8_t> bytes);

    // The text as valid UTF-8: every byte that starts no valid sequence
    // becomes U+FFFD, so a file never carries half a character.
    static std::string toUtf8(std::string_view text);

    // Shift JIS to UTF-8; nothing when the bytes are not valid Shift JIS.
    static std::optional<std::string> decodeShiftJIS(std::span<const std::uint8_t> bytes);

    // UTF-8 when the bytes are valid UTF-8, else Shift JIS, else nothing.
    static std::optional<std::string> decode(std::span<const std::uint8_t> bytes);
};
