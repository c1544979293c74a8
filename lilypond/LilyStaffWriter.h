#pragma once
// The part texts of one staff and the two snippets that tie it into a
// score: its include lines and its staff group. The part texts are LilyPond
// variables named by the staff's identifiers, holding the staff's music over
// every entry of the configuration.

#include <string>

#include "lilypond/LilyNoteWriter.h"
#include "model/LilyInfo.h"
#include "model/LilyStaff.h"

class LilyStaffWriter {
public:
    // The first line of every part text.
    static constexpr const char* kVersionLine = "\\version \"2.24.0\"\n";

    explicit LilyStaffWriter(int marcatoVelocity = 90) : _notes(marcatoVelocity) {}

    // Rebuilds the staff's melody, left-hand and dynamics texts from the
    // entries; the identifiers must be set. Each entry keeps the track chosen
    // last (the left hand's when there is one).
    void generateBody(LilyStaff& staff, const LilyInfo::List& entries, bool needsInstName);

    static std::string staffIncludeCode(const LilyStaff& staff);
    // The staff group, with "$TRANSPOSE" where the score's transposition
    // goes.
    static std::string staffConfigCode(const LilyStaff& staff);

private:
    LilyNoteWriter _notes;
};
