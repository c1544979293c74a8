// Staff code, part texts, the score template and the files of an export.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "LilyTestSupport.h"
#include "lilypond/LilyScoreWriter.h"
#include "lilypond/LilyStaffWriter.h"
#include "lilypond/LilyText.h"
#include "model/KxLilyConfig.h"
#include "model/LilyStaff.h"

namespace fs = std::filesystem;

namespace {

using lilytest::LilyFixture;

// Binary mode keeps the bytes as written, so a whole file can be compared with the string it came
// from. A file that cannot be opened reads as an empty string.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct TempFolder {
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "verdanto-lily-XXXXXX").string();
        // mkdtemp writes the unique letters over the six X in place, so it needs a modifiable
        // string that ends in them; path copies the result before pattern is gone.
        path = ::mkdtemp(pattern.data());
    }
    ~TempFolder() { fs::remove_all(path); }
    fs::path path;
};

class StaffCodeTest : public LilyFixture {
protected:
    // A melody staff, a chord staff and a component staff. The order matters: the writer takes
    // each staff's letters from its place in the list, so these become A, AA and AAA.
    std::shared_ptr<KxLilyConfig> threeStaves() {
        auto config = std::make_shared<KxLilyConfig>();
        auto melodyStaff = std::make_shared<LilyStaff>(LilyStaff::kMelody, "staff-01");
        melodyStaff->setMelodyTrack(2);  // part 1
        melodyStaff->setWithDynamics(true);
        melodyStaff->setInstrumentName(std::string("Sax \"alto\""));
        // The writer stores identifiers and texts in the staves it is given, so copies are used
        // and the shared templates stay as they were.
        config->setLilyStaffArray({melodyStaff, LilyStaff::templates()[1]->copy(), LilyStaff::templates()[2]->copy()});
        config->setLilyArray({entryOf(0, 0)});
        return config;
    }
};

TEST(LilyText, DocumentTextsBecomeInertStrings) {
    struct Case {
        const char *in, *out;
    };
    // Quotes and backslashes get a backslash, a line feed and a tab become escapes, and a carriage
    // return becomes a space. # and $ stay as they are, since inside a quoted string they start
    // nothing. The two bytes after "bad " are not valid UTF-8, and each becomes its own U+FFFD.
    for (const auto& k : std::initializer_list<Case>{{"Blue Bossa", "\"Blue Bossa\""},
                                                     {"say \"hi\"", "\"say \\\"hi\\\"\""},
                                                     {"a\\b", "\"a\\\\b\""},
                                                     {"one\ntwo\tthree\r", "\"one\\ntwo\\tthree \""},
                                                     {"#(system \"touch x\")", "\"#(system \\\"touch x\\\")\""},
                                                     {"$SMALL", "\"$SMALL\""},
                                                     {"Caf\xC3\xA9 \xE2\x99\xAF", "\"Caf\xC3\xA9 \xE2\x99\xAF\""},
                                                     {"bad \xFF\xC3", "\"bad \xEF\xBF\xBD\xEF\xBF\xBD\""},
                                                     {"", "\"\""}})
        EXPECT_EQ(LilyText::quoted(k.in), k.out) << k.in;
    EXPECT_EQ(LilyText::paperSize("a5"), "a5");
    EXPECT_EQ(LilyText::paperSize("letter"), "letter");
    EXPECT_EQ(LilyText::paperSize("a4\") #(system \"x\")"), "a4");
    EXPECT_EQ(LilyText::paperSize("a11"), "a4");
}

TEST(LilyScoreTemplate, PlaceholdersAreFilledInOnePass) {
    // The title's value holds two placeholders itself, which must come out untouched; replacing
    // key after key over the whole text would turn the $SMALL in the title into %. $INSTNAME and
    // $INSTRUMENT begin alike, so each must be matched in full.
    const std::map<std::string, std::string> values = {
        {"$TITLE", "\"$SMALL $TITLE\""}, {"$SMALL", "%"}, {"$INSTNAME", "i"}, {"$INSTRUMENT", "I"}};
    EXPECT_EQ(LilyScoreWriter::fillTemplate("t=$TITLE\n$SMALL x $INSTNAME$INSTRUMENT $UNKNOWN $", values),
              "t=\"$SMALL $TITLE\"\n% x iI $UNKNOWN $");
    EXPECT_EQ(LilyScoreWriter::fillTemplate("", values), "");
}

