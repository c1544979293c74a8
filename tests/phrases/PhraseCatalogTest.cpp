// The phrase catalog as the palette lists it: names split into group,
// variation and comment, the catalog order, the filters, the rehearsal
// slots, damaged files left out, and the phrase drag's payload and the
// checks its receiving side makes.

#include <sys/stat.h>

#include "PhraseLibraryFixture.h"
#include "model/KxPhraseDrag.h"
#include "phrases/KxPhraseIndex.h"
#include "phrases/KxPhrasePaletteModel.h"
#include "platform/UserDefaults.h"

using namespace phrasetest;

namespace {

// Builds an index entry in memory. The path is only text here and no file has to exist, so the
// filter and slot tests can run without a library folder. The defaults are a plain 4/4 Jazz phrase
// at tempo 120 without a rehearsal key; each test spells out the values it depends on.
std::shared_ptr<KxPhraseIndex> entry(const std::string& path, int type = 2, int tempo = 120,
                                     const std::string& style = "Jazz", int numerator = 4,
                                     std::optional<std::string> rehearsal = std::nullopt) {
    auto e = std::make_shared<KxPhraseIndex>();
    e->setPath(path);
    e->setInstrumentType(type);
    e->setTempo(tempo);
    e->setPhraseStyle(style);
    e->setNumeratorOfTimeSig(numerator);
    e->setRehearsaltrackName(std::move(rehearsal));
    return e;
}

using Sig = KxPhrasePaletteModel::TimeSignature;

}  // namespace

// The parts come from the file name alone: the folder and the extension drop out, and the rest is
// split at each hyphen. A name without a hyphen serves as group and variation both, while a
// trailing hyphen gives an empty variation and does not fall back to the group. A missing comment
// is nullopt, not an empty string.
TEST(PhraseIndexNames, FileNamesSplitIntoGroupVariationAndComment) {
    struct Case {
        const char* path;
        const char* group;
        const char* variation;
        std::optional<std::string> comment;
    };
    const Case cases[] = {
        {"/lib/G-V.vrdz2", "G", "V", std::nullopt},
        {"/lib/G.vrdz2", "G", "G", std::nullopt},
        {"/lib/Rock/G-V-C.vrdz4", "G", "V", "C"},
        {"/lib/a-b-c-d.vrdz1", "a", "b", "c"},  // parts past the third are not shown
        {"/lib/-V.vrdz1", "", "V", std::nullopt},
        {"/lib/G-.vrdz1", "G", "", std::nullopt},
        {"/lib/G--C.vrdz1", "G", "", "C"},
        {"/lib/Bossa Nova-slow 2.vrdz3", "Bossa Nova", "slow 2", std::nullopt},
    };
    // The path is added to each message, since a bare mismatch would not tell which row of the
    // table failed.
    for (const auto& c : cases) {
        auto e = entry(c.path);
        EXPECT_EQ(e->groupName(), c.group) << c.path;
        EXPECT_EQ(e->variationName(), c.variation) << c.path;
        EXPECT_EQ(e->instComment(), c.comment) << c.path;
    }
}

// The style outranks the name, so Jazz/z comes before Rock/a, and the type only decides between
// equal names, as with the two files named b. The names have to be compared without their
// extension: over whole file names a-x.vrdz5 would come before a.vrdz4, because a hyphen sorts
// below a dot.
TEST(PhraseIndexNames, CatalogOrderIsStyleThenNameThenType) {
    std::vector<std::shared_ptr<KxPhraseIndex>> list{
        entry("/l/b.vrdz4", 4, 120, "Rock"), entry("/l/a.vrdz4", 4, 120, "Rock"), entry("/l/b.vrdz1", 1, 120, "Rock"),
        entry("/l/z.vrdz2", 2, 120, "Jazz"), entry("/l/a-x.vrdz5", 5, 120, "Rock")};
    // A negative result from compare means "before". Equal entries must give false here, as the
    // sort requires a strict ordering.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a->compare(*b) < 0; });
    std::vector<std::string> order;
    for (const auto& e : list) order.push_back(e->phraseStyle() + "/" + fs::path(e->path()).filename().string());
    EXPECT_EQ(order, (std::vector<std::string>{"Jazz/z.vrdz2", "Rock/a.vrdz4", "Rock/a-x.vrdz5", "Rock/b.vrdz1",
                                               "Rock/b.vrdz4"}));
}

