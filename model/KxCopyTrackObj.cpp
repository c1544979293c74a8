#include "model/KxCopyTrackObj.h"

#include <algorithm>

#include "model/KxContainer.h"
#include "model/KxSentence.h"
#include "model/KxTrack.h"

std::shared_ptr<KxCopyTrackObj> KxCopyTrackObj::copy() const { return std::make_shared<KxCopyTrackObj>(*this); }

void KxCopyTrackObj::encodeWithCoder(vd::ArchiveWriter& coder) const {
    coder.encodeInt32(_numeratorOfTimeSig);
    coder.encodeInt32(_denominatorOfTimeSig);
    coder.encodeInt32(_noOfBars);
    coder.encodeObject(_copyTrack);
}

void KxCopyTrackObj::initWithCoder(vd::ArchiveReader& coder) {
    const int numerator = coder.decodeInt32();
    const int denominator = coder.decodeInt32();
    const int bars = coder.decodeInt32();
    auto track = coder.decodeObjectOfType<KxTrack>();
    if (coder.failed()) return;

    if (!KxSentence::isValidShape(numerator, denominator, bars))
        return coder.fail("copied track: time signature or bar count out of range");
    if (!track) return coder.fail("copied track: no track");
    // A track that a sentence in the data adopted would point at a sentence
    // nothing keeps once decoding is over; a pasted track is an instrument
    // track, which holds no chords.
    if (track->sentence()) return coder.fail("copied track: the track belongs to a sentence");
    if (std::any_of(track->contents().begin(), track->contents().end(),
                    [](const auto& c) { return c->containerClass() == KxContainerClass::Chord; }))
        return coder.fail("copied track: the track holds chord containers");

    _numeratorOfTimeSig = numerator;
    _denominatorOfTimeSig = denominator;
    _noOfBars = bars;
    _copyTrack = std::move(track);
}
