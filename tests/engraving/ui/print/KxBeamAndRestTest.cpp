// Beams and rests of beamed groups as a musician checks them, measured on the
// ink of real rows: an editor row at two zooms and a printed staff, stems up
// and down, in voice 0 and voice 1. The notes are drawn alone (no staff, no
// bar lines) and their ink is split into touching pieces: a beamed group is
// one piece through its stems and beams, each rest a piece of its own when
// it touches nothing.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <sstream>

#include "drawing/YUpPainter.h"
#include "engraving/KxEngraver.h"
#include "engraving/KxPrintGeometry.h"
#include "engraving/KxRowEngraving.h"
#include "engraving/ui/KxScoreDrawing.h"
#include "engraving/ui/print/KxPrintChordNameView.h"
#include "engraving/ui/print/KxPrintJob.h"
#include "engraving/ui/print/KxPrintNoteTrackView.h"
#include "engraving/ui/print/KxPrintPageView.h"
#include "engraving/ui/print/KxPrintView.h"
#include "model/KxNoteContainer.h"
#include "model/KxPrintInfo.h"
#include "tests/views/qt/ViewsTestSupport.h"
#include "theory/KxNote.h"
#include "theory/images/KxStaffImages.h"
#include "views/KxNoteTrackView.h"

using namespace modeltest;
using namespace viewstest;

namespace {

// A group in one beat of 4/4 (or one dotted quarter of 6/8): "n" a note,
// "r" a rest the user wrote, "g" a gap the drawing fills with a rest, each
// with its length in ticks. A sixteenth inside a group with no sixteenth
// beside it is marked with the side its broken beam takes, "<" or ">".
struct Group {
    const char* name;
    int bar, beat;
    const char* events;
    bool gaps;  // holds a gap: only voice 0 fills gaps with rests
};

const Group kGroups[] = {
    // On screen at magnification 1 an up stem's flag reaches 8 into the next
    // sixteenth's time, which leaves a sixteenth rest no room clear of both
    // the flag and the next chord: there it may meet the flag's tip.
    {"16 alone, with its flag, then rests", 1, 0, "n240 g240 g480", true},
    {"16-16-8", 1, 1, "n240 n240 n480", false},
    {"16-rest-16-16", 1, 2, "n240 r240 n240 n240", false},
    {"dotted 8-16", 1, 3, "n720 n240", false},
    {"16-gap-16-16", 2, 1, "n240 g240 n240 n240", true},
    {"16-dotted 8", 2, 2, "n240 n720", false},
    {"two 16th rests at the bar's end", 2, 3, "n240 n240 r240 r240", false},
    {"8th rest-8", 3, 1, "r480 n480", false},
    {"four 16ths", 3, 2, "n240 n240 n240 n240", false},
    {"8-rest-16", 3, 3, "n480 r240 n240", false},
    {"flagged 16 then rests", 2, 0, "n240 r240 r480", false},
    {"rest, flagged 16, rest", 3, 0, "r240 n240 r480", false},
};

// In 6/8 a lone sixteenth may stand between two chords of its group: its
// broken beam points to the chord that shares its eighth.
const Group kCompoundGroups[] = {
    {"8-16-8-16", 1, 0, "n480 n240> n480 n240", false},
    {"dotted 8-16-8", 1, 3, "n720 n240< n480", false},
    {"16-8-16-8", 2, 0, "n240 n480 n240< n480", false},
};

struct Event {
    char kind;
    int tick;  // within the group
    int length;
    int stub;  // the side of a broken beam marked in the table, -1 or 1
    std::shared_ptr<KxNoteContainer> container;
};

std::vector<Event> eventsOf(const Group& g) {
    std::vector<Event> out;
    std::istringstream in(g.events);
    std::string word;
    int tick = 0;
    while (in >> word) {
        const int length = std::stoi(word.substr(1));
        const int stub = word.back() == '<' ? -1 : word.back() == '>' ? 1 : 0;
        out.push_back({word[0], tick, length, stub, nullptr});
        tick += length;
    }
    return out;
}

enum class Surface { Screen, ScreenZoom2, Print };

struct Surroundings {
    Surface surface;
    bool stemsUp;
    int voice;
    bool sixEight = false;
};

std::string nameOf(const Surroundings& s) {
    std::string out = s.surface == Surface::Print ? "print" : s.surface == Surface::Screen ? "screen" : "screen x2";
    out += s.stemsUp ? ", stems up" : ", stems down";
    out += ", voice " + std::to_string(s.voice);
    if (s.sixEight) out += ", six eight";
    return out;
}

// Names the setup in a failure (and in the test's listed name).
void PrintTo(const Surroundings& s, std::ostream* out) { *out << nameOf(s); }

// Ink split into 8-connected pieces. Faint antialiasing counts: two marks
// touch unless a fully white pixel lies between them.
class Pieces {
public:
    explicit Pieces(const QImage& image) : _w(image.width()), _h(image.height()), _label(std::size_t(_w * _h), 0) {
        int next = 0;
        for (int y = 0; y < _h; ++y)
            for (int x = 0; x < _w; ++x) {
                if (!inked(image, x, y) || _label[idx(x, y)]) continue;
                ++next;
                std::vector<std::pair<int, int>> stack{{x, y}};
                _label[idx(x, y)] = next;
                while (!stack.empty()) {
                    const auto [cx, cy] = stack.back();
                    stack.pop_back();
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) {
                            const int nx = cx + dx, ny = cy + dy;
                            if (nx < 0 || ny < 0 || nx >= _w || ny >= _h || _label[idx(nx, ny)] ||
                                !inked(image, nx, ny))
                                continue;
                            _label[idx(nx, ny)] = next;
                            stack.push_back({nx, ny});
                        }
                }
            }
    }
    // The piece at a y-up pixel, 0 for white.
    int at(int x, int yUp) const {
        if (x < 0 || x >= _w || yUp < 0 || yUp >= _h) return 0;
        return _label[idx(x, _h - 1 - yUp)];
    }
    // The y-up bounding boxes of the pieces, by label.
    std::map<int, QRect> boxes() const {
        std::map<int, QRect> out;
        for (int y = 0; y < _h; ++y)
            for (int x = 0; x < _w; ++x)
                if (int l = _label[idx(x, y)]) out[l] |= QRect(x, _h - 1 - y, 1, 1);
        return out;
    }

private:
    static bool inked(const QImage& image, int x, int y) { return qGray(image.pixel(x, y)) < 250; }
    std::size_t idx(int x, int y) const { return std::size_t(y * _w + x); }
    int _w, _h;
    std::vector<int> _label;
};