// Tag 1 takes tempos above 160, tag 2 takes 91 to 160 and tag 3 takes 90 and below, so a tempo on
// a boundary falls into one of these classes and never into two. Tag 0 does not filter, and an
// unknown tag such as 7 lets the phrase through as well.
TEST(PhrasePaletteFilters, TempoClassesMeetAtTheirBoundaries) {
    struct Case {
        int tag, tempo;
        bool admitted;
    };
    const Case cases[] = {{1, 160, false}, {1, 161, true},  {2, 90, false}, {2, 91, true},   {2, 160, true},
                          {2, 161, false}, {3, 90, true},   {3, 91, false}, {0, 1, true},    {0, 400, true},
                          {7, 95, true}};
    for (const auto& c : cases)
        EXPECT_EQ(KxPhrasePaletteModel::tempoClassAdmits(c.tag, c.tempo), c.admitted) << c.tag << " " << c.tempo;
}

TEST(PhrasePaletteFilters, StyleTempoAndTimeSignatureChooseTheEntries) {
    // The tempos 90, 91, 160 and 161 sit on the edges of the tempo classes, and Waltz-A is the one
    // entry in 3/4. Each filter below therefore has something to drop and something to keep.
    const std::vector<std::shared_ptr<KxPhraseIndex>> catalog{
        entry("/l/Walk-A.vrdz4", 4, 120, "Jazz"),      entry("/l/Walk-B.vrdz4", 4, 91, "Jazz"),
        entry("/l/Comp-A.vrdz2", 2, 90, "Jazz"),       entry("/l/Walk-A-soft.vrdz2", 2, 160, "Jazz"),
        entry("/l/Waltz-A.vrdz2", 2, 120, "Jazz", 3),  entry("/l/Beat-A.vrdz1", 1, 161, "Rock")};
    // "All" leads the list as the choice that filters nothing, and a style shared by several
    // entries appears once.
    EXPECT_EQ(KxPhrasePaletteModel::stylesOf(catalog), (std::vector<std::string>{"All", "Jazz", "Rock"}));

    KxPhrasePaletteModel lists;
    // Reads the model anew at each call, so it shows the result of the latest updateCatalog.
    auto names = [&] {
        std::vector<std::string> out;
        for (const auto& e : lists.phraseCatalog()) out.push_back(e->phraseName());
        return out;
    };
    // The arguments after the catalog are the style, the tempo tag and the sentence's time
    // signature. An entry has to pass all three, and the survivors keep the order they had in the
    // catalog.
    lists.updateCatalog(catalog, "All", 0, Sig{4, 4});
    EXPECT_EQ(names(), (std::vector<std::string>{"Walk-A", "Walk-B", "Comp-A", "Walk-A-soft", "Beat-A"}))
        << "a 3/4 phrase is not offered for a 4/4 sentence";
    // Groups are listed once each, in the order they first appear and not alphabetically: three
    // Walk entries give one "Walk", and "Comp" stays ahead of "Beat".
    EXPECT_EQ(lists.phraseList(), (std::vector<std::string>{"Walk", "Comp", "Beat"}));
    // Comp-A drops out at tempo 90, one below the medium class, while Walk-B at 91 and Walk-A-soft
    // at 160 stay. Beat-A fails on style and Waltz-A on its time signature.
    lists.updateCatalog(catalog, "Jazz", KxPhrasePaletteModel::kTempoMedium, Sig{4, 4});
    EXPECT_EQ(names(), (std::vector<std::string>{"Walk-A", "Walk-B", "Walk-A-soft"}));
    lists.updateCatalog(catalog, "All", 0, Sig{3, 4});
    EXPECT_EQ(names(), (std::vector<std::string>{"Waltz-A"}));
    lists.updateCatalog(catalog, "All", 0, std::nullopt);
    EXPECT_TRUE(names().empty()) << "without a sentence nothing passes";

    // Group, then variation, then the entries of both.
    lists.updateCatalog(catalog, "All", 0, Sig{4, 4});
    // Works on the filtered catalog, so the 4/4 lists have to be restored first. Walk-A and
    // Walk-A-soft share variation A, which is listed once.
    lists.updateVariation(std::string("Walk"));
    EXPECT_EQ(lists.variationList(), (std::vector<std::string>{"A", "B"}));
    // The entries are matched by group and variation but not by comment, so the plain Walk-A and
    // the one marked "soft" both appear, in catalog order.
    lists.updateInstrument(std::string("Walk"), std::string("A"));
    ASSERT_EQ(lists.instrumentList().size(), 2u);
    EXPECT_EQ(lists.instrumentList()[1]->instComment(), "soft");
    // With a group but no variation chosen the list is emptied; it does not fall back to every
    // entry of the group.
    lists.updateInstrument(std::string("Walk"), std::nullopt);
    EXPECT_TRUE(lists.instrumentList().empty());
}

