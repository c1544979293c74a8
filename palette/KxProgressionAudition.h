#pragma once
// The double-click audition of a favourite progression: each firing of a
// half-second timer stops the chord that sounds and starts the next, in the
// key the progression was stored in, until the first empty slot. The timer
// belongs to the table view; this keeps the state and sends the notes.
//
// A chord is stopped on the part it was started on, so notes never hang when
// the palette's sentence changes during an audition.

#include <memory>

#include "theory/KxAuditionOutput.h"

class KxChord;
class KxProgression;

class KxProgressionAudition {
public:
    static constexpr int kIntervalMilliseconds = 500;

    explicit KxProgressionAudition(KxAuditionOutput* output = nullptr) : _output(output) {}
    void setOutput(KxAuditionOutput* output) { _output = output; }

    // Starts at slot 0; nothing sounds until the first firing.
    void start(std::shared_ptr<const KxProgression> progression);
    // One firing of the timer, sounding on `part`. False when the audition
    // has ended and the timer should stop.
    bool soundPlay(const KxAuditionPart& part);
    // Stops at once (a mouse-up on the table): silences the sounding chord.
    void stop();

    bool isPlay() const { return _isPlay; }
    int playIndex() const { return _playIndex; }

private:
    void silence();

    KxAuditionOutput* _output;
    std::shared_ptr<const KxProgression> _progression;
    std::shared_ptr<KxChord> _soundChord;
    KxAuditionPart _soundPart;
    int _playIndex = 0;
    bool _isPlay = false;
};
