/*
 * Translates one play container at a time into MIDI events whose ticks count from the caller's
 * start position. appendEvents() shortens the duration with gatedDuration(), branches on the
 * container's kind, and adds to the output through appendShort(), appendBend() or, for SysEx,
 * directly. The state that lasts between calls is the caller's current dynamic value, which
 * suppresses repeated expression messages. Events are appended in the order they are formed, not
 * sorted by tick.
 */
#include "midi/output/KxNoteEventRules.h"

#include <algorithm>
#include <cmath>

#include "theory/KxMidiStsInfo.h"
#include "theory/KxStaff.h"

namespace {

constexpr int kNoteKind = 0;
constexpr int kDynamicsKind = 2;
constexpr int kProgramChangeKind = 3;
constexpr int kFirstMessageKind = 6;
constexpr int kControlExpression = 11;
constexpr int kControlBankMSB = 0;
constexpr int kControlBankLSB = 32;

std::uint8_t data7(int value) { return std::uint8_t(value & 0x7F); }
std::uint8_t status(std::uint8_t base, int channel) { return std::uint8_t((base & 0xF0) | (channel & 0x0F)); }

// A bend value truncated toward zero; far beyond any limit it is held
// there, so that no conversion overflows.
int truncated(double v) { return int(std::trunc(std::clamp(v, -1.0e9, 1.0e9))); }

}  // namespace

int KxNoteEventRules::gatedDuration(int duration, int accent, int slur) {
    // A duration of -1 means no end and must pass unscaled, since appendEvents() tests for that
    // exact value.
    if (duration == -1) return -1;
    // Accent 1 halves the length whether or not there is a slur: 480 gives 240. A plain note below
    // keeps nine tenths, 480 giving 432, and other notes keep their full length.
    if (accent == 1) return int(std::trunc(double(duration) * 0.5));
    if (accent == 0 && slur == 0) return int(std::trunc(double(duration) * 0.9));
    return duration;
}

void KxNoteEventRules::appendShort(std::vector<KxMidiEvent>& out, int tick, std::uint8_t st, int data1, int data2) {
    KxMidiEvent e;
    e.tick = tick;
    e.bytes[0] = st;
    e.size = 1;
    // A negative argument means the byte is absent, which is how a two-byte message such as a
    // program change is formed.
    if (data1 >= 0) e.bytes[e.size++] = data7(data1);
    if (data2 >= 0) e.bytes[e.size++] = data7(data2);
    out.push_back(std::move(e));
}

void KxNoteEventRules::appendBend(std::vector<KxMidiEvent>& out, int tick, int channel, int value) {
    // Low seven bits first, as pitch bend messages require: 8192 goes out as 0 and 64.
    appendShort(out, tick, status(0xE0, channel), value & 0x7F, (value >> 7) & 0x7F);
}