// The play mark lives on the entry, which the caller and the model share through the pointer.
// Filtering again therefore has to clear the mark itself as well as the slot, even when the filter
// values are unchanged and the entry still passes.
TEST(PhrasePaletteFilters, RefilteringUnmarksAndEmptiesTheSlots) {
    const std::vector<std::shared_ptr<KxPhraseIndex>> catalog{entry("/l/A.vrdz4", 4)};
    KxPhrasePaletteModel lists;
    lists.updateCatalog(catalog, "All", 0, Sig{4, 4});
    // The mark alone fills no slot. The entry is placed by the updateRehearsal that follows.
    catalog[0]->setPlay(true);
    lists.updateRehearsal();
    ASSERT_TRUE(lists.hasRehearsal());
    lists.updateCatalog(catalog, "All", 0, Sig{4, 4});
    EXPECT_FALSE(catalog[0]->isPlay());
    EXPECT_FALSE(lists.hasRehearsal());
}

// The slots are checked by index: 0 for the rhythm key, 3 for the bass key. The steps below build
// on each other, because a placed entry keeps its mark and is placed again at the next
// updateRehearsal.
TEST(PhrasePaletteSlots, EachMarkGoesToTheSlotOfItsRehearsalKey) {
    auto rhythm = entry("/l/R.vrdz1", 1, 100, "Jazz", 4, "RyhthmPlayBackTrack");
    auto bass1 = entry("/l/B1.vrdz4", 4, 120, "Jazz", 4, "BassPlayBackTrack");
    auto bass2 = entry("/l/B2.vrdz4", 4, 110, "Jazz", 4, "BassPlayBackTrack");
    auto odd = entry("/l/O.vrdz5", 5, 90, "Jazz", 4, "SomeOtherKey");
    auto keyless = entry("/l/K.vrdz3", 3, 95);
    KxPhrasePaletteModel lists;
    lists.updateCatalog({rhythm, bass1, bass2, odd, keyless}, "All", 0, Sig{4, 4});

    // Both marks are set before one update, so the order in the catalog decides: bass2 comes after
    // bass1 and wins. The loser's mark is taken away, so that no entry stays marked without a
    // slot.
    bass1->setPlay(true);
    bass2->setPlay(true);
    lists.updateRehearsal();
    EXPECT_FALSE(bass1->isPlay()) << "of two for one slot the later keeps it";
    EXPECT_EQ(lists.rehearsalList()[3], bass2);

    rhythm->setPlay(true);
    lists.updateRehearsal();
    EXPECT_EQ(lists.rehearsalList()[0], rhythm);
    EXPECT_EQ(lists.rehearsalList()[3], bass2);
    // Only entries in a slot count: rhythm has 100 and bass2 has 110. The 120 of bass1 no longer
    // matters, since it lost its slot.
    EXPECT_EQ(lists.highestRehearsalTempo(), 110);

    // An unknown key follows the entry placed before it; a file without a
    // key takes its instrument type's slot.
    odd->setPlay(true);
    keyless->setPlay(true);
    lists.updateRehearsal();
    EXPECT_EQ(lists.rehearsalList()[3], odd);
    EXPECT_FALSE(bass2->isPlay());
    EXPECT_EQ(lists.rehearsalList()[2], keyless);

    // Emptying a slot also unmarks its entry; a mark left behind would bring the entry back at the
    // next updateRehearsal.
    lists.deleteRehearsal(3);
    EXPECT_FALSE(odd->isPlay());
    EXPECT_EQ(lists.rehearsalList()[3], nullptr);
    lists.clearRehearsal();
    EXPECT_FALSE(lists.hasRehearsal());
    // With no slot filled the highest tempo is 0, which callers must not take for a playable
    // tempo.
    EXPECT_EQ(lists.highestRehearsalTempo(), 0);
}

