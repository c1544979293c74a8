/*
 * Holds the values of each part in rows of atomics and passes changes on to the shared MIDI
 * output. The setters store first and send afterwards, because the sending code reads destination,
 * channel and program back from the rows; destination and channel themselves are stored without
 * sending. Construction, loading and followFirstDestination() write the rows directly and so stay
 * silent, while refresh() and copy() send. Loading checks the whole archive in a local table
 * before it touches a row.
 */
#include "model/KxMidiInfo.h"

#include <typeinfo>

#include <algorithm>
#include <mutex>
#include <vector>

#include "model/KxMidiOutput.h"

namespace {

constexpr int kDefaultVolume = 80;
constexpr int kDefaultPan = 64;
constexpr int kDefaultReverb = 50;
constexpr int kDefaultChorus = 0;
// Sent by refresh() to every part alike; it is neither stored per part nor archived.
constexpr int kPitchBendRangeOnRefresh = 12;
// Parts below this follow the first destination by default and on loading.
constexpr int kPartsOnFirstDestination = 16;

// An empty list gives 0, the same value that marks a part without a destination.
std::int32_t firstDestinationId(const std::vector<vd::MidiEndpoint>& list) {
    return list.empty() ? 0 : std::int32_t(list.front().uniqueId);
}

// Ids are compared as signed 32-bit values, the form in which the rows and the archive hold them.
bool listsId(const std::vector<vd::MidiEndpoint>& list, std::int32_t id) {
    return std::any_of(list.begin(), list.end(),
                       [id](const vd::MidiEndpoint& e) { return std::int32_t(e.uniqueId) == id; });
}

}  // namespace

KxMidiInfo::KxMidiInfo() {
    const std::int32_t first = firstDestinationId(KxMidiOutput::shared().destinations());
    for (int i = 0; i < kPartCount; ++i) {
        auto p = std::size_t(i);
        _destId[p] = i < kPartsOnFirstDestination ? first : 0;
        // Channels repeat after 16 parts: parts 1 and 17 both start on channel 1.
        _channel[p] = i % 16;
        _prog[p] = 0;
        _vol[p] = kDefaultVolume;
        _pan[p] = kDefaultPan;
        _reverb[p] = kDefaultReverb;
        _chorus[p] = kDefaultChorus;
        _bank00[p] = 0;
        _bank32[p] = 0;
    }
}

// The result tells the setters whether anything was stored, so that an index such as 32 or -1 also
// sends nothing.
bool KxMidiInfo::put(Row& row, std::int32_t value, int part) {
    if (!validPart(part)) return false;
    row[std::size_t(part)].store(value);
    return true;
}

std::int32_t KxMidiInfo::destId(int part) const { return get(_destId, part); }
void KxMidiInfo::setDestId(std::int32_t destId, int part) { put(_destId, destId, part); }
std::int32_t KxMidiInfo::channel(int part) const { return get(_channel, part); }
void KxMidiInfo::setChannel(std::int32_t channel, int part) { put(_channel, channel, part); }
std::int32_t KxMidiInfo::prog(int part) const { return get(_prog, part); }
std::int32_t KxMidiInfo::bank00(int part) const { return get(_bank00, part); }
std::int32_t KxMidiInfo::bank32(int part) const { return get(_bank32, part); }

// Program and both bank values go out together, so a change to any one of the three re-sends them
// all, on the part's current destination and channel.
void KxMidiInfo::sendProgram(int part) const {
    KxMidiOutput::shared().sendProgramChange(std::uint32_t(destId(part)), channel(part), prog(part),
                                                      bank00(part), bank32(part));
}

void KxMidiInfo::setProg(std::int32_t prog, int part) {
    // The row must be written before the send, since sendProgram() reads the program from it.
    if (put(_prog, prog, part)) sendProgram(part);
}

void KxMidiInfo::setBank00(std::int32_t value, int part) {
    if (put(_bank00, value, part)) sendProgram(part);
}

void KxMidiInfo::setBank32(std::int32_t value, int part) {
    if (put(_bank32, value, part)) sendProgram(part);
}

// The controller rows and their sends, by controller kind.
bool KxMidiInfo::validKind(int kind) { return kind >= kVolume && kind <= kPan; }

// A switch rather than a table of member pointers: one compiler's bounds
// sanitizer made such a table always answer with its first entry.
const KxMidiInfo::Row& KxMidiInfo::controlRow(int kind) const {
    // The default answers with the volume row, so callers check validKind() first; otherwise an
    // unknown kind would read or overwrite the volume.
    switch (kind) {
        case kReverb: return _reverb;
        case kChorus: return _chorus;
        case kPan: return _pan;
        default: return _vol;
    }
}

