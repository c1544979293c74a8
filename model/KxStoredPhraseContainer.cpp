/*
 * Keeps a phrase container's stored notes and hands them out by bar. The index built into the
 * archive leads contentsInBar to the first container of a bar, from which it scans forward.
 * initWithCoder checks that index against the rendering, so the lookup can use it without checking
 * again.
 */
#include "model/KxStoredPhraseContainer.h"

#include "model/KxPhraseProtocol.h"
#include "model/KxSentenceProtocol.h"
#include "model/ModelArchive.h"

namespace {
constexpr int kIndexBarFactor = 10000;
}

std::optional<KxPhraseContainerBase::Rendered> KxStoredPhraseContainer::contentsInBar(int bar, int beat,
                                                                                     int duration) const {
    KxSentenceProtocol* s = placingSentence();
    // Without a placing sentence, bars and beats can't be turned into ticks.
    if (!s) return std::nullopt;
    for (int entry : _capturedContentsIndex) {
        // An entry of 30012 means bar 3, starting at container 12.
        if (entry / kIndexBarFactor != bar) continue;
        const int start = s->convertFrombar(bar, beat, 0);
        Rendered out;
        for (std::size_t i = std::size_t(entry % kIndexBarFactor); i < _capturedContents.size(); ++i) {
            const auto& c = _capturedContents[i];
            // Stopping here relies on the containers being stored in bar order.
            if (c->bar() > bar) break;
            const int tick = s->convertFrombar(c->bar(), c->beat(), c->position());
            // The end is exclusive: with start 960 and duration 480, tick 1439 is taken and 1440
            // is not.
            if (tick >= start && tick < start + duration) out.push_back(c);
        }
        // An indexed bar with nothing in the window gives an empty list; nullopt is kept for a bar
        // without an entry.
        return out;
    }
    return std::nullopt;
}

std::shared_ptr<KxContainer> KxStoredPhraseContainer::copy() const {
    auto c = std::make_shared<KxStoredPhraseContainer>();
    copyFieldsTo(*c);
    // The copy shares the phrase object. Rendering and index stay empty, and _needsTransform keeps
    // its default of true.
    c->_phraseObject = _phraseObject;
    c->_phrase = _phrase;
    return c;
}

// The base class fields come first, and initWithCoder reads in the same order.
void KxStoredPhraseContainer::encodeWithCoder(vd::ArchiveWriter& coder) const {
    KxNoteContainer::encodeWithCoder(coder);
    coder.encodeObject(vd::ArchiveValue(_phraseObject));
    coder.encodeInt8(_needsTransform ? 1 : 0);
    coder.encodeObjectList(_capturedContents);
    coder.encodeObject(integerList(_capturedContentsIndex));
    coder.encodeInt8(_needsProgChange ? 1 : 0);
}

void KxStoredPhraseContainer::initWithCoder(vd::ArchiveReader& coder) {
    KxNoteContainer::initWithCoder(coder);
    const int version = coder.versionForClassName(kClassName);
    auto phraseObject = coder.decodeObjectOfType<vd::Archivable>();
    const bool needsTransform = coder.decodeInt8() != 0;
    auto rendered = coder.decodeObjectList<KxNoteContainer>();
    std::vector<int> index = decodeIntegerList(coder, "phrase container: the rendering index");
    for (int value : index) {
        // Read as bar x 10000 + index: the bar and the index must exist.
        if (value < kIndexBarFactor || std::size_t(value % kIndexBarFactor) >= rendered.size()) {
            coder.fail("phrase container: invalid rendering index");
            break;
        }
    }
    bool needsProgChange = false;
    if (version >= 2) needsProgChange = coder.decodeInt8() != 0;
    if (coder.failed()) return;
    // No phrase at all is accepted; an object that doesn't implement the phrase protocol is not.
    auto phrase = std::dynamic_pointer_cast<KxPhraseProtocol>(phraseObject);
    if (phraseObject && !phrase) return coder.fail("phrase container: the phrase is not a phrase");
    for (const auto& r : rendered)
        if (r->containerClass() == KxContainerClass::Phrase)
            return coder.fail("phrase container: a rendering holds a phrase container");

    _phraseObject = std::move(phraseObject);
    _phrase = std::move(phrase);
    _needsTransform = needsTransform;
    _capturedContents = std::move(rendered);
    _capturedContentsIndex = std::move(index);
    _needsProgChange = needsProgChange;
}