// ---- The catalog built from the library folder ----

using PhraseCatalogFiles = PhraseLibraryFixture;

// One unreadable file must not spoil the catalog: the good phrases are listed, and each bad file
// is reported by name with a message.
TEST_F(PhraseCatalogFiles, DamagedAndForeignFilesAreLeftOutAndNamed) {
    writePhrase("Walk-A.vrdz4", {.style = "Jazz", .type = 4});
    writePhrase("Swing/Comp-B-soft.vrdz2", {.style = "Jazz", .type = 2});
    write("garbage.vrdz1", {1, 2, 3, 4, 5});
    // Half of a valid archive: it begins correctly and breaks off, unlike the garbage file, which
    // is wrong from its first byte.
    auto good = archivedPhrase({});
    good.resize(good.size() / 2);
    write("truncated.vrdz2", good);
    std::string error;
    // This archive is intact but its root is a string, so decoding succeeds and the file has to be
    // refused for not holding a phrase.
    write("string.vrdz3", vd::ArchiveWriter::archivedData(V("just a string"), &error));
    write("empty.vrdz5", {});
    const fs::path locked = writePhrase("locked.vrdz4", {});
    ::chmod(locked.c_str(), 0);
    // The permission bits do not stop every user, so the test tries the file itself and adjusts
    // both expectations below to the outcome.
    const bool canReadLocked = std::ifstream(locked).good();  // root reads anything

    KxPhrase::createPhraseCatalog();
    const auto catalog = KxPhrase::phraseCatalog();
    std::vector<std::string> names;
    for (const auto& e : catalog) names.push_back(e->phraseName());
    // Where the locked file can be read it is a valid phrase and is listed. Taking it out lets one
    // expected list serve both situations.
    if (canReadLocked) names.erase(std::remove(names.begin(), names.end(), "locked"), names.end());
    // Comp-B-soft lies in a subfolder, so the scan goes into folders. The two share a style and
    // are thus ordered by name.
    EXPECT_EQ(names, (std::vector<std::string>{"Comp-B-soft", "Walk-A"}));
    const auto skipped = KxPhrase::skippedPhraseFiles();
    const std::vector<std::string> bad{"garbage", "truncated", "string", "empty"};
    EXPECT_EQ(skipped.size(), bad.size() + (canReadLocked ? 0 : 1));
    for (const auto& name : bad) {
        // Looks only for the file name and a colon with a space after it, which leaves the wording
        // of the reason free to change.
        const bool named = std::any_of(skipped.begin(), skipped.end(), [&](const std::string& s) {
            return s.find(name + ".vrdz") != std::string::npos && s.find(": ") != std::string::npos;
        });
        EXPECT_TRUE(named) << name;
    }
}