void KxNoteEventRules::appendEvents(const KxPlayContainer& c, int startPosition, int channel, int oct,
                                   int& curDynamic, std::vector<KxMidiEvent>& out) {
    const int r = c.tick - startPosition;
    int d = gatedDuration(c.duration, c.accent, c.slur);
    // A negative room sets no limit. With room 400 a gated 432 becomes 400, while -1 is never
    // above the room and stays open-ended.
    if (c.room >= 0 && d > c.room) d = c.room;

    if (c.kind == kNoteKind) {
        // Middles of a tied chain sound nothing: the start switches the note
        // on, the end switches it off.
        if (c.tie != 2) {
            // Tie 0 gives an on and an off, 1 only the on, 3 only the off. A duration of -1 starts
            // the note without ending it, and one of 0 starts nothing.
            const bool on = (d > 0 || d == -1) && (c.tie == 0 || c.tie == 1);
            const bool off = d != -1 && (c.tie == 0 || c.tie == 3);
            auto velocityOf = [&](const KxPlayNote& n) {
                return std::clamp(n.velocity * c.vcoeff / 100, 0, 127);
            };
            auto inRange = [&](const KxPlayNote& n) {
                // A note moved out of range is dropped, not masked: 120 + 12 = 132 would otherwise
                // sound as note 4. Both loops share this test, so ons and offs agree.
                const int number = n.noteNumber + oct;
                return number >= 0 && number <= 127;
            };
            if (on)
                for (const auto& n : c.notes)
                    if (inRange(n)) appendShort(out, r, status(0x90, channel), n.noteNumber + oct, velocityOf(n));
            if (off)
                for (const auto& n : c.notes)
                    if (inRange(n)) appendShort(out, r + d, status(0x80, channel), n.noteNumber + oct, velocityOf(n));
        }
        if (c.pitchBendType != 0 && d > 0) {
            // At the start of a tied chain the bend stretches over the whole chain, not just the
            // first note. The chain length has not been through the limit above, so the room is
            // applied again.
            int curve = c.tie == 1 && c.chainDuration > 0 ? c.chainDuration : d;
            if (c.room >= 0) curve = std::min(curve, c.room);
            appendPitchBend(c.pitchBendType, c.pitchBendLength, c.pitchBendDepth, curve, r, channel, out);
        }
        return;
    }
    if (c.kind == kDynamicsKind) {
        // Dynamics of 80, 80 and 100 send two messages. After a reset to 0, a first value of 0
        // sends nothing.
        if (c.dynamicValue == curDynamic) return;
        curDynamic = c.dynamicValue;
        appendShort(out, r, status(0xB0, channel), kControlExpression, c.dynamicValue);
        return;
    }
    if (c.kind == kProgramChangeKind) {
        // Both bank bytes come before the program change, which is what makes a device apply them.
        appendShort(out, r, status(0xB0, channel), kControlBankMSB, c.bank00);
        appendShort(out, r, status(0xB0, channel), kControlBankLSB, c.bank32);
        appendShort(out, r, status(0xC0, channel), c.prgChange);
        return;
    }
    // Kinds 1, 4 and 5 give no events, nor do negative ones; from 6 up the message is described by
    // a table row.
    if (c.kind < kFirstMessageKind) return;

    const KxMidiStsInfo* row = KxStaff::getMidiStsInfo(c.kind);
    if (!row) return;
    if (row->status() == 0xF0) {
        // A body that is missing, too long or holds a status byte is skipped whole, so no partial
        // SysEx is queued.
        if (!c.sysExData || c.sysExData->size() > kMaxSysExBody) return;
        const auto& body = *c.sysExData;
        if (std::any_of(body.begin(), body.end(), [](std::uint8_t b) { return b & 0x80; })) return;
        KxMidiEvent e;
        e.tick = r;
        e.sysEx.reserve(body.size() + 2);
        e.sysEx.push_back(0xF0);
        e.sysEx.insert(e.sysEx.end(), body.begin(), body.end());
        e.sysEx.push_back(0xF7);
        out.push_back(std::move(e));
        return;
    }
    // A placeholder's value, or -1 when the message cannot be formed (a
    // note-addressed message whose note is missing or out of range).
    auto fill = [&](int templ, bool second) -> int {
        switch (templ) {
            case KxMidiStsInfo::kNoteNumber: {
                if (c.notes.empty()) return -1;
                const int number = c.notes.front().noteNumber + oct;
                return number >= 0 && number <= 127 ? number : -1;
            }
            case KxMidiStsInfo::kValue: return c.dynamic & 0xFF;
            case KxMidiStsInfo::kValue14: return second ? (c.dynamic >> 7) & 0x7F : c.dynamic & 0x7F;
            default: return templ & 0xFF;
        }
    };
    const int data1 = fill(row->data1(), false);
    if (data1 < 0) return;
    if (row->data2() == KxMidiStsInfo::kNone) {
        appendShort(out, r, status(row->status(), channel), data1);
        return;
    }
    // Both bytes are worked out before anything is appended, so a failure leaves no half message.
    const int data2 = fill(row->data2(), true);
    if (data2 < 0) return;
    appendShort(out, r, status(row->status(), channel), data1, data2);
}

