/*
 * Builds the LilyPond text of one staff and the snippets that place it in a score. generateBody
 * fills the staff's own strings, walking the entries once for the melody or chords, with the
 * dynamics beside them, and once more for a left hand. The two static functions then write the
 * include lines and the staff group. Both halves refer to the parts by the staff's identifiers, so
 * these must be set first and stay the same in between.
 */
#include "lilypond/LilyStaffWriter.h"

#include "lilypond/LilyText.h"

void LilyStaffWriter::generateBody(LilyStaff& staff, const LilyInfo::List& entries, bool needsInstName) {
    std::string& melody = staff.melodyString();
    std::string& left = staff.leftHandString();
    std::string& dynamics = staff.dynamicsString();
    left.clear();
    dynamics.clear();
    // Plain assignment replaces the old melody, while the other two texts were cleared above; a
    // staff without dynamics or a left hand therefore ends with empty strings there.
    melody = kVersionLine;
    if (staff.type() == LilyStaff::kChordName) {
        melody += staff.melodyIdentifier() + " = \\chordmode {\n";
    } else {
        melody += staff.melodyIdentifier() + " = {\n";
        if (needsInstName)
            melody += "\t\\set Staff.instrumentName = " + LilyText::quoted(staff.instrumentName().value_or("")) + "\n";
    }
    if (staff.withDynamics()) dynamics = std::string(kVersionLine) + staff.dynamicsIdentifier() + " = {\n";

    _notes.initClassAttribute();
    for (const auto& entry : entries) {
        // Staves count tracks from 1 and use 0 for none, entries count from 0: track 3 is passed
        // as 2, and no track as -1.
        entry->setStaffByTrackNo(staff.melodyTrack() - 1);
        switch (staff.type()) {
            case LilyStaff::kMelody:
                _notes.writeSentenceMelody(*entry, melody, "\t", staff.withArticulations(), false);
                break;
            case LilyStaff::kChordName: _notes.writeSentenceHarmonies(*entry, melody, "\t"); break;
            case LilyStaff::kChordCompornent:
                _notes.writeSentenceComponent(*entry, melody, "\t", staff.octShift());
                break;
            default: break;
        }
        if (staff.withDynamics()) _notes.writeSentenceDynamics(*entry, dynamics, "\t");
    }
    melody += "}";
    if (staff.withDynamics()) dynamics += "}";

    // An entry holds one chosen track at a time, so the left hand needs its own walk. The dynamics
    // were written in the first walk and so follow the melody track.
    if (staff.leftHandTrack() > 0) {
        left = std::string(kVersionLine) + staff.leftHandIdentifier() + " = {\n";
        _notes.initClassAttribute();
        for (const auto& entry : entries) {
            entry->setStaffByTrackNo(staff.leftHandTrack() - 1);
            _notes.writeSentenceMelody(*entry, left, "\t", staff.withArticulations(), true);
        }
        left += "}";
    }
}

std::string LilyStaffWriter::staffIncludeCode(const LilyStaff& staff) {
    auto include = [](const std::string& id) { return "\\include \"" + id + ".ly\"\n"; };
    switch (staff.type()) {
        case LilyStaff::kMelody: {
            std::string out = include(staff.melodyIdentifier());
            if (staff.withDynamics()) out += include(staff.dynamicsIdentifier());
            if (staff.leftHandTrack() > 0) out += include(staff.leftHandIdentifier());
            return out;
        }
        case LilyStaff::kChordName:
        case LilyStaff::kChordCompornent: return include(staff.melodyIdentifier());
        default: return {};
    }
}

std::string LilyStaffWriter::staffConfigCode(const LilyStaff& staff) {
    // "$TRANSPOSE" is written out literally here; the same group text can then serve a score in
    // any transposition.
    auto staffLine = [](const std::string& id) { return "\t\t\t\t\\new Staff \\transpose $TRANSPOSE \\" + id + "\n"; };
    std::string out = "\t\t\t\\new PianoStaff <<\n";
    switch (staff.type()) {
        case LilyStaff::kMelody:
            out += staffLine(staff.melodyIdentifier());
            if (staff.withDynamics())
                out += "\t\t\t\t\\new Dynamics = \"dynamics\" \\" + staff.dynamicsIdentifier() + "\n";
            if (staff.leftHandTrack() > 0) out += staffLine(staff.leftHandIdentifier());
            break;
        case LilyStaff::kChordName:
            out += "\t\t\t\t\\new ChordNames {\n";
            out += "\t\t\t\t\t\\set chordChanges = ##t\n";
            out += "\t\t\t\t\t\\transpose $TRANSPOSE \\" + staff.melodyIdentifier() + "\n";
            out += "\t\t\t\t}\n";
            break;
        case LilyStaff::kChordCompornent: out += staffLine(staff.melodyIdentifier()); break;
        default: break;
    }
    return out + "\t\t\t>>\n";
}
