/*
 * Renders a phrase over a block's span and serves later look-ups from the stored result. A change
 * of phrase or option registers undo, then captureContents asks the phrase for each beat's
 * containers, indexes them by bar and publishes them. Loading an archive publishes the saved
 * containers as they were, without asking the phrase again.
 */
#include "phrases/KxPhraseContainer.h"

#include <typeinfo>

#include "model/KxPatternContainer.h"
#include "model/KxSentenceProtocol.h"
#include "model/KxTrack.h"
#include "model/ModelArchive.h"
#include "phrases/KxPhrase.h"
#include "theory/KxNote.h"

// Starts with an empty rendering, not a null pointer, because readers dereference the loaded
// snapshot without checking it.
KxPhraseContainer::KxPhraseContainer() : _rendering(std::make_shared<const Rendering>()) {}

std::shared_ptr<KxPhraseProtocol> KxPhraseContainer::phrase() const { return _phrase; }

void KxPhraseContainer::publish(Rendering rendering) {
    _rendering.store(std::make_shared<const Rendering>(std::move(rendering)));
}

void KxPhraseContainer::setCaptured(Rendering rendering) { publish(std::move(rendering)); }

std::vector<int> KxPhraseContainer::capturedContentsIndex() const {
    std::vector<int> out;
    auto r = rendering();
    out.reserve(r->index.size());
    for (const auto& [bar, first] : r->index) {
        // Bar 3 with first index 12 gives 30012. The sum is taken in 64 bits and capped: bar
        // 214749 gives at least 2147490000, too large for an int, so INT32_MAX is stored.
        const long long v = (long long)bar * kIndexBarFactor + (long long)first;
        out.push_back(int(std::min<long long>(v, INT32_MAX)));
    }
    return out;
}

// Bars 1, 1, 3 give the entries (1, 0) and (3, 2). A container whose bar is lower than the last
// indexed one adds no entry.
std::vector<std::pair<int, std::size_t>> KxPhraseContainer::indexOf(const Rendered& contents) {
    std::vector<std::pair<int, std::size_t>> index;
    for (std::size_t i = 0; i < contents.size(); ++i) {
        const int bar = contents[i]->bar();
        if (index.empty() || index.back().first < bar) index.emplace_back(bar, i);
    }
    return index;
}

// Returns nothing without a sentence or when the index lacks the bar, but an empty list when the
// bar is indexed and the window holds no container. The window is half-open: with start 480 and
// duration 480, tick 480 is in and 960 is out.
std::optional<KxPhraseContainerBase::Rendered> KxPhraseContainer::contentsInBar(int bar, int beat,
                                                                                int duration) const {
    KxSentenceProtocol* s = placingSentence();
    if (!s) return std::nullopt;
    // One snapshot for the whole look-up: a rendering published meanwhile
    // is seen by the next one.
    const auto r = rendering();
    for (const auto& [entryBar, first] : r->index) {
        if (entryBar != bar) continue;
        const long long start = s->convertFrombar(bar, beat, 0);
        Rendered out;
        for (std::size_t i = first; i < r->contents.size(); ++i) {
            const auto& c = r->contents[i];
            if (c->bar() > bar) break;
            const long long tick = s->convertFrombar(c->bar(), c->beat(), c->position());
            if (tick >= start && tick < start + duration) out.push_back(c);
        }
        return out;
    }
    return std::nullopt;
}

void KxPhraseContainer::captureContents() {
    Rendering next;
    KxSentenceProtocol* s = track() ? track()->sentence() : nullptr;
    if (s && _phrase) {
        const int beatTicks = s->beatDuration();
        const long long end = (long long)s->convertFrombar(bar(), beat(), position()) + noteDuration();
        // Windows start on the beat even when the block does not. With 480 ticks to a beat, a
        // block at position 240 lasting 960 ticks ends 1200 after its beat, so windows open at 0,
        // 480 and 960.
        for (long long t = s->convertFrombar(bar(), beat(), 0); t < end; t += beatTicks) {
            int b = 0, n = 0, p = 0;
            s->convertDuration(int(t), b, n, p);
            auto part = _phrase->captureContentsAt(b, n, beatTicks, *this);
            next.contents.insert(next.contents.end(), std::make_move_iterator(part.begin()),
                                 std::make_move_iterator(part.end()));
        }
    }
    // Indexed as a reader indexes it, so that a bar the phrase leaves empty
    // saves and opens alike.
    next.index = indexOf(next.contents);
    publish(std::move(next));
}

