/*
 * Plays a progression one chord per call of soundPlay: each call silences the last chord, then
 * sounds the slot at _playIndex and moves on.
 */
#include "palette/KxProgressionAudition.h"

#include "palette/KxProgression.h"
#include "theory/KxChord.h"

void KxProgressionAudition::start(std::shared_ptr<const KxProgression> progression) {
    silence();
    _progression = std::move(progression);
    _playIndex = 0;
    _isPlay = _progression != nullptr;
}

bool KxProgressionAudition::soundPlay(const KxAuditionPart& part) {
    silence();
    if (!_isPlay) return false;
    // After eight chords the index is 8, for which chordAtIndex answers null, so a full
    // progression ends here too.
    auto chord = _progression->chordAtIndex(_playIndex);
    if (!chord) {
        _isPlay = false;
        _progression.reset();
        return false;
    }
    _soundChord = chord->copy();
    _soundPart = part;
    if (_output) _soundChord->soundOn(_soundPart, *_output);
    ++_playIndex;
    return true;
}

void KxProgressionAudition::stop() {
    _isPlay = false;
    _progression.reset();
    silence();
}

void KxProgressionAudition::silence() {
    if (_soundChord && _output) _soundChord->soundOff(_soundPart, *_output);
    _soundChord.reset();
}
