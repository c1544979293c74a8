/*
 * Holds one chord and its place, and passes edits on to whoever is watching. setChord and setBar
 * register an inverse, store the new values, then notify and redraw if an editor is showing a
 * sentence. Both the undo manager and the editor are reached through _sentence, a plain pointer
 * that is not owned and must stay valid while set. Without a sentence the container still stores
 * its chord and place, but registers no undo and announces nothing. Reading from an archive leaves
 * the sentence null until setSentence is called.
 */
#include "model/KxChordContainer.h"

#include <typeinfo>

#include "model/KxChordTrackViewProtocol.h"
#include "model/KxSentenceEditorProtocol.h"
#include "model/KxSentenceProtocol.h"
#include "model/ModelNotifications.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"
#include "theory/KxChord.h"

vd::UndoManager* KxChordContainer::undoManager() const { return _sentence ? _sentence->undoManager() : nullptr; }

KxSentenceEditorProtocol* KxChordContainer::showingEditor() const {
    KxSentenceEditorProtocol* editor = _sentence ? _sentence->sentenceEditor() : nullptr;
    return editor && editor->selectedSentence() ? editor : nullptr;
}

// The two notifications carry different senders: the chord strip for the container change, this
// container for the chord change. The editor is dereferenced unchecked, so callers pass only a
// non-null result of showingEditor.
void KxChordContainer::postChange(KxSentenceEditorProtocol* editor, bool containerChanged) {
    auto& center = vd::NotificationCenter::defaultCenter();
    if (containerChanged) center.post(kContainerDidChangeNotification, editor->chordTrackView());
    center.post(kChordDidChangeNotification, this);
}

void KxChordContainer::invalidate() {
    KxSentenceEditorProtocol* editor = showingEditor();
    if (editor && editor->chordTrackView()) editor->chordTrackView()->invalidateContainer(this, false);
}

void KxChordContainer::setChord(std::shared_ptr<KxChord> chord) {
    // The old chord is held by the closure, which keeps it alive for the undo. The inverse calls
    // setChord itself, so running it registers the opposite change in turn.
    registerUndo([this, old = _chord] { setChord(old); });
    _chord = std::move(chord);
    if (KxSentenceEditorProtocol* editor = showingEditor()) {
        postChange(editor, true);
        invalidate();
    }
}

void KxChordContainer::setRootKey(const std::string& key) {
    if (!_chord) return;
    registerUndo([this, old = _chord->rootKey()] { setRootKey(old); });
    if (KxSentenceEditorProtocol* editor = showingEditor()) {
        _chord->setRootKey(key);
        postChange(editor, false);
    }
}

void KxChordContainer::setComponentNote(int code, int index) {
    if (!_chord) return;
    _chord->setComponentNote(code, index);
    if (KxSentenceEditorProtocol* editor = showingEditor()) {
        postChange(editor, true);
        invalidate();
    }
}

void KxChordContainer::selectChange(int direction) {
    KxSentenceEditorProtocol* editor = showingEditor();
    KxChordTrackViewProtocol* strip = editor ? editor->chordTrackView() : nullptr;
    if (!strip) return;
    if (direction == 1) strip->forwardSelect(this);
    else strip->backwardSelect(this);
}

void KxChordContainer::setBar(int bar, int beat, int position, int duration) {
    // All four old values are captured together: after a move from 1/0/0 lasting 960 to 2/1/0
    // lasting 480, the step holds 1, 0, 0, 960 and restores place and length at once.
    registerUndo([this, b = _bar, bt = _beat, p = _position, d = _duration] { setBar(b, bt, p, d); });
    setBar_noUndo(bar, beat, position, duration);
}

void KxChordContainer::setBar_noUndo(int bar, int beat, int position, int duration) {
    _bar = bar;
    _beat = beat;
    _position = position;
    _duration = duration;
    // The fields are set before this point so that observers reading the container during the
    // notification see the new place.
    if (KxSentenceEditorProtocol* editor = showingEditor()) {
        postChange(editor, true);
        invalidate();
    }
}

// The source key is not used. Unlike setChord, this and changeRoot alter the chord in place
// without posting or redrawing.
void KxChordContainer::transpose(int interval, const std::string&, const std::string& toKey) {
    if (_chord) _chord->transpose(interval, toKey);
}

void KxChordContainer::changeRoot(const std::string& key) {
    if (_chord) _chord->updateChordNameByNewRoot(key);
}

std::shared_ptr<KxContainer> KxChordContainer::copy() const {
    // The sentence is not copied, so edits to the copy register no undo and post nothing until
    // setSentence is called on it.
    auto c = std::make_shared<KxChordContainer>();
    c->_chord = _chord ? _chord->copy() : nullptr;
    c->_bar = _bar;
    c->_beat = _beat;
    c->_position = _position;
    c->_duration = _duration;
    return c;
}

void KxChordContainer::encodeWithCoder(vd::ArchiveWriter& coder) const {
    // The order of these writes is the format: initWithCoder reads the same six values in the same
    // sequence.
    coder.encodeBackReference(_sentence ? vd::ArchiveValue(_sentence->archivedSentence()) : vd::ArchiveValue());
    coder.encodeObject(_chord);
    coder.encodeInt32(_bar);
    coder.encodeInt32(_beat);
    coder.encodeInt32(_position);
    coder.encodeInt32(_duration);
}

void KxChordContainer::initWithCoder(vd::ArchiveReader& coder) {
    // The version changes nothing in the fields. The sentence is left for the
    // track or paste that adopts the container: a reference read here may
    // point at an object nothing keeps.
    coder.decodeBackReference<vd::Archivable>();
    auto chord = coder.decodeObjectOfType<KxChord>();
    const int bar = coder.decodeInt32();
    const int beat = coder.decodeInt32();
    const int position = coder.decodeInt32();
    const int duration = coder.decodeInt32();
    if (coder.failed()) return;
    // Everything is read into locals and checked first, so data that fails leaves the container's
    // fields as they were.
    if (!isValidPlace(bar, beat, position, duration)) return coder.fail("chord container: place out of range");
    _sentence = nullptr;
    _chord = std::move(chord);
    _bar = bar;
    _beat = beat;
    _position = position;
    _duration = duration;
}

std::optional<std::string> KxChordContainer::archiveFault() const {
    if (typeid(*this) != typeid(KxChordContainer)) return std::nullopt;
    // A newly made container has bar 0, which is out of range, so it is reported here until it has
    // been given a bar of at least 1.
    if (!isValidPlace(_bar, _beat, _position, _duration)) return std::string("chord container: place out of range");
    return std::string();
}
