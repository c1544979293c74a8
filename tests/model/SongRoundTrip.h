#pragma once
// Songs saved and opened again: what a song holds, field by field in words,
// and the check that a song opens from its file holding all of it. Shared by
// the random edit sequences of the model and of the editor, with their
// seeded picks and their paste through the clipboard payload.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iomanip>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "SentenceTestSupport.h"
#include "model/KxBarInfo.h"
#include "model/KxChordContainer.h"
#include "model/KxDocumentArchive.h"
#include "model/KxLilyConfig.h"
#include "model/KxMidiInfo.h"
#include "model/KxNoteContainer.h"
#include "model/KxPerformance.h"
#include "model/KxPhraseContainerBase.h"
#include "model/KxPrintInfo.h"
#include "model/KxSentence.h"
#include "model/KxTrack.h"
#include "model/KxWindowInfo.h"
#include "model/LilyInfo.h"
#include "model/LilyStaff.h"
#include "theory/KxChord.h"
#include "theory/KxNote.h"
#include "theory/KxNoteRange.h"
#include "theory/KxPercussionInfo.h"

namespace modeltest {

// Every field a song file holds that the model shows, in words. A track's
// contents are listed in time order, each container on its own: opening puts
// contents in time order (editing keeps them per lane), so the order of the
// list is no part of the song. Containers of a class this layer does not
// know (a phrase container's phrase) are described further by `more`.
class SongText {
public:
    using More = std::function<void(SongText&, const KxContainer&)>;
    // Numbers in full, so that a fraction lost in saving shows.
    explicit SongText(More more = {}) : _more(std::move(more)) { _out << std::setprecision(17); }

    std::string of(const KxDocumentArchive::Contents& song) {
        _song = &song;
        for (const auto& s : song.sentences) sentence(*s);
        line("order");
        for (const auto& p : song.performanceOrder) _out << " " << sentenceIndex(p->sentence().get());
        line("sentence counter " + std::to_string(song.sentenceNo));
        if (song.windowInfo) {
            const vd::Rect r = song.windowInfo->windowFrame();
            line("window");
            _out << " " << r.x << " " << r.y << " " << r.width << " " << r.height;
        }
        if (const auto& p = song.printInfo) {
            line("print " + p->paperName());
            _out << " " << p->paperSize().width << "x" << p->paperSize().height << " o" << p->orientation() << " "
                 << p->leftMargin() << " " << p->rightMargin() << " " << p->topMargin() << " " << p->bottomMargin()
                 << " x" << p->scalingFactor();
        }
        if (const auto& m = song.midiInfo)
            for (int part = 0; part < KxMidiInfo::kPartCount; ++part) {
                line("midi part " + std::to_string(part));
                for (int v : {m->destId(part), m->channel(part), m->prog(part), m->control(KxMidiInfo::kVolume, part),
                              m->control(KxMidiInfo::kPan, part), m->control(KxMidiInfo::kReverb, part),
                              m->control(KxMidiInfo::kChorus, part), m->bank00(part), m->bank32(part)})
                    _out << " " << v;
            }
        for (const auto& config : song.lilyConfigs) lilyConfig(*config);
        _out << "\n";
        return _out.str();
    }

    void sentence(const KxSentence& s) {
        line("sentence " + s.sentenceName() + " " + s.rootKey());
        _out << " mode " << s.keyMode() << " " << s.numeratorOfTimeSig() << "/" << s.denominatorOfTimeSig() << " x"
             << s.noOfBars() << " at " << s.tempo() << " instrument " << s.instrumentNo();
        if (s.chordTrack()) track(*s.chordTrack(), "chords");
        for (const auto& t : s.instruments()) track(*t, "track");
    }

