#pragma once
// A view's hold on a track it shows but does not own (a row, a clef header):
// the track may leave the shown sentence (undo, redo, a deletion) or be freed
// (a cleared undo stack) before the editor lays its views out again.

#include <algorithm>
#include <memory>

#include "model/KxSentenceProtocol.h"
#include "model/KxTrack.h"

class KxTrackHold {
public:
    enum class Verdict { Keep, Unknown, LetGo };

    void set(KxTrack* track) {
        _life = track ? track->weak_from_this() : std::weak_ptr<KxTrack>();
        _shared = !_life.expired();
    }
    // Whether the track is known to be freed: a track not owned by a shared
    // pointer (some tests) cannot tell.
    bool isGone() const { return _shared && _life.expired(); }
    // Keep while the shown sentence lists the track; Unknown with nothing
    // shown (nothing to act on, nothing known to let go); else LetGo. The
    // track is only compared, never followed, until it is known to be listed.
    Verdict verdict(const KxTrack* track, const KxSentenceProtocol* shown) const {
        if (!shown && !isGone()) return Verdict::Unknown;
        const bool listed = shown && std::any_of(shown->instruments().begin(), shown->instruments().end(),
                                                 [track](const auto& t) { return t.get() == track; });
        return listed && !isGone() ? Verdict::Keep : Verdict::LetGo;
    }

private:
    std::weak_ptr<KxTrack> _life;
    bool _shared = false;
};
