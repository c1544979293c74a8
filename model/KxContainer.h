#pragma once
// What every element of a track answers: chord containers on the chord
// track, note containers (and their pattern and phrase kinds) elsewhere. The
// track, its per-bar index and the views handle any content through this.

#include <memory>
#include <string>

#include "platform/Archive.h"
#include "platform/UndoManager.h"

class KxSentenceProtocol;

// The exact class of a container, for the decisions made by class.
enum class KxContainerClass { Note, Pattern, Phrase, Chord };

class KxContainer : public vd::Archivable, public std::enable_shared_from_this<KxContainer> {
public:
    // Content kinds.
    static constexpr int kNote = 0;
    static constexpr int kRest = 1;
    static constexpr int kDynamics = 2;
    static constexpr int kProgramChange = 3;
    static constexpr int kTempo = 4;
    static constexpr int kFirstMessage = 6;
    static constexpr int kSysEx = 401;

    // Limits of a place read from a file, chosen so that no tick computed
    // from them can overflow.
    static constexpr int kMaxBar = 9999;
    static constexpr int kMaxBeat = 255;
    static constexpr int kMaxPosition = 65535;
    static constexpr int kMaxDuration = 1 << 26;

    virtual KxContainerClass containerClass() const = 0;

    virtual int bar() const = 0;
    virtual int beat() const = 0;
    virtual int position() const = 0;
    virtual int noteDuration() const = 0;
    virtual int part() const = 0;
    virtual bool inGclef() const = 0;
    virtual int kind() const = 0;

    virtual void setBar(int bar, int beat, int position, int duration) = 0;
    virtual void setBar_noUndo(int bar, int beat, int position, int duration) = 0;
    virtual void invalidate() = 0;
    virtual vd::UndoManager* undoManager() const = 0;
    virtual void transpose(int interval, const std::string& fromKey, const std::string& toKey) = 0;
    // Only chord containers re-root; every other kind ignores it.
    virtual void changeRoot(const std::string& /*key*/) {}
    // Pattern and phrase containers rebuild what they sound.
    virtual void captureContents() {}
    virtual std::shared_ptr<KxContainer> copy() const = 0;

    // The sentence whose ticks place the container, or null.
    virtual KxSentenceProtocol* placingSentence() const = 0;

    // The absolute tick of the start, through the placing sentence; without
    // one, the place read as 4/4.
    int startTick() const;
    // Whether (bar, beat, position) lies strictly before the other's.
    bool startsBefore(const KxContainer& other) const;

    // Whether a kind is a content kind: 0 to 4 or a row of the MIDI status
    // table.
    static bool isKnownKind(int kind);
    // Checks a place read from a file.
    static bool isValidPlace(int bar, int beat, int position, int duration);

protected:
    // Registers an inverse on the document's undo manager (none without
    // one); the step keeps the container alive while something owns it.
    template <class F>
    void registerUndo(F&& action) {
        vd::UndoManager* um = undoManager();
        if (!um) return;
        um->registerUndo(this, [keep = weak_from_this().lock(), action = std::forward<F>(action)]() mutable {
            action();
        });
    }
};