TEST_F(StaffCodeTest, IdentifiersIncludesAndStaffGroups) {
    auto config = threeStaves();
    TempFolder folder;
    std::string error;
    ASSERT_TRUE(LilyScoreWriter().writeLilyBoday(*config, folder.path.string(), true, &error)) << error;
    const auto& s = config->lilyStaffArray();
    // The name is the kind plus one A per place in the list, because digits are not part of a
    // plain LilyPond variable name. The spelling compornent runs through variable, file name and
    // include line, so it changes in all of them or in none.
    EXPECT_EQ(s[0]->melodyIdentifier(), "melodyA");
    EXPECT_EQ(s[1]->melodyIdentifier(), "chordAA");
    EXPECT_EQ(s[2]->melodyIdentifier(), "compornentAAA");
    EXPECT_EQ(LilyStaffWriter::staffIncludeCode(*s[0]), "\\include \"melodyA.ly\"\n\\include \"dynamicsA.ly\"\n");
    EXPECT_EQ(LilyStaffWriter::staffIncludeCode(*s[1]), "\\include \"chordAA.ly\"\n");
    // $TRANSPOSE is still open here; scoreText fills it, so one staff text serves the scores in C,
    // Bb and Eb. The dynamics line has no \transpose since it carries no pitches.
    EXPECT_EQ(LilyStaffWriter::staffConfigCode(*s[0]),
              "\t\t\t\\new PianoStaff <<\n"
              "\t\t\t\t\\new Staff \\transpose $TRANSPOSE \\melodyA\n"
              "\t\t\t\t\\new Dynamics = \"dynamics\" \\dynamicsA\n"
              "\t\t\t>>\n");
    EXPECT_EQ(LilyStaffWriter::staffConfigCode(*s[1]),
              "\t\t\t\\new PianoStaff <<\n"
              "\t\t\t\t\\new ChordNames {\n"
              "\t\t\t\t\t\\set chordChanges = ##t\n"
              "\t\t\t\t\t\\transpose $TRANSPOSE \\chordAA\n"
              "\t\t\t\t}\n"
              "\t\t\t>>\n");
    EXPECT_EQ(LilyStaffWriter::staffConfigCode(*s[2]),
              "\t\t\t\\new PianoStaff <<\n\t\t\t\t\\new Staff \\transpose $TRANSPOSE \\compornentAAA\n\t\t\t>>\n");

    // The part files hold the texts; the instrument line is in the melody
    // and component parts, never in chord names.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder.path)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"chordAA.ly", "compornentAAA.ly", "dynamicsA.ly", "melodyA.ly"}));
    EXPECT_EQ(readFile(folder.path / "melodyA.ly"), s[0]->melodyString());
    // rfind with start 0 can only match at the very beginning, so a result of 0 means that the
    // text starts with this.
    EXPECT_EQ(s[0]->melodyString().rfind(std::string(LilyStaffWriter::kVersionLine) +
                                             "melodyA = {\n\t\\set Staff.instrumentName = \"Sax \\\"alto\\\"\"\n",
                                         0),
              0u);
    EXPECT_EQ(s[0]->melodyString().back(), '}');
    EXPECT_EQ(s[1]->melodyString().rfind(std::string(LilyStaffWriter::kVersionLine) + "chordAA = \\chordmode {\n\t%***", 0),
              0u);
    EXPECT_NE(s[2]->melodyString().find("compornentAAA = {\n\t\\set Staff.instrumentName = \"\"\n"), std::string::npos);
    EXPECT_NE(s[2]->melodyString().find("\t\\clef treble\n"), std::string::npos) << "no track: treble";
    EXPECT_EQ(s[0]->dynamicsString().rfind(std::string(LilyStaffWriter::kVersionLine) + "dynamicsA = {\n", 0), 0u);
}

