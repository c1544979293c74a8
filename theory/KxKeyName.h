#pragma once
// The two-character key names of sentences and phrases ("C ", "F#", "Bb"):
// whether a string is one, and its tonic, so that a sentence and a phrase
// read and transpose keys by the same rule.

#include <string>

#include "theory/KxNote.h"

namespace KxKeyName {

inline bool isKeyName(const std::string& key) {
    return key.size() == 2 && key[0] >= 'A' && key[0] <= 'G' && (key[1] == ' ' || key[1] == '#' || key[1] == 'b');
}

// A key's tonic as a note number from middle C upward (59 to 72: Cb and B#
// reach past the octave).
inline bool tonicNumber(const std::string& key, int& out) {
    if (!isKeyName(key)) return false;
    int number = -1, accidental = 0, height = 0;
    KxNote::numberFromName(key, 3, number, accidental, height);
    if (number < 0) return false;
    if (number < 60) number += 12;
    out = number + accidental;
    return true;
}

}  // namespace KxKeyName