// Goes through real files, where the slot test above used entries made in memory: the unknown key
// has to survive reading, must not count as damage, and still has to lead to a slot.
TEST_F(PhraseCatalogFiles, AFileWithAnUnknownRehearsalKeyIsListedAndFollowsThePhrasePlacedBeforeIt) {
    writePhrase("Walk-A.vrdz4", {.type = 4, .rehearsal = "BassPlayBackTrack"});
    const fs::path odd = writePhrase("Walk-B.vrdz5", {.type = 5, .rehearsal = "FluteOfTomorrow"});
    KxPhrase::createPhraseCatalog();
    const auto catalog = KxPhrase::phraseCatalog();
    EXPECT_TRUE(KxPhrase::skippedPhraseFiles().empty());
    ASSERT_EQ(catalog.size(), 2u);
    // The checks below address the entries by index, so the order is asserted first: Walk-A at 0
    // and Walk-B at 1.
    ASSERT_EQ(catalog[1]->path(), odd.string());
    EXPECT_EQ(catalog[1]->rehearsaltrackName(), std::optional<std::string>("FluteOfTomorrow"));

    KxPhrasePaletteModel lists;
    lists.updateCatalog(catalog, "All", 0, Sig{4, 4});
    // The bass phrase must be in its slot first, as the unknown key of the other one takes its
    // place from the entry placed before it.
    catalog[0]->setPlay(true);
    lists.updateRehearsal();
    EXPECT_EQ(lists.rehearsalList()[3], catalog[0]);
    catalog[1]->setPlay(true);
    lists.updateRehearsal();
    EXPECT_EQ(lists.rehearsalList()[3], catalog[1]) << "the bass's slot";
    EXPECT_FALSE(catalog[0]->isPlay());

    // It auditions on its instrument type's part: a file never chooses which
    // setting is read.
    vd::UserDefaults::standard().setInteger("HornPlayBackTrack", 7);
    vd::UserDefaults::standard().setInteger("FluteOfTomorrow", 2);
    KxTrack track;
    // getPhrase returns a more general pointer, and auditionPart belongs to KxPhrase, hence the
    // cast. It gives null for another type, which the assertion catches before the pointer is
    // used.
    auto phrase = std::dynamic_pointer_cast<KxPhrase>(track.getPhrase(odd.string()));
    ASSERT_TRUE(phrase);
    EXPECT_EQ(phrase->auditionPart(), 7);
    // The standard defaults are shared across the process, so the values are removed again to keep
    // them from later tests.
    vd::UserDefaults::standard().removeObjectForKey("HornPlayBackTrack");
    vd::UserDefaults::standard().removeObjectForKey("FluteOfTomorrow");
}

// ---- The drag ----

namespace {

// The types and bytes of a drag, as another program may put them.
using Drag = std::vector<std::pair<std::string, vd::Pasteboard::Bytes>>;

// Carries a path and no origin mark, as a drag from elsewhere would.
Drag foreignDrag(const std::string& path) {
    return {{KxPhraseDrag::kDragType, vd::ArchiveWriter::archivedData(V(path))}};
}

// Sets one entry for each pair; an empty drag gives a pasteboard without any types.
std::unique_ptr<vd::MemoryPasteboard> pasteboardOf(const Drag& drag) {
    auto pb = std::make_unique<vd::MemoryPasteboard>();
    for (const auto& [type, bytes] : drag) pb->setData(type, bytes);
    return pb;
}

}  // namespace

using PhraseDragTest = PhraseLibraryFixture;

// Follows the whole way of a drag: writePath puts the payload and the mark on the pasteboard,
// acceptedPath checks the path, and readPhrase loads the file.
TEST_F(PhraseDragTest, OurDragCarriesTheCanonicalPathAndOurMark) {
    const fs::path file = writePhrase("Rock/Beat-A.vrdz1", {.type = 1});
    vd::MemoryPasteboard pb;
    // Written through a link and a "..": the payload names the file itself.
    fs::create_symlink(library / "Rock", library / "link");
    // The link leads to Rock, and ".." from there leads back to the library, so this long way
    // round names the same file. The payload must hold the resolved form, which is what the
    // comparison with fs::canonical checks.
    ASSERT_TRUE(KxPhraseDrag::writePath((library / "link" / ".." / "Rock" / "Beat-A.vrdz1").string(), pb));
    const auto payload = pb.dataForType(KxPhraseDrag::kDragType);
    ASSERT_TRUE(payload);
    auto decoded = vd::ArchiveReader::unarchive(*payload);
    ASSERT_TRUE(decoded.ok()) << decoded.error;
    ASSERT_TRUE(decoded.root.string());
    EXPECT_EQ(*decoded.root.string(), fs::canonical(file).string());
    EXPECT_TRUE(KxPhraseDrag::isFromThisProcess(pb));
    EXPECT_EQ(KxPhraseDrag::acceptedPath(pb), fs::canonical(file).string());
    auto phrase = KxPhraseDrag::readPhrase(pb);
    ASSERT_TRUE(phrase);
    EXPECT_EQ(phrase->instrumentType(), 1);

    // Nothing is written for a file outside the library.
    const fs::path outside = _home / "elsewhere.vrdz1";
    std::ofstream(outside) << "x";
    vd::MemoryPasteboard none;
    std::string error;
    EXPECT_FALSE(KxPhraseDrag::writePath(outside.string(), none, &error));
    EXPECT_TRUE(none.types().empty());
    EXPECT_FALSE(error.empty());
}