TEST_F(StaffCodeTest, AGrandStaffSplitsIntoMelodyAndLeftHand) {
    melody->setStaffType(1, false);
    auto high = note(1, 0, 0, 3840, "E ", 5);
    auto low = note(1, 0, 0, 3840, "C ", 3);
    low->setInGclef(false);
    melody->removeContents(low);
    melody->addContents(low);
    LilyStaff staff(LilyStaff::kMelody, "piano");
    // Both hands read track 2, which is part 1, so the notes are divided by their clef flag: the E
    // goes to the treble text and the C to the bass text.
    staff.setMelodyTrack(2);
    staff.setLeftHandTrack(2);
    // writeLilyBoday would set these from the staff's place; generateBody is called directly here,
    // so they are set first. Only the letter is given, and the code reads melodyA and leftA.
    staff.setMelodyIdentifier("A");
    staff.setLeftHandIdentifier("A");
    staff.setDynamicsIdentifier("A");
    LilyStaffWriter writer;
    writer.generateBody(staff, {entryOf(0, 0)}, false);
    EXPECT_NE(staff.melodyString().find("\\clef treble\n"), std::string::npos);
    // Octave 4 is written with one mark, so E in octave 5 becomes e'' and C in octave 3 a plain c.
    // 3840 ticks are a whole note, written 1.
    EXPECT_NE(staff.melodyString().find(" < e'' >1 |"), std::string::npos) << staff.melodyString();
    EXPECT_EQ(staff.leftHandString().rfind(std::string(LilyStaffWriter::kVersionLine) + "leftA = {\n", 0), 0u);
    EXPECT_NE(staff.leftHandString().find("\\clef bass\n"), std::string::npos);
    EXPECT_NE(staff.leftHandString().find(" < c >1 |"), std::string::npos) << staff.leftHandString();
    EXPECT_EQ(staff.dynamicsString(), "");
    EXPECT_EQ(LilyStaffWriter::staffIncludeCode(staff), "\\include \"melodyA.ly\"\n\\include \"leftA.ly\"\n");
    EXPECT_NE(LilyStaffWriter::staffConfigCode(staff).find("\\new Staff \\transpose $TRANSPOSE \\leftA\n"),
              std::string::npos);
}

TEST_F(StaffCodeTest, ScoresByTransposition) {
    auto config = threeStaves();
    TempFolder folder;
    // This run gives the staves their identifiers, which the score texts below refer to, so it has
    // to come first. It accepts a null error pointer.
    ASSERT_TRUE(LilyScoreWriter().writeLilyBoday(*config, folder.path.string(), false, nullptr));
    LilyScoreWriter::ScoreValues v;
    v.title = "Tune";
    v.subTitle = "Lead sheet";
    const std::string tmpl = "$TRANSPOSE|$INSTRUMENT|$SMALL|$INSTNAME|$LANDSCAPE|$PAPERSIZE\n$STAFFGROUP";
    struct Case {
        const char* transposition;
        int octBb, octEb;
        const char *pitches, *instrument;
    };
    // An octave setting of 0 gives c' and 1 gives c. Each Bb and Eb row sets the other
    // instrument's value the opposite way, so reading the wrong one would fail. From bes, c' lies
    // a tone above and c a minor seventh below, which is how far the music moves.
    for (const auto& k : std::initializer_list<Case>{{"C", 1, 1, "c c", "\"Lead sheet in C\""},
                                                     {"Bb", 0, 1, "bes c'", "\"Lead sheet in Bb\""},
                                                     {"Bb", 1, 0, "bes c", "\"Lead sheet in Bb\""},
                                                     {"Eb", 1, 0, "ees c'", "\"Lead sheet in Eb\""},
                                                     {"Eb", 0, 1, "ees c", "\"Lead sheet in Eb\""}}) {
        v.octBb = k.octBb;
        v.octEb = k.octEb;
        auto text = LilyScoreWriter::scoreText(k.transposition, *config, v, tmpl);
        ASSERT_TRUE(text);
        const std::string head = text->substr(0, text->find('\n'));
        // $SMALL is % while small print is off, but $INSTNAME is % while names are wanted. In
        // LilyPond a % turns the rest of its line into a comment, so these two switch template
        // lines off.
        EXPECT_EQ(head, std::string(k.pitches) + "|" + k.instrument + "|%|||\"a4\"") << k.transposition;
        EXPECT_NE(text->find(std::string("\\transpose ") + k.pitches + " \\melodyA\n"), std::string::npos);
        EXPECT_NE(text->find(std::string("\\transpose ") + k.pitches + " \\chordAA\n"), std::string::npos);
        // Filling does not look inside inserted values, so the staff code must have its own
        // $TRANSPOSE filled before it goes in for $STAFFGROUP.
        EXPECT_EQ(text->find("$TRANSPOSE"), std::string::npos);
    }
    v.isSmallPrint = true;
    v.needsInstName = true;
    v.isLandscape = true;
    v.papersize = "letter";
    auto text = LilyScoreWriter::scoreText("C", *config, v, tmpl);
    EXPECT_EQ(text->substr(0, text->find('\n')), "c c|\"Lead sheet in C\"||%|'landscape|\"letter\"");
    EXPECT_FALSE(LilyScoreWriter::scoreText("F", *config, v, tmpl));

    // The real template: the scores land in the folder.
    auto real = LilyScoreWriter::loadTemplate(VERDANTO_LILY_TEMPLATE);
    ASSERT_TRUE(real);
    std::string error;
    for (const char* t : {"C", "Bb", "Eb"})
        ASSERT_TRUE(LilyScoreWriter().writeLilyMainTranspose(t, *config, v, *real, folder.path.string(), &error));
    const std::string score = readFile(folder.path / "score_Eb.ly");
    EXPECT_NE(score.find("\\include \"melodyA.ly\"\n\\include \"dynamicsA.ly\"\n\\include \"chordAA.ly\"\n"),
              std::string::npos);
    EXPECT_NE(score.find("title = \"Tune\""), std::string::npos);
    // None of the values used here holds a $, so one left over would be a template placeholder
    // that got no value.
    EXPECT_EQ(score.find('$'), std::string::npos) << score;
    EXPECT_FALSE(LilyScoreWriter().writeLilyMainTranspose("G", *config, v, *real, folder.path.string(), &error));
    EXPECT_NE(error.find("G"), std::string::npos);
}

