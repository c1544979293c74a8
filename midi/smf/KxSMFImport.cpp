#include "midi/smf/KxSMFImport.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "midi/smf/KxNoteOnManager.h"
#include "midi/smf/KxSMFReader.h"
#include "midi/smf/KxSMFText.h"

namespace {

using Event = KxSMFFile::Event;

constexpr int kQuarterTicks = 960;
constexpr int kWholeTicks = 3840;

std::int64_t barTicks(int numerator, int denominator) {
    return static_cast<std::int64_t>(numerator) * (kWholeTicks / denominator);
}

}  // namespace

std::string KxSMFImport::tooLarge(const char* what, long long value, long long limit) {
    return std::string("The file is too large to import: ") + what + " (" + std::to_string(value) + ", at most " +
           std::to_string(limit) + ").";
}

KxSMFImport::KxSMFImport(KxSMFFile file) : _file(std::move(file)) {
    _state.resize(_file.tracks.size());
    for (std::size_t t = 0; t < _file.tracks.size(); ++t) _state[t].resize(_file.tracks[t].events.size());
}

bool KxSMFImport::isTaken(const Event& e) {
    if (e.isChannelEvent() || e.status == 0xF0) return true;
    if (e.status != 0xFF) return false;
    return e.metaType == KxSMFFile::kMetaTrackName || e.metaType == KxSMFFile::kMetaTempo ||
           e.metaType == KxSMFFile::kMetaTimeSignature || e.metaType == KxSMFFile::kMetaKeySignature;
}

std::optional<KxSMFImport> KxSMFImport::make(std::span<const std::uint8_t> bytes, std::string* error) {
    auto file = KxSMFReader::read(bytes, error);
    if (!file) return std::nullopt;
    KxSMFImport import(std::move(*file));
    std::string why = import.convertToSentences();
    if (!why.empty()) {
        if (error) *error = std::move(why);
        return std::nullopt;
    }
    import.decideTempo();
    return import;
}

std::string KxSMFImport::convertToSentences() {
    std::vector<const Event*> signatures;
    std::int64_t contentEnd = 0, fileEnd = 0;
    std::int64_t contentStart = std::numeric_limits<std::int64_t>::max();
    std::int64_t containers = 0;
    for (const auto& track : _file.tracks) {
        for (const auto& e : track.events) {
            if (e.isMeta(KxSMFFile::kMetaTimeSignature) || e.isMeta(KxSMFFile::kMetaKeySignature))
                signatures.push_back(&e);
            const bool noteOff = e.kind() == 0x80 || (e.kind() == 0x90 && _file.dataByte(e, 1) == 0);
            if ((e.isChannelEvent() && !noteOff) || e.status == 0xF0 || e.isMeta(KxSMFFile::kMetaTempo)) {
                ++containers;
                contentStart = std::min(contentStart, e.tick);
            }
        }
        for (auto it = track.events.rbegin(); it != track.events.rend(); ++it)
            if (isTaken(*it)) {
                contentEnd = std::max(contentEnd, it->tick);
                break;
            }
        fileEnd = std::max(fileEnd, track.endTick);
    }
    if (containers > kMaxContainers)
        return tooLarge("notes and other events", static_cast<long long>(containers), kMaxContainers);
    // At equal times the time signature comes first.
    std::stable_sort(signatures.begin(), signatures.end(), [](const Event* a, const Event* b) {
        return a->tick != b->tick ? a->tick < b->tick : a->metaType < b->metaType;
    });
    // The song lasts to its last end of track, which may close silent bars
    // after the last event; silence that would make the song too large is
    // left out rather than the file refused.
    // What plays before the first signature is a first sentence of its own,
    // in the metre and key of a file that names none; a silent lead-in
    // (names, text) makes none.
    const bool lead = !signatures.empty() && contentStart < signatures.front()->tick;
    std::string why = outline(signatures, lead, std::max(fileEnd, contentEnd));
    if (!why.empty() && fileEnd > contentEnd) why = outline(signatures, lead, contentEnd);
    return why;
}

