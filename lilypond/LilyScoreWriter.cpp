/*
 * Builds the LilyPond files of an export: one body file for each non-empty part of each staff, and
 * for a transposition a score file made from a template. writeLilyBoday stores identifiers and
 * generated text on the configuration's staff objects, the same objects scoreText asks for their
 * include and group code. ScoreValues carries the header and layout settings with defaults already
 * applied, so scoreText needs no fallbacks of its own. Both kinds of file go through
 * writeFileAtomically, which reports failure by returning false and filling an optional error
 * text.
 */
#include "lilypond/LilyScoreWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "lilypond/LilyStaffWriter.h"
#include "lilypond/LilyText.h"
#include "model/LilyStaff.h"

LilyScoreWriter::ScoreValues LilyScoreWriter::valuesFor(const KxLilyConfig& config, const std::string& documentName) {
    ScoreValues v;
    v.title = config.title().value_or(documentName);
    // A stored subtitle wins even when it is empty; the configuration name steps in only when none
    // is stored.
    v.subTitle = config.subTitle() ? *config.subTitle() : config.configName().value_or("");
    v.composer = config.composer().value_or("");
    v.papersize = config.papersize().value_or("a4");
    v.isLandscape = config.isLandscape();
    v.isSmallPrint = config.isSmallPrint();
    v.needsInstName = config.needsInstName();
    v.octBb = config.octBb();
    v.octEb = config.octEb();
    return v;
}

// A failed file does not stop the loop: the remaining parts are still written, the result is
// false, and `error` keeps the first reason only.
bool LilyScoreWriter::writeLilyBoday(KxLilyConfig& config, const std::string& folder, bool needsInstName,
                                     std::string* error) {
    LilyStaffWriter writer(_marcatoVelocity);
    // Grows by one letter per staff (A, AA, AAA), so staffs get distinct suffixes made of letters
    // alone, as LilyPond variable names traditionally require.
    std::string suffix = "A";
    bool ok = true;
    for (const auto& staff : config.lilyStaffArray()) {
        staff->setMelodyIdentifier(suffix);
        staff->setLeftHandIdentifier(suffix);
        staff->setDynamicsIdentifier(suffix);
        writer.generateBody(*staff, config.lilyArray(), needsInstName);
        // Taken after generateBody, because these pointers refer to the text and identifiers held
        // by the staff itself.
        const std::pair<const std::string*, const std::string*> parts[] = {
            {&staff->melodyString(), &staff->melodyIdentifier()},
            {&staff->leftHandString(), &staff->leftHandIdentifier()},
            {&staff->dynamicsString(), &staff->dynamicsIdentifier()},
        };
        for (const auto& [text, identifier] : parts) {
            // An empty part produces no file, and a file already there under that name stays as it
            // is.
            if (text->empty()) continue;
            std::string why;
            if (!writeFileAtomically(folder + "/" + *identifier + ".ly", *text, &why)) {
                if (ok && error) *error = why;
                ok = false;
            }
        }
        suffix += "A";
    }
    return ok;
}

std::optional<std::string> LilyScoreWriter::scoreText(const std::string& transposition, const KxLilyConfig& config,
                                                      const ScoreValues& values, const std::string& scoreTemplate) {
    // Read as the from and to pitches of \transpose, "bes c'" moves music up a major second and
    // "bes c" down a minor seventh; "ees c'" is up a major sixth, "ees c" down a minor third.
    std::string pitches;
    if (transposition == "C") pitches = "c c";
    else if (transposition == "Bb") pitches = values.octBb == 1 ? "bes c" : "bes c'";
    else if (transposition == "Eb") pitches = values.octEb == 1 ? "ees c" : "ees c'";
    else return std::nullopt;

    std::string includes, groups;
    for (const auto& staff : config.lilyStaffArray()) {
        includes += LilyStaffWriter::staffIncludeCode(*staff);
        groups += LilyStaffWriter::staffConfigCode(*staff);
    }
    // The staff lines are ours; their transposition is filled in before the
    // one pass over the template, which then never looks into them again.
    groups = fillTemplate(groups, {{"$TRANSPOSE", pitches}});

    // Free text goes through LilyText::quoted because it lands inside LilyPond source. "%" starts
    // a LilyPond comment, so $SMALL and $INSTNAME can disable what follows them on a template
    // line; note their opposite polarity: $SMALL is empty when its flag is set, $INSTNAME is "%".
    return fillTemplate(scoreTemplate, {
                                           {"$INCLUDE", includes},
                                           {"$STAFFGROUP", groups},
                                           {"$TRANSPOSE", pitches},
                                           {"$INSTRUMENT", LilyText::quoted(values.subTitle + " in " + transposition)},
                                           {"$TITLE", LilyText::quoted(values.title)},
                                           {"$COMPOSER", LilyText::quoted(values.composer)},
                                           {"$PAPERSIZE", LilyText::quoted(LilyText::paperSize(values.papersize))},
                                           {"$LANDSCAPE", values.isLandscape ? "'landscape" : ""},
                                           {"$SMALL", values.isSmallPrint ? "" : "%"},
                                           {"$INSTNAME", values.needsInstName ? "%" : ""},
                                       });
}