// The receiving side judges a drag by where its path really leads, after links and ".." are
// resolved, and not by how the path is written.
TEST_F(PhraseDragTest, AForeignDragIsTakenOnlyForAFileInsideTheLibrary) {
    const fs::path inside = writePhrase("Walk-A.vrdz4", {.type = 4});
    const auto data = archivedPhrase({.type = 4});
    const fs::path outside = _home / "Walk-X.vrdz4";
    // A complete phrase with a fitting extension is written outside the library, so its location
    // is the only ground for refusing it.
    std::ofstream(outside, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    // Two ways out that still begin with the library's path: a link to the file itself and a link
    // to the folder above. Comparing path prefixes without resolving them would accept both.
    fs::create_symlink(outside, library / "escape.vrdz4");
    fs::create_symlink(_home, library / "up");

    auto taken = pasteboardOf(foreignDrag(inside.string()));
    // A drag without our mark is still accepted when its file lies in the library; the mark tells
    // where a drag came from and is no condition for reading it.
    EXPECT_FALSE(KxPhraseDrag::isFromThisProcess(*taken));
    EXPECT_TRUE(KxPhraseDrag::readPhrase(*taken));

    // The outside path again, now with bytes under the origin type that are not this process's
    // mark.
    auto forged = foreignDrag(outside.string());
    forged.push_back({KxPhraseDrag::kOriginType, {1, 2, 3}});
    const std::vector<std::pair<std::string, Drag>> refused{
        {"outside", foreignDrag(outside.string())},
        {"link escaping the library", foreignDrag((library / "escape.vrdz4").string())},
        {"folder link escaping", foreignDrag((library / "up" / "Walk-X.vrdz4").string())},
        {"dot-dot", foreignDrag((library / ".." / ".." / "Walk-X.vrdz4").string())},
        {"missing", foreignDrag((library / "gone.vrdz4").string())},
        {"the folder itself", foreignDrag(library.string())},
        {"empty path", foreignDrag("")},
        {"garbage payload", {{KxPhraseDrag::kDragType, {0xde, 0xad, 0xbe, 0xef}}}},
        {"not a string", {{KxPhraseDrag::kDragType, vd::ArchiveWriter::archivedData(V::integer(7))}}},
        {"no payload", {}},
        {"forged mark", forged},  // a mark that is not ours opens nothing
    };
    // Both entry points are tried for each case, since a caller may use readPhrase without asking
    // acceptedPath first. A refusal has to come with a message.
    for (const auto& [why, drag] : refused) {
        auto pb = pasteboardOf(drag);
        std::string error;
        EXPECT_FALSE(KxPhraseDrag::acceptedPath(*pb, &error)) << why;
        EXPECT_FALSE(error.empty()) << why;
        EXPECT_FALSE(KxPhraseDrag::readPhrase(*pb)) << why;
    }

    // A damaged file inside the library is refused when read.
    const fs::path damaged = write("bad.vrdz4", {9, 9, 9});
    auto bad = pasteboardOf(foreignDrag(damaged.string()));
    EXPECT_TRUE(KxPhraseDrag::acceptedPath(*bad));
    std::string error;
    EXPECT_FALSE(KxPhraseDrag::readPhrase(*bad, &error));
    EXPECT_FALSE(error.empty());
}