std::int32_t KxMidiInfo::control(int kind, int part) const {
    return validKind(kind) ? get(controlRow(kind), part) : 0;
}

void KxMidiInfo::setControl(std::int32_t value, int kind, int part) {
    // The kind is tested before the row is looked up, and a part out of range stops here too,
    // before anything is sent.
    if (!validKind(kind) || !put(controlRow(kind), value, part)) return;
    auto& out = KxMidiOutput::shared();
    const auto dest = std::uint32_t(destId(part));
    const int ch = channel(part);
    switch (kind) {
        case kVolume: out.sendVolumeChange(dest, ch, value); break;
        case kReverb: out.sendReverbChange(dest, ch, value); break;
        case kChorus: out.sendChorusChange(dest, ch, value); break;
        case kPan: out.sendPanChange(dest, ch, value); break;
    }
}

bool KxMidiInfo::followFirstDestination(const std::vector<vd::MidiEndpoint>& present) {
    const std::int32_t first = firstDestinationId(present);
    // With nothing present there is nowhere to move to, and storing 0 over 0 would wrongly count
    // as a move.
    if (first == 0) return false;
    bool moved = false;
    for (int i = 0; i < kPartsOnFirstDestination; ++i) {
        // Set anew for each part, because a failed exchange writes the value it found into this
        // variable.
        std::int32_t none = 0;
        // The exchange replaces only a 0, in one atomic step, so a destination set meanwhile by
        // another thread is not overwritten. It stands left of the "or" so that it still runs
        // after an earlier part has moved.
        moved = _destId[std::size_t(i)].compare_exchange_strong(none, first) || moved;
    }
    return moved;
}

void KxMidiInfo::refresh() const {
    auto& manager = KxMidiOutput::shared();
    for (int i = 0; i < kPartCount; ++i) {
        const auto dest = std::uint32_t(destId(i));
        const int ch = channel(i);
        // The reset comes first so that it cannot undo the controller values sent after it.
        manager.resetAllController(dest, ch);
        sendProgram(i);
        manager.sendVolumeChange(dest, ch, control(kVolume, i));
        manager.sendReverbChange(dest, ch, control(kReverb, i));
        manager.sendChorusChange(dest, ch, control(kChorus, i));
        manager.sendPanChange(dest, ch, control(kPan, i));
        manager.sendPicthBendRenge(dest, ch, kPitchBendRangeOnRefresh);
    }
}

// The new set-up starts from the constructor's defaults, and every value of all 32 parts is then
// overwritten.
std::shared_ptr<KxMidiInfo> KxMidiInfo::copy() const {
    auto c = std::make_shared<KxMidiInfo>();
    for (int i = 0; i < kPartCount; ++i) {
        // Destination and channel must be set before the rest: the setters below send to whatever
        // the copy holds at that moment, which would otherwise be the defaults.
        c->setDestId(destId(i), i);
        c->setChannel(channel(i), i);
        c->setProg(prog(i), i);
        for (int kind : {kVolume, kReverb, kChorus, kPan}) c->setControl(control(kind, i), kind, i);
        // setProg() above has already sent the program with the copy's default banks of 0, and
        // each bank setter sends it again. Only the last of the three sends carries both bank
        // values.
        c->setBank00(bank00(i), i);
        c->setBank32(bank32(i), i);
    }
    return c;
}

// Part by part, in the order the reader expects. Pan follows volume here, unlike in ControlKind,
// so the enum's order cannot stand in for this one.
void KxMidiInfo::encodeWithCoder(vd::ArchiveWriter& coder) const {
    for (int i = 0; i < kPartCount; ++i) {
        coder.encodeInt32(destId(i));
        coder.encodeInt32(channel(i));
        coder.encodeInt32(prog(i));
        coder.encodeInt32(control(kVolume, i));
        coder.encodeInt32(control(kPan, i));
        coder.encodeInt32(control(kReverb, i));
        coder.encodeInt32(control(kChorus, i));
        coder.encodeInt32(bank00(i));
        coder.encodeInt32(bank32(i));
    }
}

