/*
 * Writes a set of copied notes to an archive and reads it back. Encoding puts out six integers and
 * then the container list, and decoding must read them in that same order. Decoded values stay in
 * locals until every check has passed, so a refused archive leaves the object's fields as they
 * were.
 */
#include "model/KxNoteCopyObj.h"

#include <unordered_set>

#include "model/KxNoteContainer.h"
#include "model/KxSentence.h"

std::shared_ptr<KxNoteCopyObj> KxNoteCopyObj::copy() const { return std::make_shared<KxNoteCopyObj>(*this); }

void KxNoteCopyObj::encodeWithCoder(vd::ArchiveWriter& coder) const {
    coder.encodeInt32(_numeratorOfTimeSig);
    coder.encodeInt32(_denominatorOfTimeSig);
    coder.encodeInt32(_selectedBar);
    coder.encodeInt32(_selectedBeat);
    coder.encodeInt32(_selectedBeatCount);
    coder.encodeInt32(_sourceViewType);
    coder.encodeObjectList(_contents);
}

void KxNoteCopyObj::initWithCoder(vd::ArchiveReader& coder) {
    const int numerator = coder.decodeInt32();
    const int denominator = coder.decodeInt32();
    const int bar = coder.decodeInt32();
    const int beat = coder.decodeInt32();
    const int beatCount = coder.decodeInt32();
    const int viewType = coder.decodeInt32();
    auto contents = coder.decodeObjectList<KxNoteContainer>();
    if (coder.failed()) return;

    // The paste fits the contents by this time signature and beat range:
    // they divide and count ticks, so they must describe a sentence.
    if (!KxSentence::isValidTimeSignature(numerator, denominator))
        return coder.fail("copied notes: time signature out of range");
    // Bars count from 1 and beats from 0: with a numerator of 4, beats 0 to 3 pass and beat 4 is
    // refused.
    if (bar < 1 || bar > KxContainer::kMaxBar || beat < 0 || beat >= numerator)
        return coder.fail("copied notes: the range starts outside the bars");
    // The product is taken in 64 bits because a count such as 2,000,000,000 would overflow an int
    // before it could be compared with the limit. The division relies on the time signature check
    // above. A count of 0 is accepted.
    if (beatCount < 0 || static_cast<long long>(beatCount) * (KxSentence::kWholeNoteTicks / denominator) >
                             KxSentence::kMaxSentenceTicks)
        return coder.fail("copied notes: beat count out of range");
    if (viewType < 0 || viewType > 3) return coder.fail("copied notes: unknown source view type");
    // Compares object identity: two containers with equal values pass, one object listed twice
    // does not.
    std::unordered_set<const KxNoteContainer*> seen;
    for (const auto& c : contents) {
        // A container that a track in the data adopted would point at a
        // track nothing keeps once decoding is over.
        if (c->track()) return coder.fail("copied notes: a container belongs to a track");
        if (!seen.insert(c.get()).second) return coder.fail("copied notes: a container is listed twice");
    }

    _numeratorOfTimeSig = numerator;
    _denominatorOfTimeSig = denominator;
    _selectedBar = bar;
    _selectedBeat = beat;
    _selectedBeatCount = beatCount;
    _sourceViewType = viewType;
    _contents = std::move(contents);
}
