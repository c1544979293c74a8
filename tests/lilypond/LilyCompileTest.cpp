// The real LilyPond reads what we write. Two runs in all, each in its own
// folder, so the two tests can run side by side.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "LilySongFixture.h"
#include "lilypond/LilyScoreWriter.h"
#include "platform/PosixProcessRunner.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Has the installed lilypond compile the generated scores and reads each PDF back with pdftotext,
// so the checks are made on printed text. A test fills ScoreValues, makes a TempFolder and calls
// exportAndCompile(), which writes the parts, then the three scores, runs lilypond once on them
// and answers the text by transposition. The folder is removed at the end unless a check has
// failed, in which case its files stay for a look.
struct TempFolder {
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "verdanto-lilypond-XXXXXX").string();
        // mkdtemp() writes the unique letters over the six X's in place, so it needs a writable
        // string. The new name also keeps two tests running at once apart.
        path = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        if (!::testing::Test::HasFailure()) fs::remove_all(path);
    }
    fs::path path;
};

vd::ProcessResult run(const std::string& program, std::vector<std::string> args, const fs::path& folder) {
    vd::PosixProcessRunner runner;
    // The tool starts inside the folder, so plain file names are enough in its arguments; it has
    // three minutes.
    return runner.run({program, std::move(args), folder.string(), 180s});
}

// Writes the parts and the three scores, compiles them in one LilyPond run
// and answers the text of each PDF.
std::map<std::string, std::string> exportAndCompile(lilytest::SongFixture& song, const LilyScoreWriter::ScoreValues& v,
                                                    const fs::path& folder) {
    std::map<std::string, std::string> pdfText;
    std::string error;
    LilyScoreWriter writer;
    EXPECT_TRUE(writer.writeLilyBoday(*song.config, folder.string(), v.needsInstName, &error)) << error;
    auto tmpl = LilyScoreWriter::loadTemplate(VERDANTO_LILY_TEMPLATE);
    EXPECT_TRUE(tmpl);
    // ASSERT_TRUE returns without a value and cannot be used in a function that answers a map,
    // hence the check and a return by hand.
    if (!tmpl) return pdfText;
    for (const char* t : {"C", "Bb", "Eb"})
        EXPECT_TRUE(writer.writeLilyMainTranspose(t, *song.config, v, *tmpl, folder.string(), &error)) << error;

    auto result = run("lilypond", {"-dno-point-and-click", "--pdf", "score_C.ly", "score_Bb.ly", "score_Eb.ly"}, folder);
    EXPECT_TRUE(result.succeeded()) << result.error << "\n" << result.standardError;
    // The exit code is not trusted alone: a message with "error:" fails the test too.
    EXPECT_EQ(result.standardError.find("error:"), std::string::npos) << result.standardError;
    for (const char* t : {"C", "Bb", "Eb"}) {
        const std::string pdf = std::string("score_") + t + ".pdf";
        EXPECT_TRUE(fs::is_regular_file(folder / pdf)) << pdf;
        // The "-" sends the text to standard output, and -layout keeps words of one printed line
        // together, so whole phrases can be searched for.
        auto text = run("pdftotext", {"-layout", pdf, "-"}, folder);
        EXPECT_TRUE(text.succeeded()) << text.error;
        pdfText[t] = text.standardOutput;
    }
    return pdfText;
}

TEST(LilyPondCompile, TheSongCompilesForCBbAndEb) {
    lilytest::SongFixture song;
    LilyScoreWriter::ScoreValues v;
    v.title = "Song \"One\"";
    v.subTitle = "Lead sheet";
    v.composer = "A. Writer";
    v.needsInstName = true;
    v.octEb = 1;
    v.isLandscape = true;
    v.isSmallPrint = true;
    TempFolder folder;
    auto text = exportAndCompile(song, v, folder.path);
    for (const char* t : {"C", "Bb", "Eb"}) {
        EXPECT_NE(text[t].find("Song \"One\""), std::string::npos) << t << ":\n" << text[t];
        // The writer adds the transposition to the subtitle, as in "Lead sheet in Bb".
        EXPECT_NE(text[t].find(std::string("Lead sheet in ") + t), std::string::npos) << text[t];
        EXPECT_NE(text[t].find("A. Writer"), std::string::npos);
        EXPECT_NE(text[t].find("Alto Sax"), std::string::npos);
        EXPECT_NE(text[t].find("add9"), std::string::npos) << "add9 chords are named so";
        EXPECT_NE(text[t].find("D.C."), std::string::npos);
        EXPECT_NE(text[t].find("Fine"), std::string::npos);
    }
    // The staccato of the first chord stands beside a dynamic mark.
    std::ifstream part(folder.path / "melodyA.ly");
    // The empty braces make a default iterator, which marks the end of the stream.
    const std::string melody((std::istreambuf_iterator<char>(part)), {});
    EXPECT_NE(melody.find("< e'' g' >4-. \\times 2/3"), std::string::npos) << melody;
}

TEST(LilyPondCompile, AHostileDocumentRunsNoCodeAndPrintsAsTyped) {
    TempFolder folder;
    const std::string marker = (folder.path / "marker").string();
    // LilyPond runs in the folder: a command that ran would leave the
    // marker there.
    const std::string scheme = "#(system \"touch marker\")";
    // LilyPond enters Scheme through "#" as well as through "$", so both forms go into the texts.
    const std::string dollar = "$(system \"touch marker\")";
    lilytest::SongTexts texts;
    // The line feed would end a one-line comment or a string, and "%{" would open a block comment
    // that swallows the rest of the file.
    texts.verseName = "Verse\n" + scheme + "\n%{";
    texts.endingName = "\\\"\n" + dollar;
    texts.instrumentName = "Sax \" " + scheme;
    texts.chordName = scheme;
    lilytest::SongFixture song(texts, 2);
    LilyScoreWriter::ScoreValues v;
    // $SMALL here and $TITLE below are written like placeholders of the template; they must be
    // printed and not filled in.
    v.title = "\"Q\" \\b " + scheme + " $SMALL";
    v.subTitle = "Sub\n" + dollar + " $TITLE";
    v.composer = "\\markup { " + scheme + " }";
    // Quotes and brackets would close a string or an expression early if they were copied as they
    // are.
    v.papersize = "a4\" 'landscape) " + scheme + " (display \"";
    v.needsInstName = true;
    auto text = exportAndCompile(song, v, folder.path);
    // No marker is only half of it: exportAndCompile() also expects the scores to compile without
    // errors.
    EXPECT_FALSE(fs::exists(marker)) << "a document ran code through LilyPond";
    for (const char* t : {"C", "Bb", "Eb"}) {
        EXPECT_NE(text[t].find("\"Q\" \\b #(system \"touch marker\") $SMALL"), std::string::npos) << text[t];
        EXPECT_NE(text[t].find("$SMALL"), std::string::npos) << text[t];
        // The text the writer adds follows at once, so "$TITLE" has survived at the very end of
        // the subtitle.
        EXPECT_NE(text[t].find("$TITLE in"), std::string::npos) << text[t];
    }
}

}  // namespace