void KxMidiInfo::initWithCoder(vd::ArchiveReader& coder) {
    // Fetched once, so that every part is judged against the same list of destinations.
    const auto present = KxMidiOutput::shared().destinations();
    const int version = coder.versionForClassName(kClassName);
    if (version < 0 || version > kClassVersion) {
        coder.fail("KxMidiInfo: unknown class version " + std::to_string(version));
        return;
    }
    // Versions 0 and 1 hold parts 0 to 15 only.
    const int storedParts = version < 2 ? 16 : kPartCount;

    struct Part {
        std::int32_t dest, channel, prog, vol, pan, reverb, chorus, bank00, bank32;
    };
    // Filled with the current values first, so that whatever an older archive lacks keeps its
    // present setting: parts 16 to 31 before version 2, and the banks in version 0.
    std::array<Part, kPartCount> parts{};
    for (int i = 0; i < kPartCount; ++i)
        parts[std::size_t(i)] = {destId(i), channel(i),        prog(i),   control(kVolume, i), control(kPan, i),
                                 control(kReverb, i), control(kChorus, i), bank00(i), bank32(i)};

    // Every value but the destination goes out as a MIDI byte (the channel
    // into the status byte): reject what does not fit instead of sending
    // something else.
    auto readByte = [&coder](std::int32_t maxValue, const char* what, int part) {
        std::int32_t v = coder.decodeInt32();
        // Checked only while the read is still good, so a range message does not follow an earlier
        // failure. A channel of 16 or a program of 128 fails the load.
        if (!coder.failed() && (v < 0 || v > maxValue))
            coder.fail("KxMidiInfo: part " + std::to_string(part) + " has " + what + " " + std::to_string(v) +
                       " outside 0 to " + std::to_string(maxValue));
        return v;
    };

    for (int i = 0; i < storedParts && !coder.failed(); ++i) {
        Part& p = parts[std::size_t(i)];
        p.dest = coder.decodeInt32();
        p.channel = readByte(15, "channel", i);
        p.prog = readByte(127, "program", i);
        p.vol = readByte(127, "volume", i);
        p.pan = readByte(127, "pan", i);
        p.reverb = readByte(127, "reverb", i);
        p.chorus = readByte(127, "chorus", i);
        // Parts 0 to 15 whose stored destination is not present move to the first one that is.
        // When none is present the stored id is kept, and parts 16 to 31 keep theirs in any case.
        if (i < kPartsOnFirstDestination && !present.empty() && !listsId(present, p.dest))
            p.dest = firstDestinationId(present);
        if (version > 0) {
            p.bank00 = readByte(127, "bank MSB", i);
            p.bank32 = readByte(127, "bank LSB", i);
        }
    }
    // Leaving here on failure keeps the set-up exactly as it was, since no row has been written
    // yet.
    if (coder.failed()) return;

    // Stored directly, not through the setters, so loading sends nothing; refresh() sends the
    // set-up. Each value is atomic but the part as a whole is not: a thread reading meanwhile can
    // see old and new values mixed.
    for (int i = 0; i < kPartCount; ++i) {
        const Part& p = parts[std::size_t(i)];
        auto s = std::size_t(i);
        _destId[s] = p.dest;
        _channel[s] = p.channel;
        _prog[s] = p.prog;
        _vol[s] = p.vol;
        _pan[s] = p.pan;
        _reverb[s] = p.reverb;
        _chorus[s] = p.chorus;
        _bank00[s] = p.bank00;
        _bank32[s] = p.bank32;
    }
}

void registerMidiInfoArchiveClass() {
    static std::once_flag once;
    // Repeated calls, from several threads too, register the class a single time.
    std::call_once(once, [] {
        vd::ArchiveRegistry::shared().registerClass<KxMidiInfo>(KxMidiInfo::kClassName, KxMidiInfo::kClassVersion);
    });
}

std::optional<std::string> KxMidiInfo::archiveFault() const {
    // A derived class gets no verdict, since only this class's own values are checked below.
    if (typeid(*this) != typeid(KxMidiInfo)) return std::nullopt;
    // Every value but the destination must be a MIDI byte (the channel a
    // channel number), as the reader demands.
    for (int i = 0; i < kPartCount; ++i) {
        const int bytes[] = {prog(i),   control(kVolume, i), control(kPan, i), control(kReverb, i),
                             control(kChorus, i), bank00(i), bank32(i)};
        // The limits match those of initWithCoder(), 15 for the channel and 127 for the rest, so a
        // set-up that passes is not refused for its ranges when read back. The first part that
        // fails is the one named.
        bool sound = channel(i) >= 0 && channel(i) <= 15;
        for (int v : bytes) sound = sound && v >= 0 && v <= 127;
        if (!sound) return "KxMidiInfo: part " + std::to_string(i) + " has a value outside its MIDI range";
    }
    return std::string();
}
