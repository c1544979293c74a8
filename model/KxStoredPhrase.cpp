/*
 * Stores a phrase as a record of fields in fixed order and reads it back. Decoding gathers
 * everything in locals, checks it, and only then fills the members, so a failed load leaves the
 * phrase as it was. The tracks are tied to the phrase last, once they are known to exist.
 */
#include "model/KxStoredPhrase.h"

#include <filesystem>

#include "model/KxContainer.h"
#include "model/KxTrack.h"

KxStoredPhrase::KxStoredPhrase(std::string className) : _className(std::move(className)) {}

std::shared_ptr<vd::Archivable> KxStoredPhrase::archivedSentence() const {
    // Locking the weak pointer gives null when no shared_ptr owns the phrase, where
    // shared_from_this would throw.
    return std::const_pointer_cast<KxStoredPhrase>(weak_from_this().lock());
}

// Only the last extension goes: "Jazz/Walk.v2.phr" gives "Walk.v2". The member keeps the full
// stored name, which is what gets encoded.
std::string KxStoredPhrase::phraseName() const { return std::filesystem::path(_phraseName).stem().string(); }

// The fields have no labels, so this order must match the reads in initWithCoder exactly. The
// program, bank and rehearsal fields are written whatever version the phrase was loaded from.
void KxStoredPhrase::encodeWithCoder(vd::ArchiveWriter& coder) const {
    coder.encodeObject(_phraseStyle);
    coder.encodeObject(_phraseName);
    coder.encodeObject(_rootKey);
    coder.encodeInt32(_instrumentType);
    coder.encodeInt32(_keyMode);
    coder.encodeInt32(_numerator);
    coder.encodeInt32(_denominator);
    coder.encodeInt32(_tempo);
    coder.encodeInt32(_noOfBars);
    coder.encodeInt32(_duration);
    coder.encodeObject(_chordTrack);
    coder.encodeObjectList(_instruments);
    coder.encodeInt32(_progNo);
    coder.encodeInt32(_progB00);
    coder.encodeInt32(_progB32);
    // An unset name is written as nil, which keeps it distinct from an empty string when it is
    // read back.
    coder.encodeObject(_rehearsaltrackName ? vd::ArchiveValue(*_rehearsaltrackName) : vd::ArchiveValue());
}

void KxStoredPhrase::initWithCoder(vd::ArchiveReader& coder) {
    // The version is looked up under kClassName, whatever name the phrase carries in _className.
    const int version = coder.versionForClassName(kClassName);
    std::string style = coder.decodeString();
    std::string name = coder.decodeString();
    std::string key = coder.decodeString();
    const int instrumentType = coder.decodeInt32();
    const int keyMode = coder.decodeInt32();
    const int numerator = coder.decodeInt32();
    const int denominator = coder.decodeInt32();
    const int tempo = coder.decodeInt32();
    const int bars = coder.decodeInt32();
    const int duration = coder.decodeInt32();
    auto chordTrack = coder.decodeObjectOfType<KxTrack>();
    auto instruments = coder.decodeObjectList<KxTrack>();
    int prog = 0, b00 = 0, b32 = 0;
    std::optional<std::string> rehearsal;
    // Version 1 records end after the instruments. Reading on would take data that isn't part of
    // this record, so the three numbers stay 0.
    if (version >= 2) {
        prog = coder.decodeInt32();
        b00 = coder.decodeInt32();
        b32 = coder.decodeInt32();
    }
    if (version >= 3) {
        vd::ArchiveValue v = coder.decodeObject();
        // Nil leaves the name unset; a value that is neither nil nor a string fails the load.
        if (auto s = v.string()) rehearsal = *s;
        else if (!v.isNil()) coder.fail("phrase: the rehearsal key is not a string");
    }
    // Stop before the range checks, since values read after a failure mean nothing.
    if (coder.failed()) return;

    // d & (d - 1) clears the lowest set bit: 8 & 7 is 0, while 6 & 5 is 4. The lower bound is
    // needed because 0 would pass the bit test.
    auto isPowerOfTwo = [](int d) { return d >= 1 && d <= 64 && (d & (d - 1)) == 0; };
    if (key.size() != 2) return coder.fail("phrase: key is not a note name");
    if (instrumentType < 0 || instrumentType > 5) return coder.fail("phrase: unknown instrument type");
    if (numerator < 1 || numerator > 64 || !isPowerOfTwo(denominator))
        return coder.fail("phrase: invalid time signature");
    if (tempo <= 0) return coder.fail("phrase: tempo is not positive");
    if (bars < 1 || bars > KxContainer::kMaxBar) return coder.fail("phrase: bar count out of range");
    if (duration < 0 || duration > KxContainer::kMaxDuration) return coder.fail("phrase: duration out of range");
    // The chord track is dereferenced at the end of this method, so null must be refused here.
    if (!chordTrack || instruments.size() != 1) return coder.fail("phrase: it needs a chord track and one track");
    if (prog < 0 || prog > 127 || b00 < 0 || b00 > 127 || b32 < 0 || b32 > 127)
        return coder.fail("phrase: program or bank outside 0..127");

    // Every check has passed; nothing from here on reports a failure, so the members change
    // together.
    _phraseStyle = std::move(style);
    _phraseName = std::move(name);
    _rootKey = std::move(key);
    _instrumentType = instrumentType;
    _keyMode = keyMode;
    _numerator = numerator;
    _denominator = denominator;
    _tempo = tempo;
    _noOfBars = bars;
    _duration = duration;
    _chordTrack = std::move(chordTrack);
    _instruments = std::move(instruments);
    _progNo = prog;
    _progB00 = b00;
    _progB32 = b32;
    _rehearsaltrackName = std::move(rehearsal);
    // The phrase is the sentence of its own tracks.
    _chordTrack->setSentence(this);
    for (const auto& t : _instruments) t->setSentence(this);
}
