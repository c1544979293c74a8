/*
 * Makes text fit to stand inside a LilyPond file. quoted walks the bytes, escapes ASCII characters
 * one by one and passes longer UTF-8 sequences to utf8Length, which accepts or refuses them whole.
 * paperSize lets a name through only when isPaperSize knows it.
 */
#include "lilypond/LilyText.h"

#include <array>
#include <cstdint>

namespace {

// Length of the UTF-8 sequence at text[i], 0 when it is not a valid one.
std::size_t utf8Length(std::string_view text, std::size_t i) {
    const auto b = [&](std::size_t k) { return std::uint8_t(text[k]); };
    const std::uint8_t c = b(i);
    std::size_t n;
    std::uint32_t min;
    if (c < 0x80) return 1;
    // min is the smallest code point that needs n bytes. It catches overlong forms: C0 80 decodes
    // to 0, which is below 0x80.
    if ((c & 0xE0) == 0xC0) n = 2, min = 0x80;
    else if ((c & 0xF0) == 0xE0) n = 3, min = 0x800;
    else if ((c & 0xF8) == 0xF0) n = 4, min = 0x10000;
    else return 0;
    if (i + n > text.size()) return 0;
    // Keeps the payload bits of the lead byte: the mask is 0x1F for two bytes, 0x0F for three and
    // 0x07 for four.
    std::uint32_t cp = c & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

std::string LilyText::quoted(std::string_view text) {
    std::string out = "\"";
    out.reserve(text.size() + 2);
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const std::size_t n = utf8Length(text, i);
            if (n == 0) {
                out += "\xEF\xBF\xBD";
                // Only one byte is skipped, so a quote or backslash after a broken lead byte is
                // still seen and escaped.
                ++i;
            } else {
                out.append(text.substr(i, n));
                i += n;
            }
            continue;
        }
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            default: out += (c < 0x20 || c == 0x7F) ? ' ' : char(c); break;
        }
        ++i;
    }
    out += '"';
    return out;
}

bool LilyText::isPaperSize(std::string_view name) {
    static const std::array<std::string_view, 20> named = {
        "letter", "legal", "ledger", "tabloid", "11x17", "17x11", "executive", "statement", "half letter",
        "quarto", "octavo", "junior-legal", "government-letter", "government-legal", "folio", "foolscap",
        "arch a", "arch b", "ansi a", "ansi b"};
    for (auto n : named)
        if (n == name) return true;
    // a0 to a10, b0 to b10, c0 to c10
    if (name.size() >= 2 && name.size() <= 3 && (name[0] == 'a' || name[0] == 'b' || name[0] == 'c')) {
        const auto digits = name.substr(1);
        if (digits == "10") return true;
        return digits.size() == 1 && digits[0] >= '0' && digits[0] <= '9';
    }
    return false;
}

std::string LilyText::paperSize(std::string_view name) { return isPaperSize(name) ? std::string(name) : "a4"; }