std::string KxSMFImport::outline(const std::vector<const Event*>& signatures, bool lead, std::int64_t songEnd) {
    _sentences.clear();
    // A signature stays in force until the next one changes it; a boundary
    // that sets only one of them, or values the song cannot take (numerator
    // 0, an unknown key), keeps the rest.
    Sentence state;
    std::size_t i = 0;
    do {
        Sentence s = state;
        s.start = signatures.empty() || (lead && _sentences.empty()) ? 0 : signatures[i]->tick;
        while (i < signatures.size() && signatures[i]->tick == s.start) {
            const Event& e = *signatures[i++];
            const std::uint8_t b0 = _file.dataByte(e, 0), b1 = _file.dataByte(e, 1);
            if (e.length < 2) continue;
            if (e.metaType == KxSMFFile::kMetaTimeSignature) {
                if (b0 >= 1) s.numerator = b0;
                if (b1 <= 6) s.denominator = 1 << b1;
            } else {
                const int accidentals = static_cast<std::int8_t>(b0);
                if (accidentals >= -7 && accidentals <= 7) {
                    s.accidentals = accidentals;
                    s.mode = b1 != 0 ? 1 : 0;
                }
            }
        }
        const bool last = i >= signatures.size();
        s.end = last ? std::max(songEnd, s.start) : signatures[i]->tick;
        const std::int64_t bar = barTicks(s.numerator, s.denominator);
        // A song shorter than one bar that names no metre is a sketch, not a
        // one-bar song: it gets the default four bars below.
        const bool sketch = signatures.empty() && s.end - s.start < bar;
        // A stretch that ends inside a bar (a change of metre or key where
        // the bars counted from the stretch's start do not end, or the song's
        // end) is completed to a whole bar of its metre: the beats missing
        // are rests, and every event keeps its time from the sentence's
        // start. Counted from the sentence's own start, so that nothing is
        // lost after a change of bar length.
        const std::int64_t bars = sketch ? 0 : (s.end - s.start + bar - 1) / bar;
        if (last && !sketch) s.end = s.start + bars * bar;
        if (bars > kMaxBars) return tooLarge("bars", static_cast<long long>(bars), kMaxBars);
        s.noOfBars = bars > 0 ? static_cast<int>(bars) : 4;
        // A song that ends where its last sentence starts (all of it at one
        // tick) is read over the sentence's bars, not over nothing.
        if (last && bars <= 0) s.end = s.start + s.noOfBars * bar;
        if (s.start + s.noOfBars * bar > kMaxTicks)
            return tooLarge("song length in ticks", static_cast<long long>(s.start + s.noOfBars * bar), kMaxTicks);
        _sentences.push_back(s);
        state = s;
        if (_sentences.size() > kMaxSentences)
            return tooLarge("sentences", static_cast<long long>(_sentences.size()), kMaxSentences);
    } while (i < signatures.size());

    std::int64_t totalBars = 0;
    for (const auto& s : _sentences) totalBars += s.noOfBars;
    if (totalBars > kMaxBars) return tooLarge("bars", static_cast<long long>(totalBars), kMaxBars);
    const std::int64_t tracksEach = _file.format == 0 ? 16 : static_cast<std::int64_t>(_file.tracks.size());
    const std::int64_t slices = tracksEach * static_cast<std::int64_t>(_sentences.size());
    if (slices > kMaxTrackSlices)
        return tooLarge("sentences times tracks", static_cast<long long>(slices), kMaxTrackSlices);
    return {};
}