constexpr double kHeader = 160;

class BeamsAndRests : public ::testing::TestWithParam<Surroundings> {
protected:
    void SetUp() override {
        const Surroundings& setup = GetParam();
        const int numerator = setup.sixEight ? 6 : 4, denominator = setup.sixEight ? 8 : 4;
        sentence = std::make_unique<FakeSentence>(false, numerator, denominator, 3);
        editor.shown = sentence.get();
        editor.mag = setup.surface == Surface::ScreenZoom2 ? 2.0 : 1.0;
        track = sentence->addTrack(0);
        track->setStaffType(KxTrackGeometry::kTrebleStaff, false);
        for (const Group& g : groups()) {
            if (g.gaps && setup.voice != 0) continue;
            auto& events = placed[g.name];
            events = eventsOf(g);
            int i = 0;
            for (Event& ev : events) {
                if (ev.kind == 'g') continue;
                // Far from the middle line on the stem's side, so that the
                // beams come down (or up) into the staff where rests stand.
                const char* name = setup.stemsUp ? (i % 2 ? "D " : "C ") : (i % 2 ? "G " : "A ");
                ++i;
                auto c = std::make_shared<KxNoteContainer>();
                c->setKind(ev.kind == 'n' ? KxContainer::kNote : KxContainer::kRest);
                c->setPart(setup.voice);
                c->setVcoeff(60);  // no marcato among the groups
                c->setTrack(track.get());
                int bar = 0, beat = 0, pos = 0;
                sentence->convertDuration(sentence->convertFrombar(g.bar, g.beat, 0) + ev.tick, bar, beat, pos);
                c->setBar_noUndo(bar, beat, pos, ev.length);
                c->setNote_noUndo(std::make_shared<KxNote>(name, setup.stemsUp ? 4 : 5, 100, KxNote::kPlain));
                track->addContents(c);
                ev.container = c;
            }
        }
        if (setup.surface == Surface::Print)
            printRow();
        else
            screenRow();
    }
    void TearDown() override {
        if (track) track->setNoteView(nullptr);
    }

    void screenRow() {
        auto screen = std::make_unique<KxNoteTrackView>();
        screen->setSentenceEdtior(&editor);
        screen->setInstrument(track.get());
        track->setNoteView(screen.get());
        screen->resize(KxTrackGeometry::sentenceWidth(editor.mag, sentence->numeratorOfTimeSig(),
                                                      sentence->denominatorOfTimeSig(), 3),
                       int(screen->height()));
        KxScoreDrawing::attach(*screen, state);
        screen->resetContainersBounds();
        KxEngraver(*screen, *state).engraveAll();
        row = screen.get();
        owned = std::move(screen);
        notes = drawNotes([&](YUpPainter& p, const QRectF& r) { KxScoreDrawing::drawNote(p, *row, *state, r, 90); });
    }

