#pragma once
// A chord of a key: a roman degree (the position of its root in the key's
// row), a chord type and up to two tensions, with a six-slot voicing. Slots 0
// to 3 hold the chord tones, 4 and 5 the tensions; each slot code is the
// position (1 to 12) of the tone in the key-scale row of the chord's root,
// 0 for an empty slot.
//
// The class side holds the key-scale rows and the chord matrix: spelling a
// position in a key, finding a name's position, transposing instruments,
// letter octaves, and the chords and guide texts of the matrix. Names that do
// not exist (a position outside a row, an empty slot) come back as "".

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Archive.h"
#include "theory/KxChordNameImage.h"

class KxNote;
class KxAuditionOutput;
struct KxAuditionPart;

class KxChord final : public vd::Archivable {
public:
    static constexpr int kArchiveVersion = 1;
    static constexpr int kSlots = 6;
    // The largest octave offset of a voice or the bass, either way, that a
    // chord holds.
    static constexpr int kMaxOctaveOffset = 10;
    using Slots = std::array<int, kSlots>;

    // An empty chord for the decoder.
    KxChord();
    // Parses a chord string (function mark, inversion digit, "-", chord name)
    // in a key.
    KxChord(std::string_view chordString, const std::string& root);

    std::shared_ptr<KxChord> copy() const;

    // ---- Keys and key-scale rows ----
    // The name at a position (1 to 24) of a key's row; a key without a row is
    // read through its enharmonic partner. "" outside the row.
    static std::string pitchNameRootKey(std::string_view key, int degree);
    // The first position of a name (or of its partner) in a key's row; 1 when
    // the key has no row or the name is not found.
    static int degreeByName(std::string_view name, std::string_view key);
    // The written key of an instrument in key `instrumentKey` for a concert
    // key; the concert key itself when there is no instrument key.
    static std::string transposeShiftRoot(std::string_view concertKey,
                                          const std::optional<std::string>& instrumentKey);
    // The letter octave of a position above the tonic; 0 outside the row.
    static int relativeOctKey(std::string_view key, int semiTone);
    // The enharmonic partner of a name; "" when it has none.
    static std::string chgName(std::string_view name);

    // ---- Chord matrix ----
    static int degreeOfFifthsCycle(int row);
    static std::optional<std::string> degreeNameOfFifthsCycle(int row);
    static std::optional<std::string> chordTypeOfMatrxColumn(int column);
    // Empty outside 1..17.
    static const std::vector<std::string>& tensionTypesOfMatrxColumn(int column);
    // Null outside the matrix.
    static std::shared_ptr<KxChord> createChordFromMatrixRow(int row, int column, const std::string& root);
    static std::shared_ptr<KxChord> createChordFromMatrixRow(int row, const std::string& tension,
                                                             const std::string& root);
    // Root name, column chord type and guide text; "" outside the matrix.
    static std::string guideOfChordMatorixRow(int row, int column, int mode, std::string_view root);
    static bool isFunctionalFromMatorixRow(int row, int column, int mode, std::string_view root);

    // ---- Names ----
    const std::string& chordName() const { return _chordName; }
    std::string chordNameInKey() const;
    std::string chordNameToransposeKey(const std::optional<std::string>& instrumentKey) const;
    const std::string& rootKey() const { return _rootKey; }
    // Keeps the roman degree; an empty key becomes "C ".
    void setRootKey(const std::string& key);
    // Re-reads the chord in a new key so that its root note stays the same.
    void updateChordNameByNewRoot(const std::string& key);
    // Moves the key by semitones, spelled like the given key.
    void transpose(int semitones, const std::string& key);
    int chordDegree() const { return _degree; }
    const std::string& chordType() const { return _kind; }
    const std::string& tension() const { return _tension; }
    const std::string& function() const { return _function; }
    // Rebuilds the tension text from the tension slots and an altered fifth.
    void resetTensionString();

    // ---- Voicing ----
    Slots notes() const { return _notes; }
    int componentNote(int slot) const;
    void setComponentNote(int code, int slot);
    std::string chordNoteName(int slot) const;
    Slots omits() const { return _omits; }
    void setOmits(const Slots& omits) { _omits = omits; }
    Slots noteOcts() const { return _octs; }
    // Offsets beyond kMaxOctaveOffset either way are refused: the chord is
    // left as it was.
    void setNoteOcts(const Slots& octs);
    int bassOct() const { return _bassOct; }
    void setBassOct(int oct) {
        if (oct >= -kMaxOctaveOffset && oct <= kMaxOctaveOffset) _bassOct = oct;
    }
    int inversion() const { return _inversion; }
    // A new bass slot; the same one again steps to the next upper inversion.
    void setInversion(int slot);
    int upperinvers() const { return _upperinvers; }

    // Appends the sounding voicing, lowest first.
    void componentKxNotes(std::vector<std::shared_ptr<KxNote>>& out) const;
    std::shared_ptr<KxNote> componentKxNoteByDegree(int code) const;
    std::shared_ptr<KxNote> bassKxNote() const;
    std::shared_ptr<KxNote> rootKxNote() const;
    // Place of a name in the voicing counted from the top; the voicing's size
    // when absent.
    int voiceNo(std::string_view name) const;
    bool isInChord(const KxNote& note) const;
    void smoothingBy(const KxChord* other);
    // Sorts refs in place, highest first. Null or empty changes nothing.
    void smoothingByNotesArray(std::vector<std::shared_ptr<KxNote>>* refs);

    void soundOn(const KxAuditionPart& part, KxAuditionOutput& output) const;
    void soundOff(const KxAuditionPart& part, KxAuditionOutput& output) const;

    // ---- Name image ----
    void createImage();
    void createImageToransposeKey(const std::string& instrumentKey);
    const KxChordNameImage& chordNameImage() const { return _chordNameImage; }

    // ---- Archive ----
    std::string archiveClassName() const override { return "KxChord"; }
    void encodeWithCoder(vd::ArchiveWriter& coder) const override;
    void initWithCoder(vd::ArchiveReader& coder) override;
    std::optional<std::string> archiveFault() const override;
    // Why the reader refuses the fields as they stand; null when it takes them.
    const char* fieldFault() const;

    // Slot codes of a chord type and tension text, with the omits they set.
    static void componentNotes(std::string_view kind, std::string_view tension, Slots& notes, Slots& omits);

private:
    std::string rootName() const;
    std::string nameInKey(const std::string& key) const;
    void drawImageInKey(const std::string& key);
    std::shared_ptr<KxNote> upperVoice(int slot, const std::string& root) const;
    std::shared_ptr<KxNote> bassVoice(const std::string& root) const;
    std::vector<std::shared_ptr<KxNote>> voicing() const;
    std::vector<std::shared_ptr<KxNote>> voicingDescending() const;
    void shiftOctaves(int by);
    void sound(const KxAuditionPart& part, KxAuditionOutput& output, bool on) const;

    std::string _function = " ";
    std::string _chordName;
    int _degree = 1;
    std::string _kind;
    std::string _tension;
    std::string _rootKey = "C ";
    int _inversion = 0;
    int _upperinvers = 0;
    Slots _notes{1, 5, 8, 0, 0, 0};
    Slots _omits{};
    Slots _octs{};
    int _bassOct = 0;
    KxChordNameImage _chordNameImage;
};
