#include "lilypond/LilyLogTail.h"

#include <algorithm>

namespace {

// A cut ends after a line's end when there is one this close; otherwise
// within the line, where a character starts.
constexpr std::size_t kLineSearch = 64 * 1024;

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Where a cut that must drop the bytes of text before `at` ends: after the
// next line's end when one is close, otherwise at the next character.
std::size_t cutPoint(std::string_view text, std::size_t at) {
    const std::size_t newline = text.substr(0, at + kLineSearch).find('\n', at);
    if (newline != std::string_view::npos) return newline + 1;
    while (at < text.size() && isContinuationByte(text[at])) ++at;
    return at;
}

}  // namespace

LilyLogTail::LilyLogTail(std::size_t maxBytes, std::size_t maxLines)
    : _maxBytes(std::max<std::size_t>(maxBytes, 1)), _maxLines(std::max<std::size_t>(maxLines, 1)) {}

bool LilyLogTail::add(std::string_view piece) {
    std::lock_guard lock(_mutex);
    _added += piece.size();
    // Of a piece larger than the whole log only its end can stay.
    if (piece.size() > _maxBytes) {
        const std::size_t skipped = cutPoint(piece, piece.size() - _maxBytes);
        _cut += (_buffer.size() - _head) + skipped;
        _buffer.clear();
        _head = 0;
        _lines = 0;
        piece.remove_prefix(skipped);
    }
    _buffer.append(piece);
    _lines += std::size_t(std::count(piece.begin(), piece.end(), '\n'));
    trim();
    const bool tell = !_waiting;
    _waiting = true;
    return tell;
}

void LilyLogTail::trim() {
    if (_buffer.size() - _head > _maxBytes) cutTo(cutPoint(_buffer, _buffer.size() - _maxBytes));
    if (_lines > _maxLines) {
        std::size_t excess = _lines - _maxLines;
        std::size_t at = _head;
        while (excess > 0) {
            at = _buffer.find('\n', at) + 1;
            --excess;
        }
        cutTo(at);
    }
    // The cut bytes go once they outweigh the kept ones: each byte is moved
    // at most once more however the output comes.
    if (_head > _buffer.size() - _head) {
        _buffer.erase(0, _head);
        _head = 0;
    }
}

void LilyLogTail::cutTo(std::size_t at) {
    _lines -= std::size_t(std::count(_buffer.begin() + std::ptrdiff_t(_head), _buffer.begin() + std::ptrdiff_t(at), '\n'));
    _cut += at - _head;
    _head = at;
}

LilyLogTail::Taken LilyLogTail::take() {
    std::lock_guard lock(_mutex);
    _waiting = false;
    Taken taken;
    taken.cutBytes = _cut;
    if (_cut > _shownFrom) {
        taken.replace = true;
        taken.text.assign(_buffer, _head);
        _shownFrom = _cut;
    } else {
        taken.text.assign(_buffer, _head + std::size_t(_taken - _cut));
    }
    _taken = _added;
    return taken;
}

void LilyLogTail::clear() {
    std::lock_guard lock(_mutex);
    _buffer.clear();
    _buffer.shrink_to_fit();
    _head = 0;
    _lines = 0;
    _cut = _added = _shownFrom = _taken = 0;
    _waiting = false;
}

std::string LilyLogTail::cutNote(std::uint64_t bytes) {
    return "… " + std::to_string(bytes) + " bytes of earlier output cut …\n";
}
