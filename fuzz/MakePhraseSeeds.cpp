// Writes the seed corpus of the phrase-file fuzzer: a plain loop, a walking
// bass and a fill, each with chords, notes, pattern slots and other kinds,
// the way the editor saves them, in both archive formats; a phrase in 3/4
// in a minor key; a drum phrase with its drum map; phrases of each earlier
// version of the classes; and two the reader refuses for their tracks.
#include <fstream>
#include <iostream>
#include <string>
#include <tuple>

#include "fuzz/PhraseSeeds.h"
#include "fuzz/SeedFile.h"
#include "phrases/KxRFillPhrase.h"
#include "phrases/KxRWBassPhrase.h"
#include "phrases/PhraseArchive.h"
#include "platform/MainThread.h"
#include "tests/support/StoredRecords.h"
#include "theory/KxStaff.h"

using fuzzseeds::phrase;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_phrase_seeds FOLDER\n";
        return 2;
    }
    vd::MainThread::setCurrentThreadAsMain();
    registerPhraseArchiveClasses();
    const std::string folder = argv[1];
    auto save = [&](const std::string& name, const std::vector<std::uint8_t>& data, const std::string& error) {
        if (!error.empty()) {
            std::cerr << name << ": " << error << "\n";
            return false;
        }
        return fuzzseeds::writeSeed(folder, name, data);
    };

    // A rhythm phrase taken from a drum track keeps the track's drum map.
    auto drums = phrase<KxPhrase>(2, KxPhrase::kRhythm);
    drums->instrumentTrack()->setViewType(3);
    drums->instrumentTrack()->setDrumsetMap(KxStaff::defalutDrumSet());
    const std::pair<const char*, std::shared_ptr<KxPhrase>> seeds[] = {
        {"loop.vrdz2", phrase<KxPhrase>(2, 2)},
        {"walk.vrdz4", phrase<KxRWBassPhrase>(4, 4)},
        {"fill.vrdz1", phrase<KxRFillPhrase>(3, 1)},
        {"waltz.vrdz5", phrase<KxPhrase>(3, 5, 3, 4, "F#", 1)},
        {"drums.vrdz1", drums},
    };
    // A seed the reader refuses or alters would not reach what it is meant
    // to reach: each must read back into a phrase that writes the same
    // bytes, or (an earlier version) into a phrase.
    auto readBack = [](const std::vector<std::uint8_t>& data, int format, std::string& error) {
        auto back = vd::ArchiveReader::unarchive(data);
        if (!back.ok() || !back.root.objectAs<KxPhrase>())
            error = "does not read back into a phrase: " + back.error;
        else if (format && vd::ArchiveWriter::archivedData(back.root, &error, vd::ArchiveRegistry::shared(), {},
                                                           format) != data)
            error = "does not read back into the same bytes";
    };
    for (const auto& [name, p] : seeds)
        for (int format : {vd::kArchiveFormat1, vd::kArchiveFormat2}) {
            std::string error;
            auto data = vd::ArchiveWriter::archivedData(vd::ArchiveValue(p), &error, vd::ArchiveRegistry::shared(),
                                                        {}, format);
            if (error.empty()) readBack(data, format, error);
            if (!save(std::string(name) + (format == vd::kArchiveFormat1 ? ".format1" : ""), data, error)) return 1;
        }

    // Earlier versions: no program and banks (1), no rehearsal track (2).
    using namespace modeltest;
    const std::pair<const char*, std::shared_ptr<StoredFields>> older[] = {
        {"version1.vrdz2", storedPhrase("KxPhrase", 1, "Rock", "beat", 2)},
        {"version2-walk.vrdz4", storedPhrase("KxRWBassPhrase", 2, "Jazz", "walk", 4)},
        {"version1-fill.vrdz1", storedPhrase("KxRFillPhrase", 1, "Funk", "fill", 1)},
    };
    for (int i = 0; i < 3; ++i) {
        std::string error;
        auto data = storedArchive(vd::ArchiveValue(older[i].second), phraseVersions(i == 1 ? 2 : 1), &error);
        if (error.empty()) readBack(data, 0, error);
        if (!save(older[i].first, data, error)) return 1;
    }

    // Files the reader must refuse after reading them whole: a phrase whose
    // pattern holds another phrase (its container is read first), and one
    // whose chord track holds a note.
    auto withTracks = [](V chordTrack, V pattern) {
        return stored("KxPhrase", {obj(V("Rock")), obj(V("nested")), obj(V("C ")), i32(2), i32(0), i32(4), i32(4),
                                   i32(120), i32(2), i32(7680), obj(std::move(chordTrack)),
                                   obj(V(vd::ArchiveValue::List{std::move(pattern)})), i32(0), i32(0), i32(0),
                                   obj(V())});
    };
    auto track = [](std::vector<std::shared_ptr<StoredFields>> contents) {
        return V(stored("KxTrack", trackFields(2, V::listOf(contents))));
    };
    StoredNote note;
    const std::tuple<const char*, std::shared_ptr<StoredFields>, const char*> refused[] = {
        {"refused-phrase-in-pattern.vrdz2",
         withTracks(track({}), track({storedPhraseContainer(2, storedPhrase("KxPhrase", 3, "Rock", "inner", 2))})),
         "phrase: the pattern holds a chord or another phrase"},
        {"refused-note-in-chord-track.vrdz2", withTracks(track({stored("KxNoteContainer", note.fields(6))}), track({})),
         "phrase: the chord track holds notes"},
    };
    // And a file that holds a track where the phrase should be.
    auto notAPhrase = [&] {
        std::string error;
        auto data = vd::ArchiveWriter::archivedData(V(std::make_shared<KxTrack>()), &error);
        if (error.empty() && vd::ArchiveReader::unarchive(data).root.objectAs<KxPhrase>()) error = "holds a phrase";
        return save("refused-a-track.vrdz2", data, error);
    };
    if (!notAPhrase()) return 1;
    for (const auto& [name, root, why] : refused) {
        std::string error;
        auto data = storedArchive(V(root), phraseVersions(3), &error);
        if (error.empty()) {
            auto back = vd::ArchiveReader::unarchive(data);
            if (back.ok()) error = "is not refused";
            else if (back.error.find(why) == std::string::npos) error = "is refused elsewhere: " + back.error;
        }
        if (!save(name, data, error)) return 1;
    }
    return 0;
}