void KxSMFImport::decideTempo() {
    struct Ref {
        std::size_t track, index;
        std::int64_t tick;
    };
    std::vector<Ref> tempos;
    for (std::size_t t = 0; t < _file.tracks.size(); ++t)
        for (std::size_t k = 0; k < _file.tracks[t].events.size(); ++k) {
            const Event& e = _file.tracks[t].events[k];
            if (e.isMeta(KxSMFFile::kMetaTempo)) tempos.push_back({t, k, e.tick});
        }
    std::stable_sort(tempos.begin(), tempos.end(), [](const Ref& a, const Ref& b) { return a.tick < b.tick; });

    // The carried tempo is a speed in quarter notes, so that a section in
    // another metre without a tempo of its own goes on at the same speed.
    std::uint32_t carriedMicros = 0;  // per quarter; 0: none yet
    std::size_t next = 0;
    for (auto& s : _sentences) {
        while (next < tempos.size() && tempos[next].tick < s.start) ++next;
        const double beatTicks = kWholeTicks / s.denominator;
        auto beatsPerMinute = [&](std::uint32_t us) {
            return static_cast<int>(std::trunc(60000000.0 / us * (kQuarterTicks / beatTicks)));
        };
        EventState* first = nullptr;
        for (; next < tempos.size() && tempos[next].tick < s.end; ++next) {
            const Event& e = _file.tracks[tempos[next].track].events[tempos[next].index];
            const std::uint32_t us = (std::uint32_t(_file.dataByte(e, 0)) << 16) |
                                     (std::uint32_t(_file.dataByte(e, 1)) << 8) | _file.dataByte(e, 2);
            if (e.length < 3 || us == 0) continue;  // no tempo can be read from it
            EventState& state = _state[tempos[next].track][tempos[next].index];
            state.tempo = beatsPerMinute(us);
            state.hasTempo = true;
            carriedMicros = us;
            if (!first) first = &state;
        }
        if (first) {
            s.tempo = first->tempo;
            first->isSentenceTempo = true;
        } else {
            s.tempo = carriedMicros ? beatsPerMinute(carriedMicros) : kDefaultTempo;
        }
    }
}

std::optional<std::string> KxSMFImport::title() const {
    if (_file.tracks.empty()) return std::nullopt;
    for (const auto& e : _file.tracks.front().events)
        if (e.isMeta(KxSMFFile::kMetaTrackName)) {
            auto name = KxSMFText::decode(_file.data(e));
            if (name && !name->empty()) return name;
        }
    return std::nullopt;
}

std::vector<KxSMFImport::TrackPlan> KxSMFImport::trackPlans(std::size_t sentence) const {
    std::vector<TrackPlan> plans;
    if (sentence >= _sentences.size()) return plans;
    if (_file.format != 0) {
        for (std::size_t t = 0; t < _file.tracks.size(); ++t) plans.push_back({t, -1, t == 0});
    } else if (_file.tracks.size() == 1) {
        const auto& s = _sentences[sentence];
        const auto used = checkUseCh(0, s.start, s.end);
        for (int c = 0; c < 16; ++c)
            if (used[c]) plans.push_back({0, c, plans.empty()});
    }
    return plans;
}

std::pair<std::size_t, std::size_t> KxSMFImport::window(std::size_t track, std::int64_t start, std::int64_t end) const {
    const auto& events = _file.tracks[track].events;
    auto byTick = [](const Event& e, std::int64_t tick) { return e.tick < tick; };
    const auto first = std::lower_bound(events.begin(), events.end(), start, byTick);
    const auto last = std::lower_bound(first, events.end(), end, byTick);
    return {static_cast<std::size_t>(first - events.begin()), static_cast<std::size_t>(last - events.begin())};
}

std::array<bool, 16> KxSMFImport::checkUseCh(std::size_t track, std::int64_t start, std::int64_t end) const {
    std::array<bool, 16> used{};
    if (track >= _file.tracks.size()) return used;
    const auto [first, last] = window(track, start, end);
    for (std::size_t k = first; k < last; ++k) {
        const Event& e = _file.tracks[track].events[k];
        if (e.isChannelEvent()) used[e.channel()] = true;
    }
    return used;
}

