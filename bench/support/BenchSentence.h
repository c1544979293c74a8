/*
 * Answers sentence queries from a stored key and bar count and from fixed values for the rest,
 * with null for the undo manager, editor, MIDI info and chord track.
 */
#pragma once
// A plain 4/4 sentence for the drawing and engraving benchmarks: its key and
// bars, and the tracks a benchmark lists in it.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/KxSentenceProtocol.h"
#include "model/KxTrack.h"

class BenchSentence : public KxSentenceProtocol {
public:
    explicit BenchSentence(std::string key = "Eb", int bars = 64) : _key(std::move(key)), _bars(bars) {}
    vd::UndoManager* undoManager() const override { return nullptr; }
    KxSentenceEditorProtocol* sentenceEditor() const override { return nullptr; }
    std::shared_ptr<const KxMidiInfo> midiInfo() const override { return nullptr; }
    std::string rootKey() const override { return _key; }
    int keyMode() const override { return 0; }
    int numeratorOfTimeSig() const override { return 4; }
    int denominatorOfTimeSig() const override { return 4; }
    int tempo() const override { return 120; }
    int noOfBars() const override { return _bars; }
    KxTrack* chordTrack() const override { return nullptr; }
    // Returned by reference to the public list: a track pushed onto it later is seen without a
    // setter call, and the reference lasts only as long as this object.
    const std::vector<std::shared_ptr<KxTrack>>& instruments() const override { return tracks; }
    std::vector<std::shared_ptr<KxTrack>> tracks;

private:
    std::string _key;
    int _bars;
};
