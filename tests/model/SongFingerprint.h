/*
 * Turns a song into lines of text, so that two songs compare as strings and a difference shows as
 * a differing line. Sentences are first numbered by their place in the list; each then writes its
 * heading, chords and tracks, and the playing order at the end refers back to those numbers.
 * Containers become text before they are sorted, which is why their text starts with their place
 * in time.
 */
#pragma once
// A song in words, for comparing a song with the song saved and opened again.

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "model/KxChordContainer.h"
#include "model/KxDocumentArchive.h"
#include "model/KxNoteContainer.h"
#include "model/KxPerformance.h"
#include "model/KxSentence.h"
#include "model/KxTrack.h"
#include "theory/KxChord.h"
#include "theory/KxNote.h"

namespace modeltest {

// What a song holds, in words, with each track's contents in time order:
// opening puts contents in time order (editing keeps them per lane), so
// the order of the list itself is no part of the song.
inline std::string fingerprint(const KxDocumentArchive::Contents& song) {
    std::string out;
    auto place = [](const KxContainer& c) {
        char buffer[64];
        // Zero padding makes text order agree with time order: bar 2 becomes 00002 and sorts
        // before 00010, where a plain 10 would sort before 2. Bar 3, beat 1, position 480,
        // duration 960, kind 0, part 0 gives 00003.001.00480/960 k0 p0.
        std::snprintf(buffer, sizeof buffer, "%05d.%03d.%05d/%d k%d p%d", c.bar(), c.beat(), c.position(),
                      c.noteDuration(), c.kind(), c.part());
        return std::string(buffer);
    };
    std::map<const KxSentence*, int> index;
    // The right side is evaluated before the brackets insert the new key, so the first sentence
    // gets 0 and the second 1.
    for (const auto& s : song.sentences) index[s.get()] = int(index.size());
    for (const auto& s : song.sentences) {
        out += "sentence " + s->sentenceName() + " " + s->rootKey() + " " + std::to_string(s->numeratorOfTimeSig()) +
               "/" + std::to_string(s->denominatorOfTimeSig()) + " x" + std::to_string(s->noOfBars()) + " at " +
               std::to_string(s->tempo()) + "\n";
        std::vector<std::string> chords;
        for (const auto& c : s->chordTrack()->contents()) {
            // The cast is unchecked and relies on the chord track holding chord containers only.
            const auto& chord = static_cast<const KxChordContainer&>(*c).chord();
            chords.push_back(place(*c) + " " + (chord ? chord->chordNameInKey() : "-"));
        }
        std::sort(chords.begin(), chords.end());
        for (const auto& c : chords) out += "  chord " + c + "\n";
        for (const auto& t : s->instruments()) {
            out += " track " + t->title() + " part " + std::to_string(t->trackNo()) + " view " +
                   std::to_string(t->viewType()) + " bars " + std::to_string(t->barInfoArray().size()) + "\n";
            std::vector<std::string> contents;
            for (const auto& c : t->contents()) {
                std::string d = place(*c);
                // Containers of other classes are described by their place alone.
                if (auto* n = dynamic_cast<const KxNoteContainer*>(c.get())) {
                    if (n->note()) d += " " + n->note()->noteName() + std::to_string(n->note()->oct());
                    d += " d" + std::to_string(n->dynamic()) + " a" + std::to_string(n->accent()) + " t" +
                         std::to_string(n->tie()) + " s" + std::to_string(n->slur()) + " v" +
                         std::to_string(n->vcoeff());
                }
                contents.push_back(d);
            }
            std::sort(contents.begin(), contents.end());
            for (const auto& c : contents) out += "  " + c + "\n";
        }
    }
    out += "order";
    for (const auto& p : song.performanceOrder) out += " " + std::to_string(index[p->sentence().get()]);
    // Only the number of configurations is written; a change inside one does not alter the text.
    out += "\nexport configurations " + std::to_string(song.lilyConfigs.size()) + "\n";
    return out;
}

}  // namespace modeltest