bool LilyScoreWriter::writeLilyMainTranspose(const std::string& transposition, const KxLilyConfig& config,
                                             const ScoreValues& values, const std::string& scoreTemplate,
                                             const std::string& folder, std::string* error) const {
    auto text = scoreText(transposition, config, values, scoreTemplate);
    if (!text) {
        if (error) *error = "unknown transposition \"" + transposition + "\"";
        return false;
    }
    // scoreText has accepted only C, Bb or Eb by now, so the file name is one of three, such as
    // score_Bb.ly.
    return writeFileAtomically(folder + "/score_" + transposition + ".ly", *text, error);
}

// Replaces names in one left-to-right pass and never rescans inserted text, so a title containing
// "$COMPOSER" stays literal. Keys must include their leading '$'. With $A=1 and $AB=2, "$ABC $5"
// becomes "2C $5".
std::string LilyScoreWriter::fillTemplate(const std::string& scoreTemplate,
                                          const std::map<std::string, std::string>& values) {
    std::string out;
    out.reserve(scoreTemplate.size());
    std::size_t i = 0;
    while (i < scoreTemplate.size()) {
        const std::size_t dollar = scoreTemplate.find('$', i);
        if (dollar == std::string::npos) {
            out.append(scoreTemplate, i, std::string::npos);
            break;
        }
        out.append(scoreTemplate, i, dollar - i);
        // The longest name that stands here.
        const std::pair<const std::string, std::string>* match = nullptr;
        for (const auto& entry : values)
            if (scoreTemplate.compare(dollar, entry.first.size(), entry.first) == 0 &&
                (!match || entry.first.size() > match->first.size()))
                match = &entry;
        if (match) {
            out += match->second;
            i = dollar + match->first.size();
        } else {
            // An unknown name keeps its '$', and stepping one character past it lets the rest be
            // copied as ordinary text.
            out += '$';
            i = dollar + 1;
        }
    }
    return out;
}

// Gives nullopt when the file cannot be opened; an empty file gives an empty string instead.
std::optional<std::string> LilyScoreWriter::loadTemplate(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return text.str();
}

// Writes a temporary file and renames it over the target, so a reader opening `path` finds the old
// content or the complete new one, and a failed write leaves the old file in place.
bool LilyScoreWriter::writeFileAtomically(const std::string& path, const std::string& text, std::string* error) {
    auto fail = [&](const std::string& what) {
        if (error) *error = "cannot write " + path + ": " + what;
        return false;
    };
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The temporary file sits in the target's folder because rename cannot cross file systems.
    // "out/a.ly" gives "out/.a.ly.XXXXXX", whose X's mkstemp overwrites in place with a unique
    // ending.
    std::string temp = folder + "/." + name + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return fail(std::strerror(errno));
    ::fchmod(fd, 0644);
    // write may accept only part of the text, so the loop continues from `done`; an interrupted
    // call is retried, and a return of 0 counts as failure, which avoids looping forever.
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Saved first, since close and unlink may change errno before the message is built.
            const int e = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            return fail(std::strerror(e));
        }
        done += std::size_t(n);
    }
    // Some file systems report a write error only on close, so the rename waits for its success.
    if (::close(fd) != 0) {
        const int e = errno;
        ::unlink(temp.c_str());
        return fail(std::strerror(e));
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int e = errno;
        ::unlink(temp.c_str());
        return fail(std::strerror(e));
    }
    return true;
}
