/*
 * Runs one input through import, rewriting and rereading, and returns at the first rule that
 * fails. The events read are first put through a KxSMFWriter track by track, and the result must
 * be accepted by KxSMFReader. Only then are the sentences walked in order, each with the slices of
 * its track plans. A refused input ends the check early, since there is nothing further to
 * compare.
 */
#pragma once
// What must hold for any bytes given to the Standard MIDI File import: it
// either refuses them with a message or gives a file, sentences and track
// slices that are consistent, and what it read can be written and read
// again without complaint. Shared by the fuzz target and the corpus test.
#include <cstdint>
#include <span>
#include <string>

#include "midi/smf/KxSMFImport.h"
#include "midi/smf/KxSMFReader.h"
#include "midi/smf/KxSMFWriter.h"
#include "tests/smf/SmfTestSupport.h"

namespace smftest {

// Empty when every invariant holds, else the one that does not.
inline std::string checkImport(std::span<const std::uint8_t> bytes) {
    std::string error;
    auto import = KxSMFImport::make(bytes, &error);
    // Refusing is a valid outcome only if it comes with a reason.
    if (!import) return error.empty() ? "refused without a message" : "";
    const KxSMFFile& file = import->file();
    if (file.bytes.size() != bytes.size()) return "the file's bytes differ from the input";

    // One writer serves every track, because createTrackData empties it each time.
    KxSMFWriter writer;
    Bytes rewritten = KxSMFWriter::makeHeaderData(int(file.tracks.size()));
    for (const auto& track : file.tracks) {
        std::int64_t previous = 0;
        for (const auto& e : track.events) {
            // The sum is made in 64 bits so that a large offset plus length cannot wrap round and
            // pass.
            if (std::uint64_t(e.offset) + e.length > file.bytes.size()) return "event data outside the file";
            if (e.tick < previous) return "times run backwards";
            previous = e.tick;
            if (e.isChannelEvent()) {
                // Three bytes are passed even for messages with one data byte; the writer drops
                // the surplus one.
                const Bytes message{e.status, file.dataByte(e, 0), file.dataByte(e, 1)};
                writer.putSimpleMIDIMessage(message, 3, e.tick);
            } else if (e.status == 0xF0) {
                writer.putSysEx(file.data(e), e.tick);
            } else if (e.isMeta(KxSMFFile::kMetaTrackName)) {
                const auto d = file.data(e);
                writer.putTrackName(std::string(d.begin(), d.end()), e.tick);
            }
        }
        // A track with nothing put still gets a chunk holding a bare end-of-track event, so the
        // number of chunks agrees with the header written above.
        rewritten =
            cat({rewritten, KxSMFWriter::makeTrackChunk(writer.createTrackData().value_or(Bytes{0, 0xFF, 0x2F, 0}))});
    }
    std::string again;
    auto reread = KxSMFReader::read(rewritten, &again);
    if (!reread) return "what was read does not write back: " + again;
    if (!reread->warnings.empty()) return "what was written back reads with a warning: " + reread->warnings[0];

    const auto& sentences = import->sentences();
    if (sentences.empty()) return "no sentence";
    std::int64_t bars = 0;
    for (std::size_t s = 0; s < sentences.size(); ++s) {
        const auto& sentence = sentences[s];
        bars += sentence.noOfBars;
        if (sentence.start > sentence.end || sentence.end > KxSMFImport::kMaxTicks) return "sentence out of range";
        if (s > 0 && sentences[s - 1].end != sentence.start) return "sentences do not follow each other";
        // 3840 ticks make a whole note, so the beat 3840 / denominator must come out whole: 8
        // gives 480, 7 is refused. Testing for values below 1 first keeps the division from
        // meeting zero.
        if (sentence.numerator < 1 || sentence.denominator < 1 || 3840 % sentence.denominator != 0)
            return "sentence with an unusable time signature";
        if (sentence.accidentals < -7 || sentence.accidentals > 7) return "sentence with an unknown key";
        for (const auto& plan : import->trackPlans(s)) {
            const auto slice = import->slice(s, plan);
            if (slice.part < 0 || slice.part > 15) return "part out of range";
            for (const auto& item : slice.items) {
                // The end is exclusive: an item exactly on it belongs to the next sentence. A note
                // may still end there.
                if (item.tick < sentence.start || item.tick >= sentence.end) return "item outside its sentence";
                if (item.kind == KxSMFImport::Item::Kind::Note &&
                    (item.end < item.tick || item.end > sentence.end || item.key > 127 || item.velocity > 127))
                    return "note out of range";
                if ((item.kind == KxSMFImport::Item::Kind::SysEx || item.kind == KxSMFImport::Item::Kind::Message) &&
                    !item.event)
                    return "message without its event";
            }
        }
    }
    // The limit applies to the sum over all sentences, not to each one.
    if (bars > KxSMFImport::kMaxBars) return "too many bars";
    return "";
}

}  // namespace smftest