KxSMFImport::Item KxSMFImport::noteItem(std::size_t track, std::int64_t onIndex) const {
    const Event& on = _file.tracks[track].events[onIndex];
    Item item;
    item.kind = Item::Kind::Note;
    item.tick = on.tick;
    item.end = _state[track][onIndex].noteEnd;
    item.key = _file.dataByte(on, 0);
    item.velocity = _file.dataByte(on, 1);
    return item;
}

KxSMFImport::TrackSlice KxSMFImport::slice(std::size_t sentence, const TrackPlan& plan) {
    TrackSlice out;
    if (sentence >= _sentences.size() || plan.track >= _file.tracks.size()) return out;
    const Sentence& s = _sentences[sentence];
    const auto& events = _file.tracks[plan.track].events;
    auto& state = _state[plan.track];

    const auto used = checkUseCh(plan.track, s.start, s.end);
    out.viewType = (plan.channel == 9 || (plan.channel < 0 && used[9])) ? 3 : 2;
    if (plan.channel >= 0) {
        out.part = plan.channel & 0x0F;
    } else {
        const auto it = std::find(used.begin(), used.end(), true);
        out.part = it == used.end() ? 0 : static_cast<int>(it - used.begin());
    }

    KxNoteOnManager manager;
    auto close = [&](std::int64_t onIndex, int channel, int key, std::int64_t tick) {
        if (state[onIndex].noteEnd < 0) state[onIndex].noteEnd = tick;
        out.items.push_back(noteItem(plan.track, onIndex));
        manager.setOnNoteInfo(KxNoteOnManager::kNone, channel, key);
    };

    const auto [first, last] = window(plan.track, s.start, s.end);
    for (std::size_t k = first; k < last; ++k) {
        const Event& e = events[k];
        if (!isTaken(e)) continue;
        if (e.isMeta(KxSMFFile::kMetaTrackName)) {
            // Names the track whether or not the event is converted for it.
            auto name = KxSMFText::decode(_file.data(e));
            if (name && !name->empty()) out.title = std::move(*name);
            continue;
        }
        const bool convert = plan.channel < 0 || (e.isChannelEvent() ? e.channel() == plan.channel : plan.isFirst);
        if (!convert) continue;

        Item item;
        item.tick = e.tick;
        item.event = &e;
        if (e.isMeta(KxSMFFile::kMetaTempo)) {
            if (!state[k].hasTempo || state[k].isSentenceTempo) continue;
            item.kind = Item::Kind::Tempo;
            item.tempo = state[k].tempo;
            item.event = nullptr;
            out.items.push_back(item);
        } else if (e.status == 0xF0) {
            item.kind = Item::Kind::SysEx;
            out.items.push_back(item);
        } else if (e.kind() == 0x90 || e.kind() == 0x80) {
            const int key = _file.dataByte(e, 0);
            const int channel = e.channel();
            const bool opens = e.kind() == 0x90 && _file.dataByte(e, 1) > 0 && state[k].noteEnd < 0;
            const std::int64_t open = manager.onNoteInfo(channel, key);
            if (opens) {
                if (open != KxNoteOnManager::kNone) {
                    if (state[open].noteEnd < 0) state[open].noteEnd = e.tick;
                    out.items.push_back(noteItem(plan.track, open));
                }
                manager.setOnNoteInfo(static_cast<std::int64_t>(k), channel, key);
            } else if (open != KxNoteOnManager::kNone) {
                close(open, channel, key, e.tick);
            }
        } else if (e.kind() >= 0xA0 && e.isChannelEvent()) {
            item.kind = Item::Kind::Message;
            out.items.push_back(item);
        }
    }
    for (int channel = 0; channel < 16; ++channel)
        for (int key = 0; key < 128; ++key) {
            const std::int64_t open = manager.onNoteInfo(channel, key);
            if (open != KxNoteOnManager::kNone) close(open, channel, key, s.end);
        }
    out.noteCounters = manager.onNotesCounter();
    return out;
}