void KxPhraseContainer::recapturePatterns() {
    // The snapshot in force stays as it is; patterns with fresh notes go into
    // a new one.
    const auto current = rendering();
    Rendering next{current->contents, current->index};
    bool changed = false;
    for (auto& c : next.contents) {
        if (!c || c->containerClass() != KxContainerClass::Pattern) continue;
        // A reader may still hold the old snapshot and its containers, so a copy takes the fresh
        // notes. It fills the same slot, which keeps the copied index valid.
        auto fresh = std::static_pointer_cast<KxNoteContainer>(c->copy());
        fresh->setTrack(c->track());
        fresh->captureContents();
        c = std::move(fresh);
        changed = true;
    }
    if (changed) publish(std::move(next));
}

void KxPhraseContainer::setPhrase(std::shared_ptr<KxPhrase> phrase) {
    // Undoing calls this setter again, which registers the phrase it replaces. A null phrase is
    // accepted and leaves an empty rendering.
    registerUndo([this, old = _phrase] { setPhrase(old); });
    _phrase = std::move(phrase);
    captureContents();
}

void KxPhraseContainer::setNeedsTransform(bool flag) {
    if (flag == _needsTransform) return;
    registerUndo([this, old = _needsTransform] { setNeedsTransform(old); });
    _needsTransform = flag;
    captureContents();
}

void KxPhraseContainer::setNeedsProgChange(bool flag) {
    if (flag == _needsProgChange) return;
    registerUndo([this, old = _needsProgChange] { setNeedsProgChange(old); });
    _needsProgChange = flag;
    captureContents();
}

void KxPhraseContainer::transpose(int interval, const std::string& fromKey, const std::string& toKey) {
    if (note()) setNote_noUndo(KxNote::transNoteFrom(*note(), fromKey, toKey, interval >= 0));
    // This changes the phrase object itself, so other blocks sharing it see the new key too.
    if (_phrase && _phrase->instrumentType() != KxPhrase::kRhythm) _phrase->setRootKey(toKey, 1);
}

std::shared_ptr<KxContainer> KxPhraseContainer::copy() const {
    auto c = std::make_shared<KxPhraseContainer>();
    copyFieldsTo(*c);
    // The block keeps its options; it renders once it is placed on a track.
    c->_needsTransform = _needsTransform;
    c->_needsProgChange = _needsProgChange;
    // The phrase is shared, not duplicated, and set after the options so that captureContents
    // finds them in place.
    c->setPhrase(_phrase);
    return c;
}

void KxPhraseContainer::encodeWithCoder(vd::ArchiveWriter& coder) const {
    KxNoteContainer::encodeWithCoder(coder);
    const auto r = rendering();
    coder.encodeObject(vd::ArchiveValue(_phrase));
    coder.encodeInt8(_needsTransform ? 1 : 0);
    coder.encodeObjectList(r->contents);
    coder.encodeObject(integerList(capturedContentsIndex()));
    // Written last because archives before version 2 lack it; initWithCoder reads in this same
    // order.
    coder.encodeInt8(_needsProgChange ? 1 : 0);
}

// Gives nullopt for a derived class, an empty string when the checks pass, and otherwise the
// message.
std::optional<std::string> KxPhraseContainer::archiveFault() const {
    if (typeid(*this) != typeid(KxPhraseContainer)) return std::nullopt;
    if (std::string fault = noteFieldsFault(); !fault.empty()) return fault;
    for (const auto& r : rendering()->contents) {
        // A missing entry reads as an object of the wrong class.
        if (!r) return std::string("a list holds an object of the wrong class");
        if (r->containerClass() == KxContainerClass::Phrase)
            return std::string("phrase container: a rendering holds a phrase container");
    }
    return std::string();
}

void KxPhraseContainer::initWithCoder(vd::ArchiveReader& coder) {
    KxNoteContainer::initWithCoder(coder);
    const int version = coder.versionForClassName(kClassName);
    auto phrase = coder.decodeObjectOfType<KxPhrase>();
    const bool needsTransform = coder.decodeInt8() != 0;
    auto rendered = coder.decodeObjectList<KxNoteContainer>();
    // Read for its type only: the index is rebuilt from the rendering, so a
    // damaged or outgrown index can never point outside it.
    decodeIntegerList(coder, "phrase container: the rendering index");
    bool needsProgChange = false;
    if (version >= 2) needsProgChange = coder.decodeInt8() != 0;
    // Values stay in locals up to here, so a failed read leaves this class's own fields and
    // snapshot unchanged.
    if (coder.failed()) return;
    for (const auto& r : rendered)
        if (r->containerClass() == KxContainerClass::Phrase)
            return coder.fail("phrase container: a rendering holds a phrase container");

    _phrase = std::move(phrase);
    _needsTransform = needsTransform;
    _needsProgChange = needsProgChange;
    Rendering r;
    r.index = indexOf(rendered);
    r.contents = std::move(rendered);
    publish(std::move(r));
}