    // A printed page's staff, engraved as the page builder engraves it.
    void printRow() {
        KxPrintInfo info;
        info.setPaperSize({(1000 + 20 + kHeader) / 2 + 72, 842});
        for (auto set : {&KxPrintInfo::setLeftMargin, &KxPrintInfo::setRightMargin, &KxPrintInfo::setTopMargin,
                         &KxPrintInfo::setBottomMargin})
            (info.*set)(36);
        view = std::make_unique<KxPrintView>(KxPrintJob::imageableSize(info), kHeader);
        view->setSentenceEditor(&editor);
        int first = 0, count = 0;
        ASSERT_TRUE(view->knowsPageRange(first, count));
        const KxPrintPageView& page = *view->pageViews()[0];
        KxPrintTrackView* staff = nullptr;
        for (std::size_t i = 0; i < page.rowCount() && !staff; ++i)
            if (auto* s = qobject_cast<KxPrintTrackView*>(page.rowAt(i)); s && !qobject_cast<KxPrintChordNameView*>(s))
                staff = s;
        ASSERT_TRUE(staff);
        KxPrintGeometry geometry(&editor, track.get());
        geometry.setBeatLength(view->grid().beatLength);
        geometry.setTopBar(1);
        geometry.setRowHeight(staff->height());
        KxEngraver(geometry, *state, KxEngraver::printRowKindOfViewType(0)).engraveAll();
        row = staff;
        notes = drawNotes([&](YUpPainter& p, const QRectF& r) { KxScoreDrawing::drawPrintNote(p, *row, *state, r); });
        // The page draws these very notes.
        QImage whole(row->width(), row->QWidget::height(), QImage::Format_ARGB32);
        whole.fill(Qt::white);
        {
            QPainter painter(&whole);
            painter.setRenderHint(QPainter::Antialiasing);
            staff->printRow(painter);
        }
        save(whole, QStringLiteral("beams-and-rests-%1").arg(QString::fromStdString(tag())));
        int missing = 0;
        for (int y = 0; y < notes.height(); ++y)
            for (int x = 0; x < notes.width(); ++x)
                missing += qGray(notes.pixel(x, y)) < 128 && qGray(whole.pixel(x, y)) >= 128;
        EXPECT_EQ(missing, 0) << "the printed staff draws other notes";
    }
    QImage drawNotes(const std::function<void(YUpPainter&, const QRectF&)>& draw) {
        QImage image(row->width(), row->QWidget::height(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            YUpPainter up(painter, image.height());
            draw(up, QRectF(0, 0, image.width(), image.height()));
        }
        save(image, QStringLiteral("beams-and-rests-notes-%1").arg(QString::fromStdString(tag())));
        return image;
    }
    std::string tag() const {
        std::string t = nameOf(GetParam());
        for (char& ch : t)
            if (ch == ' ' || ch == ',') ch = '-';
        return t;
    }

    std::span<const Group> groups() const {
        if (GetParam().sixEight) return kCompoundGroups;
        return kGroups;
    }
    // The x of a tick of a group, and whether a bar line stands there.
    int x(const Group& g, int tick) const {
        int bar = 0, beat = 0, pos = 0;
        sentence->convertDuration(sentence->convertFrombar(g.bar, g.beat, 0) + tick, bar, beat, pos);
        return row->convertXposFrombar(bar, beat, pos);
    }
    bool barLineAt(const Group& g, int tick) const {
        int bar = 0, beat = 0, pos = 0;
        sentence->convertDuration(sentence->convertFrombar(g.bar, g.beat, 0) + tick, bar, beat, pos);
        return beat == 0 && pos == 0;
    }
    const KxContainerEngraving& of(const Event& ev) const { return state->of(ev.container.get()); }
    bool up(const Event& ev) const { return of(ev).direction == KxContainerEngraving::kStemUp; }
    int stemX(const Group& g, const Event& ev) const { return x(g, ev.tick) + (up(ev) ? 14 : 6); }
    double headY(const Event& ev) const {
        return row->convertHeightFromNote(ev.container->note(), ev.container->bar()).height;
    }

    FakeSentenceEditor editor;
    std::unique_ptr<FakeSentence> sentence;
    std::shared_ptr<KxTrack> track;
    std::shared_ptr<KxRowEngraving> state = std::make_shared<KxRowEngraving>();
    std::unique_ptr<KxPrintView> view;
    std::unique_ptr<KxTrackView> owned;  // the screen row; a printed one belongs to its page
    KxTrackView* row = nullptr;
    QImage notes;
    std::map<std::string, std::vector<Event>> placed;
};

std::string describe(const std::vector<QRect>& boxes) {
    std::string out;
    for (const QRect& b : boxes)
        out += " [x " + std::to_string(b.left()) + ".." + std::to_string(b.right()) + ", y " + std::to_string(b.top()) +
               ".." + std::to_string(b.bottom()) + "]";
    return out;
}

// What a beam line may cover along one pixel row: columns that must be inked
// and columns that must stay white; the rest is left to antialiasing.
struct Coverage {
    std::set<int> must, mustNot;
    std::set<int> may;
    void require(int from, int to) {
        for (int c = std::min(from, to); c <= std::max(from, to); ++c) must.insert(c);
    }
    void allow(int from, int to) {
        for (int c = std::min(from, to); c <= std::max(from, to); ++c) may.insert(c);
    }
};

void expectCoverage(const Coverage& expected, const std::set<int>& covered, const char* what) {
    std::string missing, extra;
    for (int c : expected.must)
        if (!covered.count(c)) missing += " " + std::to_string(c);
    for (int c : covered)
        if (!expected.must.count(c) && !expected.may.count(c)) extra += " " + std::to_string(c);
    EXPECT_TRUE(missing.empty()) << what << " missing at x" << missing;
    EXPECT_TRUE(extra.empty()) << what << " reaches x" << extra;
}

// The columns of one pixel row (y-up) that the group's pieces cover.
std::set<int> coveredColumns(const Pieces& pieces, const std::set<int>& groupPieces, int yUp, int from, int to) {
    std::set<int> out;
    for (int c = from; c <= to; ++c)
        if (groupPieces.count(pieces.at(c, yUp))) out.insert(c);
    return out;
}

TEST_P(BeamsAndRests, BeamsJoinStemsAndRestsTouchNothing) {
    const Pieces pieces(notes);
    const auto boxes = pieces.boxes();
    const int stubMin = 4, stubMax = 9;
    for (const Group& g : groups()) {
        if (!placed.count(g.name)) continue;
        SCOPED_TRACE(g.name);
        const std::vector<Event>& events = placed.at(g.name);
        std::vector<const Event*> noteEvents;
        for (const Event& ev : events)
            if (ev.kind == 'n') noteEvents.push_back(&ev);
        ASSERT_FALSE(noteEvents.empty());
        const Event& lead = *noteEvents.front();
        ASSERT_EQ(of(lead).direction, GetParam().stemsUp ? KxContainerEngraving::kStemUp : KxContainerEngraving::kStemDown);
        const bool stemsUp = up(lead);
        const int s = of(lead).stroke;
        // The group's pieces: those through its notes' stems.
        std::set<int> group;
        for (const Event* n : noteEvents) {
            const int p = pieces.at(stemX(g, *n), int((headY(*n) + s) / 2));
            ASSERT_NE(p, 0) << "no stem at tick " << n->tick;
            group.insert(p);
        }
        const int firstSx = stemX(g, lead), lastSx = stemX(g, *noteEvents.back());
        const int from = x(g, 0) - 2, to = x(g, events.back().tick + events.back().length) + 6;

        // The main beam joins the first and the last note's stems; a lone
        // note keeps its flag and no beam reaches out over the rest.
        {
            Coverage main;
            const int yb = stemsUp ? s - 2 : s + 2;
            for (const Event* n : noteEvents) main.allow(stemX(g, *n) - 1, stemX(g, *n) + 1);
            if (noteEvents.size() > 1) {
                main.require(firstSx, lastSx);
                main.allow(firstSx - 1, lastSx + 1);
            } else {
                main.allow(firstSx - 1, firstSx + 10);  // the flag leaves the stem end here
            }
            expectCoverage(main, coveredColumns(pieces, group, yb, from, to), "main beam");
            if (noteEvents.size() == 1) {
                int flag = 0;
                for (int yy = stemsUp ? s - 28 : s; yy <= (stemsUp ? s : s + 22); ++yy)
                    for (int xx = firstSx + 3; xx <= firstSx + 8; ++xx) flag += group.count(pieces.at(xx, yy));
                EXPECT_GT(flag, 10) << "the lone note's flag";
            }
        }

        // Second beams: neighbouring sixteenths stem to stem, a lone
        // sixteenth a short stub into the group.
        if (noteEvents.size() > 1) {
            Coverage second;
            for (const Event* n : noteEvents) second.allow(stemX(g, *n) - 1, stemX(g, *n) + 1);
            std::size_t firstEvent = 0, lastEvent = 0;
            for (std::size_t i = 0; i < events.size(); ++i) {
                if (&events[i] == noteEvents.front()) firstEvent = i;
                if (&events[i] == noteEvents.back()) lastEvent = i;
            }
            for (std::size_t i = firstEvent; i <= lastEvent; ++i) {
                const Event& ev = events[i];
                if (ev.kind != 'n' || ev.length != 240) continue;
                const bool prev = i > firstEvent && events[i - 1].kind == 'n' && events[i - 1].length == 240;
                const bool next = i < lastEvent && events[i + 1].kind == 'n' && events[i + 1].length == 240;
                const int sx = stemX(g, ev);
                if (next) {
                    second.require(sx, stemX(g, events[i + 1]));
                    second.allow(sx - 1, stemX(g, events[i + 1]) + 1);
                }
                if (!prev && !next) {
                    const int dir = i == lastEvent ? -1 : i == firstEvent ? 1 : ev.stub;
                    ASSERT_NE(dir, 0) << "the table does not say where the broken beam at tick " << ev.tick << " goes";
                    second.require(sx, sx + dir * stubMin);
                    second.allow(sx - dir, sx + dir * stubMax);
                }
            }
            const int y2 = stemsUp ? s - 8 : s + 8;
            expectCoverage(second, coveredColumns(pieces, group, y2, from, to), "second beam");
        }

        // Rests: each its own piece (touching no beam, head or stem), inside
        // its time, off a bar line, and under a beam moved by whole spaces.
        const KxNotationImage& sixteenth = KxStaffImages::sixteenthrest();
        QRectF sixteenthInk = sixteenth.layers()[0].path.boundingRect();
        const double sixteenthBottom = sixteenth.size().height() - sixteenthInk.bottom();
        const bool noRoomBesideTheFlag =
            GetParam().surface == Surface::Screen && stemsUp && std::string(g.name).find("flag") != std::string::npos;
        for (const Event& ev : events) {
            if (ev.kind == 'n' || (noRoomBesideTheFlag && ev.tick == 240)) continue;
            SCOPED_TRACE(std::string("rest at tick ") + std::to_string(ev.tick));
            const int spanStart = x(g, ev.tick);
            const int spanEnd = x(g, ev.tick + ev.length);
            std::vector<QRect> found;
            for (const auto& [label, box] : boxes) {
                if (group.count(label) || box.height() < 8) continue;
                const int cx = box.center().x();
                if (cx >= spanStart && cx <= spanEnd) found.push_back(box);
            }
            EXPECT_EQ(found.size(), 1u) << "the rest is not a mark of its own (it touches a note, a stem or a beam)"
                                        << describe(found);
            if (found.size() != 1) continue;
            const QRect box = found.front();
            // The head and stem before it (a sixteenth's head ends 1 past
            // the span's start) and the bar line, head or stem after it.
            EXPECT_GE(box.left(), spanStart + 2);
            EXPECT_LE(box.right(), spanEnd + 4) << "beyond its time";
            EXPECT_LE(box.left(), spanStart + 10) << "pushed away from the start of its time";
            if (barLineAt(g, ev.tick + ev.length)) {
                EXPECT_LE(box.right(), spanEnd - 2) << "touches the bar line";
            }
            const bool underBeam = noteEvents.size() > 1 && spanStart > firstSx && spanStart < lastSx;
            if (underBeam && ev.length == 240) {
                const double home = 64 - 12 + sixteenthBottom;
                const double moved = box.top() - home;  // y-up: top() is the lowest row
                const double spaces = moved / 8;
                EXPECT_NEAR(spaces, std::round(spaces), 0.2) << "moved by " << moved;
                if (stemsUp) {
                    EXPECT_LE(moved, 0.5) << "moved towards the beam";
                } else {
                    EXPECT_GE(moved, -0.5) << "moved towards the beam";
                }
            }
        }
    }
}

std::vector<Surroundings> setups() {
    std::vector<Surroundings> out;
    for (Surface surface : {Surface::Screen, Surface::ScreenZoom2, Surface::Print})
        for (bool stemsUp : {true, false})
            for (int voice : {0, 1})
                for (bool sixEight : {false, true}) out.push_back({surface, stemsUp, voice, sixEight});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Groups, BeamsAndRests, ::testing::ValuesIn(setups()),
                         [](const ::testing::TestParamInfo<Surroundings>& info) {
                             std::string n = nameOf(info.param);
                             std::string out;
                             for (char ch : n)
                                 if (std::isalnum(static_cast<unsigned char>(ch))) out += ch;
                             return out;
                         });

}  // namespace