TEST_F(StaffCodeTest, MissingTitlesReadAsThePanelShowsThem) {
    KxLilyConfig c;
    c.setConfigName(std::string("Lead"));
    // An unset title takes the song name passed in and an unset subtitle the configuration's name;
    // an unset composer stays empty.
    auto v = LilyScoreWriter::valuesFor(c, "My Song");
    EXPECT_EQ(v.title, "My Song");
    EXPECT_EQ(v.subTitle, "Lead");
    EXPECT_EQ(v.composer, "");
    c.setTitle(std::string("T"));
    c.setSubTitle(std::string("S"));
    c.setComposer(std::string("K"));
    v = LilyScoreWriter::valuesFor(c, "My Song");
    EXPECT_EQ(v.title + v.subTitle + v.composer, "TSK");
}

TEST_F(StaffCodeTest, AFileThatCannotBeWrittenIsReportedAndNothingIsLeftAside) {
    auto config = threeStaves();
    TempFolder folder;
    std::string error;
    EXPECT_FALSE(LilyScoreWriter().writeLilyBoday(*config, (folder.path / "missing").string(), false, &error));
    EXPECT_NE(error.find("melodyA.ly"), std::string::npos) << error;

    // A folder standing where a part file goes: the others are written, the
    // failure is reported and no temporary file is left.
    fs::create_directory(folder.path / "chordAA.ly");
    error.clear();
    EXPECT_FALSE(LilyScoreWriter().writeLilyBoday(*config, folder.path.string(), false, &error));
    EXPECT_NE(error.find("chordAA.ly"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_regular_file(folder.path / "melodyA.ly"));
    // This staff comes after the failing one, so a failure does not stop the files that follow it.
    EXPECT_TRUE(fs::is_regular_file(folder.path / "compornentAAA.ly"));
    // Leftover temporary files are recognised by a leading dot, so the check works only while
    // their names start with one.
    for (const auto& e : fs::directory_iterator(folder.path))
        EXPECT_NE(e.path().filename().string()[0], '.') << e.path();

    // Rewriting replaces the old file whole.
    ASSERT_TRUE(LilyScoreWriter::writeFileAtomically((folder.path / "x.ly").string(), "long old text", &error));
    // The second text is shorter on purpose: written over the first without truncating, it would
    // leave "newg old text".
    ASSERT_TRUE(LilyScoreWriter::writeFileAtomically((folder.path / "x.ly").string(), "new", &error));
    EXPECT_EQ(readFile(folder.path / "x.ly"), "new");
}

}  // namespace