    void track(const KxTrack& t, const std::string& what) {
        line(what + " " + t.title());
        _out << " key shift " << t.keyShift().value_or("-") << " expand " << t.isExpand() << " notes "
             << t.isNoteDisp() << " staff " << t.staffType() << " view " << t.viewType() << " part " << t.trackNo()
             << " octave " << t.octShift() << " creates " << t.createKind() << " splits";
        for (int v : t.clefDivergingArray()) _out << " " << v;
        _out << " drums";
        for (const auto& d : t.drumsetMap())
            if (d) _out << " " << int(d->noteNumber()) << ":" << d->name() << ":" << d->noteHeight();
        if (const auto& r = t.noteRange()) _out << " range " << r->rangeName() << " " << r->bottom() << ".." << r->top();
        _out << " index";
        for (const auto& bar : t.barInfoArray()) _out << " " << (bar ? int(bar->barContents().size()) : -1);
        std::vector<std::string> contents;
        for (const auto& c : t.contents()) {
            SongText inner(_more);
            inner._song = _song;
            inner._depth = _depth + 2;
            inner.container(*c);
            contents.push_back(inner._out.str());
        }
        std::sort(contents.begin(), contents.end());
        for (const auto& c : contents) _out << c;
    }

    void container(const KxContainer& c) {
        line(c.archiveClassName());
        _out << " " << c.bar() << "." << c.beat() << "." << c.position() << " /" << c.noteDuration();
        if (const auto* chord = dynamic_cast<const KxChordContainer*>(&c)) {
            if (const auto& k = chord->chord()) {
                _out << " " << k->function() << "|" << k->chordName() << "|" << k->chordDegree() << "|"
                     << k->chordType() << "|" << k->tension() << "|" << k->rootKey() << " inversion "
                     << k->inversion() << " " << k->upperinvers() << " bass " << k->bassOct() << " slots";
                for (const auto& slots : {k->notes(), k->omits(), k->noteOcts()})
                    for (int v : slots) _out << " " << v;
            }
        } else if (const auto* n = dynamic_cast<const KxNoteContainer*>(&c)) {
            _out << " kind " << n->kind() << " part " << n->part() << " tie " << n->tie() << " slur " << n->slur()
                 << " accent " << n->accent() << " beam " << n->balken() << " triplet " << n->triplet() << " upper "
                 << n->inGclef() << " reverse " << n->reverse() << " dynamic " << n->dynamic() << " swing "
                 << n->swing() << " velocity " << n->vcoeff() << " program " << int(n->prgChange()) << " banks "
                 << int(n->bank00()) << " " << int(n->bank32()) << " bend " << int(n->pitchBendType()) << " "
                 << int(n->pitchBendLength()) << " " << int(n->pitchBendDepth());
            if (const auto& note = n->note())
                _out << " note " << note->noteName() << note->oct() << " #" << note->noteNumber() << "+"
                     << note->accidental() << " step " << note->noteHeight() << " v" << note->velocity() << "+"
                     << note->deltaVolume() << " k" << note->kind();
            if (const auto& data = n->sysExData()) {
                _out << " sysex";
                for (auto b : *data) _out << " " << int(b);
            }
        }
        if (const auto* p = dynamic_cast<const KxPhraseContainerBase*>(&c))
            _out << " fitted " << p->needsTransform() << " program change " << p->needsProgChange();
        if (_more) _more(*this, c);
    }