void KxNoteEventRules::appendPitchBend(int type, int length, int depth, int duration, int offset, int channel,
                                       std::vector<KxMidiEvent>& out) {
    // Keeps the divisions by D below away from zero, and also leaves out the closing centre event.
    if (duration <= 0) return;
    const float L = float(length) / 100.0f;
    const int A = depth * kBendUnitsPerSemitone;
    const float D = float(duration);
    // No bend value is -1, so the first comparison with it always finds a change.
    int previous = -1;
    auto send = [&](int t, int p) {
        appendBend(out, offset + t, channel, p);
        previous = p;
    };

    // Types 1 and 2 send every step below the centre and end at the first
    // step above it, which sends the centre itself.
    auto belowCentre = [&](int t, float v) {
        const int p = std::max(0, kBendCentre + truncated(v));
        send(t, std::min(p, kBendCentre));
        return p <= kBendCentre;
    };

    switch (type) {
        case 1:
            // Rises from -A to the centre over the first L of the note. With length 50 and
            // duration 480 it is at -0.75 A at tick 120 and reaches the centre at 240. Length 0
            // holds -A throughout.
            for (int t = 0; t <= duration; t += kBendStepTicks) {
                const float x = float(t) / D;
                if (!belowCentre(t, L > 0 ? float(A) * (x * x / (L * L) - 1.0f) : -float(A))) break;
            }
            break;
        case 2: {
            // A length past 100 % would start the curve before the note.
            const int first = std::max(0, int(std::trunc(D * (1.0f - L))));
            // Falls from the centre to -A over the last L of the note. With length 25 and duration
            // 480 it starts at tick 360 and is at -A / 4 at tick 420.
            for (int t = first; t <= duration; t += kBendStepTicks) {
                const float w = float(t) / D - (1.0f - L);
                if (!belowCentre(t, L > 0 ? -float(A) * w * w / (L * L) : 0.0f)) break;
            }
            break;
        }
        case 3:
            for (int t = 0; t <= duration; t += kBendStepTicks) {
                const float x = float(t) / D;
                // The curve dips below the centre only while u lies within 0.1 of zero, with its
                // lowest point, -A, at u = 0. At length 0 that is from 0.2 to 0.4 of the note; at
                // length 100 from 0.4 to 0.8, so a greater length makes the dip later and wider.
                const double u = double(x) * (1.0 - double(L) / 2.0) - 0.3;
                const double v = double(A) * (100.0 * u * u - 1.0);
                int p = kBendCentre + truncated(v);
                if (p < 0) p = 0;
                if (p > kBendCentre) {
                    // Stretches above the centre are flattened to it and sent once, not at every
                    // step.
                    if (previous != kBendCentre) send(t, kBendCentre);
                    continue;
                }
                send(t, p);
            }
            break;
        case 4:
            for (int t = 0; t <= duration; t += kBendStepTicks) {
                const float x = float(t) / D;
                // Only the sign is used, so the pitch switches between the centre and the raised
                // value. The squared x makes the switching faster towards the end. Length 0 gives
                // one raised stretch, length 100 up to eleven.
                const double s = std::sin(-3.14159 * (20.0 * double(L) + 3.0) * double(x) * double(x));
                const int p = s > 0 ? std::min(kBendCentre + A, kBendMax) : kBendCentre;
                if (p != previous) send(t, p);
            }
            break;
        case 5:
            for (int t = 0; t <= duration; t += kBendStepTicks) {
                const float x = float(t) / D;
                const double u = double(x) * (1.0 - double(L) / 2.0) - 0.3;
                // Type 3 turned upside down: the same timing, but a rise to +A, held at kBendMax,
                // with the parts below the centre flattened.
                int p = kBendCentre - truncated(double(A) * (100.0 * u * u - 1.0));
                p = std::min(p, kBendMax);
                if (p < kBendCentre) {
                    if (previous != kBendCentre) send(t, kBendCentre);
                    continue;
                }
                send(t, p);
            }
            break;
        // An unknown type draws no curve but still gets the closing centre event.
        default: break;
    }
    // Every curve ends at rest pitch.
    appendBend(out, offset + duration, channel, kBendCentre);
}
