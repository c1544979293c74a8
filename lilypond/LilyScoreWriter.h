#pragma once
// Writes one export into a folder: the part files of every staff (one
// LilyPond variable each) and a score file per transposition, made from the
// score template. Every file is written aside and moved into place, and a
// file that cannot be written is reported.
//
// The template holds placeholders that begin with "$"; they are filled in
// one pass, so a text put in is never searched again. "$TITLE",
// "$COMPOSER" and "$INSTRUMENT" become complete LilyPond strings, "$PAPERSIZE"
// a LilyPond paper size in quotes, "$LANDSCAPE" "'landscape" or nothing,
// "$SMALL" and "$INSTNAME" "%" (turning the rest of their line into a
// comment) or nothing, "$INCLUDE" the include lines and "$STAFFGROUP" the
// staff groups with their transposition.

#include <map>
#include <optional>
#include <string>

#include "model/KxLilyConfig.h"

class LilyScoreWriter {
public:
    // What the export panel shows for the configuration being written.
    struct ScoreValues {
        std::string title;
        std::string subTitle;
        std::string composer;
        std::string papersize = "a4";
        bool isLandscape = false;
        bool isSmallPrint = false;
        bool needsInstName = false;
        int octBb = 0;
        int octEb = 0;
    };
    // The configuration's values, a missing title read as the document's
    // name, a missing subtitle as the configuration's name, a missing
    // composer as nothing.
    static ScoreValues valuesFor(const KxLilyConfig& config, const std::string& documentName);

    explicit LilyScoreWriter(int marcatoVelocity = 90) : _marcatoVelocity(marcatoVelocity) {}

    // The part files of every staff of the configuration into the folder.
    // False, with the reason, when a file cannot be written (the others are
    // still written).
    bool writeLilyBoday(KxLilyConfig& config, const std::string& folder, bool needsInstName, std::string* error);

    // The score file "score_<transposition>.ly" for "C", "Bb" or "Eb"; the
    // part identifiers must have been set by writeLilyBoday.
    bool writeLilyMainTranspose(const std::string& transposition, const KxLilyConfig& config,
                                const ScoreValues& values, const std::string& scoreTemplate,
                                const std::string& folder, std::string* error) const;
    // The text of that score, or nothing for an unknown transposition.
    static std::optional<std::string> scoreText(const std::string& transposition, const KxLilyConfig& config,
                                                const ScoreValues& values, const std::string& scoreTemplate);

    // Replaces each "$NAME" of the map in one pass from left to right; a "$"
    // that starts no name of the map stays.
    static std::string fillTemplate(const std::string& scoreTemplate, const std::map<std::string, std::string>& values);

    // The template file read as it stands; nothing when it cannot be read.
    static std::optional<std::string> loadTemplate(const std::string& path);

    // Writes the text to a file beside the target and renames it over the
    // target.
    static bool writeFileAtomically(const std::string& path, const std::string& text, std::string* error);

private:
    int _marcatoVelocity;
};