    // A new line at the current depth, for `more` as well.
    void line(const std::string& text) { _out << "\n" << std::string(std::size_t(_depth), ' ') << text; }
    std::ostringstream& out() { return _out; }
    void nested(const std::function<void()>& f) {
        _depth += 2;
        f();
        _depth -= 2;
    }

private:
    int sentenceIndex(const KxSentence* s) const {
        for (std::size_t i = 0; i < _song->sentences.size(); ++i)
            if (_song->sentences[i].get() == s) return int(i);
        return -1;
    }
    void lilyConfig(const KxLilyConfig& c) {
        auto text = [](const std::optional<std::string>& s) { return s ? "'" + *s + "'" : std::string("-"); };
        line("export " + text(c.configName()) + " " + text(c.pluginName()) + " " + text(c.title()) + " " +
             text(c.subTitle()) + " " + text(c.composer()) + " " + text(c.papersize()));
        _out << " names " << c.needsInstName() << " landscape " << c.isLandscape() << " small " << c.isSmallPrint()
             << " C " << c.needsC() << " Bb " << c.needsBb() << " " << c.octBb() << " Eb " << c.needsEb() << " "
             << c.octEb();
        nested([&] {
            for (const auto& e : c.lilyArray())
                if (e) lilyInfo(*e);
            for (const auto& staff : c.lilyStaffArray()) {
                if (!staff) continue;
                line("staff " + text(staff->name()) + " " + text(staff->instrumentName()));
                _out << " type " << staff->type() << " tracks " << staff->melodyTrack() << " "
                     << staff->leftHandTrack() << " dynamics " << staff->withDynamics() << " articulations "
                     << staff->withArticulations() << " octave " << staff->octShift();
            }
        });
    }
    void lilyInfo(const LilyInfo& e) {
        line("entry of sentence " + std::to_string(sentenceIndex(e.sourceSentence().get())));
        const KxSentence* s = e.sourceSentence().get();
        int staff = -1;
        if (s)
            for (std::size_t i = 0; i < s->instruments().size(); ++i)
                if (s->instruments()[i] == e.selectedStaff()) staff = int(i);
        _out << " staff " << staff << " (" << e.selectedStaffIndex() << ") bars " << e.startBar() << ".."
             << e.endBar() << " upbeat " << e.auftakt() << " repeats " << e.repeatcount() << " marks " << e.dc()
             << " " << e.segno() << " " << e.ds() << " " << e.toCoda() << " " << e.coda() << " " << e.fine() << " "
             << e.endBarLine() << " breaks " << e.breakLine() << " " << e.breakPage() << " id "
             << e.repeatID().value_or("-");
        nested([&] {
            for (const auto& a : e.alternatives())
                if (a) lilyInfo(*a);
        });
    }

    More _more;
    const KxDocumentArchive::Contents* _song = nullptr;
    int _depth = 0;
    std::ostringstream _out;
};

// Saves a song as a document does, opens what was saved as a document does,
// and checks that the opened song holds all that was saved: every field the
// model shows, and then, for what none shows, the bytes: the song with its
// contents put in time order (as opening puts them) saves to the very bytes
// the opened one saves to. The song passed in is left in that order.
inline void expectSavesAndOpensAsItWas(const KxDocumentArchive::Contents& song, const SongText::More& more = {}) {
    std::string why;
    const auto saved = KxDocumentArchive::archivedData(song, &why);
    ASSERT_FALSE(saved.empty()) << why;
    auto opened = KxDocumentArchive::decode(saved, why);
    ASSERT_TRUE(opened) << why;
    FakeDocument other;
    KxDocumentArchive::repair(*opened, &other);
    EXPECT_EQ(SongText(more).of(*opened), SongText(more).of(song));

    for (const auto& s : song.sentences) KxDocumentArchive::repairSentence(*s);
    const auto inOrder = KxDocumentArchive::archivedData(song, &why);
    ASSERT_FALSE(inOrder.empty()) << why;
    EXPECT_TRUE(KxDocumentArchive::archivedData(*opened, &why) == inOrder)
        << "the opened song saves to other bytes than the song it was saved from";
}

// Draws of a seeded sequence.
class SeededPicks {
public:
    explicit SeededPicks(unsigned seed) : _random(seed) {}
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(_random); }
    template <class T>
    const T& any(const std::vector<T>& list) {
        return list[std::size_t(pick(0, int(list.size()) - 1))];
    }

private:
    std::mt19937 _random;
};

// A copy of sentences through the clipboard payload, as the document's paste
// takes it; each pasted sentence's name is marked.
inline std::vector<std::shared_ptr<KxSentence>> throughClipboard(const std::vector<std::shared_ptr<KxSentence>>& copies) {
    std::string why;
    const auto payload = KxDocumentArchive::sentencesData(copies, &why);
    EXPECT_EQ(why, "");
    auto pasted = KxDocumentArchive::decodeSentences(payload, why);
    EXPECT_TRUE(pasted) << why;
    if (!pasted) return {};
    for (const auto& s : *pasted) s->setSentenceName(s->sentenceName() + "'");
    return *pasted;
}

}  // namespace modeltest
