#pragma once
// A spelled, pitched note: its name ("C ", "F#", "Bb"), the octave of its
// letter, the derived MIDI numbers and staff step, a velocity and its role.
// The class side owns the spelling rules: parsing a name into numbers,
// spelling a MIDI number, and moving a spelled note into another key.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Archive.h"

class KxChord;

class KxNote final : public vd::Archivable {
public:
    static constexpr int kArchiveVersion = 2;

    // Note kinds.
    static constexpr int kPlain = 0;
    static constexpr int kChordVoice = 2;
    static constexpr int kChordBass = 3;

    // What a song file holds: letter octaves, sounding pitches and
    // velocities in these ranges. Whatever makes a note keeps it in them.
    static constexpr int kLowestOct = -1;
    static constexpr int kHighestOct = 9;
    static constexpr int kLowestNumber = 0;
    static constexpr int kHighestNumber = 127;
    static constexpr int kMaxVelocity = 127;

    // An empty note for the decoder.
    KxNote();
    // Stores name and octave and derives number, accidental and staff step.
    KxNote(std::string name, int oct, int velocity, int kind);
    // Spelled with sharps; the octave is the letter's octave of the number.
    KxNote(int realNoteNumber, int velocity, int kind);

    // Parses a name in an octave into natural number, accidental and staff
    // step; an unknown letter leaves all three untouched.
    static void numberFromName(const std::string& name, int oct, int& number, int& accidental, int& height);
    // Spells a MIDI number: a flat spelling when accidental is "b", else sharps.
    static std::string nameFromNumber(int number, const std::string& accidental);
    // The note spelled in key `in` at the place it has in key `root`, moved by
    // the interval between the two tonics within one octave in the given
    // direction (up: 0 to 11 semitones, down: 0 to -11).
    static std::shared_ptr<KxNote> transNoteFrom(const KxNote& note, const std::string& root,
                                                 const std::string& in, bool updown);
    // The same with the interval given by the caller; the octave is chosen so
    // that the sounding pitch moves by exactly that many semitones.
    static std::shared_ptr<KxNote> transNoteFrom(const KxNote& note, const std::string& root,
                                                 const std::string& in, int interval);
    // The note as a transposing part writes it: spelled and moved as
    // transNoteFrom, its octave from the pitch alone. A written note is only
    // drawn and read, never sounded, so it may lie beyond the MIDI range
    // (a sounding G9 is an A9 for a part in B-flat).
    static std::shared_ptr<KxNote> writtenNoteFrom(const KxNote& note, const std::string& root,
                                                   const std::string& in, bool updown);
    // Why a note of this name, octave and velocity is no note a song file
    // holds; null when it is one.
    static const char* rangeFault(const std::string& name, int oct, int velocity);
    // The octave nearest `oct` in which the name lies in the ranges above:
    // a note above them goes down by whole octaves, one below them up.
    static int octaveInRange(const std::string& name, int oct);
    // A MIDI number moved by whole octaves into 0..127.
    static int numberInRange(int number);
    // The note itself when it lies in range, else the same name an octave
    // (or more) nearer, with its velocity and kind.
    static std::shared_ptr<KxNote> inRange(std::shared_ptr<KxNote> note);

    // The octave change of the walk from one name to another over the rising
    // list of names (the list's "Cb" entry is the octave line).
    static int octaveBiasNewNote(const std::string& newNote, const std::string& oldNote, bool updown);

    const std::string& noteName() const { return _noteName; }
    void setNoteName(const std::string& name) { _noteName = name; }
    int oct() const { return _oct; }
    void setOct(int oct) { _oct = oct; }
    // Recomputes number, accidental and staff step from name and octave.
    void reSetNoteNumber();

    int noteNumber() const { return _noteNumber; }
    int realNoteNumber() const { return _noteNumber + _accidental; }
    int noteHeight() const { return _noteHeight; }
    int accidental() const { return _accidental; }
    int velocity() const { return _velocity; }
    int deltaVolume() const { return _deltaVolume; }
    int kind() const { return _kind; }
    int shift() const { return _shift; }
    void setNoteNumber(int v) { _noteNumber = v; }
    void setNoteHeight(int v) { _noteHeight = v; }
    void setAccidental(int v) { _accidental = v; }
    void setVelocity(int v) { _velocity = v; }
    void setDeltaVolume(int v) { _deltaVolume = v; }
    void setKind(int v) { _kind = v; }
    void setShift(int v) { _shift = v; }

    // This note fitted from the chord it was written over onto another chord;
    // null when either chord is missing.
    std::shared_ptr<KxNote> transform(const KxChord* source, const KxChord* target, bool isBass) const;

    // Ascending and descending order by sounding pitch; null compares equal.
    int noteNumberCompare(const KxNote* other) const;
    int noteNumberDescendingCompare(const KxNote* other) const;

    std::shared_ptr<KxNote> copy() const;

    std::string archiveClassName() const override { return "KxNote"; }
    void encodeWithCoder(vd::ArchiveWriter& coder) const override;
    void initWithCoder(vd::ArchiveReader& coder) override;
    std::optional<std::string> archiveFault() const override;

private:
    std::string _noteName;
    int _noteNumber = 0;
    int _oct = 0;
    int _noteHeight = 0;
    int _accidental = 0;
    int _velocity = 0;
    int _deltaVolume = 0;
    int _kind = 0;
    int _shift = 0;
};

// Sorts notes by sounding pitch, keeping equal pitches in their order.
void sortNotesAscending(std::vector<std::shared_ptr<KxNote>>& notes);
void sortNotesDescending(std::vector<std::shared_ptr<KxNote>>& notes);
