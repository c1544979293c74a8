/*
 * Turns requests for MIDI output into packet lists and hands them to the installed back-end. A
 * send to one destination looks the id up in the manager's cached endpoint list, builds its own
 * list and passes it to sendList(), where an empty list stops. Timed sends convert tick offsets to
 * host time with timeStampAt(), and playback takes its events from KxNoteEventRules. A registry of
 * weak pointers spreads one set-up change to the living managers, each of which swaps its endpoint
 * list before it posts. Where the shared-manager mutex and the registry mutex are both needed, the
 * shared one is taken first.
 */
#include "midi/output/KxMIDIManager.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "midi/output/KxNoteEventRules.h"
#include "platform/HostClock.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

namespace {

void logLine(const char* message) { std::fprintf(stderr, "KxMIDIManager: %s\n", message); }

// Every manager alive, so that one set-up change reaches each of them. Held
// weakly: a track's manager dies with its track.
struct Registry {
    // Guards both fields below. It is not recursive, so code that holds it must not construct a
    // manager, call create() or run setupChangedForAll().
    std::mutex mutex;
    std::vector<std::weak_ptr<KxMIDIManager>> managers;
    // The back-end that last had the handler set; used only to compare addresses.
    const vd::MidiBackend* hooked = nullptr;
};

// Never destroyed: a back-end's thread may announce a set-up change while
// the static destructors run.
Registry& registry() {
    static auto* r = new Registry;
    return *r;
}

// The shared manager: made on first use by any thread, ended by the program
// once no thread sends through it.
std::mutex gSharedMutex;
// Points at a heap-held shared_ptr rather than at the manager, so deleting the holder drops one
// reference. A thread that owns another, as setupChangedForAll() does while it notifies, keeps the
// manager alive until it is done.
std::atomic<std::shared_ptr<KxMIDIManager>*> gShared{nullptr};

// Matches the names in drmPatch() position for position: entry 4 is 25, the "Analog Set". The
// index is the only link between the two tables, so they must change together.
constexpr std::array<int, 9> kDrumSetPrograms = {0, 8, 16, 24, 25, 32, 40, 48, 56};

constexpr int kControlBankMSB = 0;
constexpr int kControlDataEntryMSB = 6;
constexpr int kControlVolume = 7;
constexpr int kControlPan = 10;
constexpr int kControlExpression = 11;
constexpr int kControlBankLSB = 32;
constexpr int kControlDataEntryLSB = 38;
constexpr int kControlReverb = 91;
constexpr int kControlChorus = 93;
constexpr int kControlRPNLSB = 100;
constexpr int kControlRPNMSB = 101;
constexpr int kControlAllSoundOff = 120;
constexpr int kControlResetAll = 121;

}  // namespace

KxMIDIManager& KxMIDIManager::sharedInstance() {
    // Quick path without the mutex. The acquire pairs with the release store below, so a thread
    // that sees the pointer also sees the finished manager.
    if (auto* shared = gShared.load(std::memory_order_acquire)) return **shared;
    std::lock_guard lock(gSharedMutex);
    // Tested again under the lock, because another thread may have made the manager since the
    // first load. create() takes the registry mutex in here, which fixes the order of the two
    // locks.
    if (!gShared.load()) gShared.store(new std::shared_ptr<KxMIDIManager>(create()), std::memory_order_release);
    return **gShared.load();
}

void KxMIDIManager::endShared() {
    std::lock_guard lock(gSharedMutex);
    // The pointer is cleared as the holder is taken, so a second call deletes null and does
    // nothing. References from sharedInstance() do not keep the manager alive, so their users must
    // have finished; a later sharedInstance() call makes a new manager.
    delete gShared.exchange(nullptr);
}

std::shared_ptr<KxMIDIManager> KxMIDIManager::create() {
    // Built before the registry is locked, since the constructor locks the same mutex and would
    // deadlock.
    auto manager = std::make_shared<KxMIDIManager>(Key{});
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    // Expired entries are swept out at each creation, so the list does not grow with every track
    // that came and went.
    std::erase_if(r.managers, [](const std::weak_ptr<KxMIDIManager>& w) { return w.expired(); });
    r.managers.push_back(manager);
    return manager;
}

KxMIDIManager::KxMIDIManager(Key) {
    vd::MidiBackend& backend = vd::MidiSystem::backend();
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        // The first manager to meet a back-end sets the handler; later ones find the address equal
        // and skip it. The lock is held meanwhile, so a back-end must not call the handler from
        // inside setSetupChangedHandler(): setupChangedForAll() would wait for this same mutex.
        if (r.hooked != &backend) {
            hookBackend(backend);
            r.hooked = &backend;
        }
    }
    // Needs no _listMutex, as no other thread can reach the manager before its constructor
    // returns.
    _destinations = std::make_shared<const std::vector<vd::MidiEndpoint>>(backend.destinations());
}

void KxMIDIManager::hookBackend(vd::MidiBackend& backend) {
    // The handler captures no manager, so it stays valid while managers come and go.
    backend.setSetupChangedHandler([] { setupChangedForAll(); });
}

namespace {

// The managers as the model's outputs.
class ManagerProvider final : public KxMidiOutput::Provider {
public:
    KxMidiOutput& sharedOutput() override { return KxMIDIManager::sharedInstance(); }
    std::shared_ptr<KxMidiOutput> makeTrackOutput() override { return KxMIDIManager::create(); }
};

}  // namespace

void KxMIDIManager::useBackend(std::unique_ptr<vd::MidiBackend> backend) {
    // Static because setProvider() gets a bare pointer, which has to outlast this call.
    static ManagerProvider provider;
    KxMidiOutput::setProvider(&provider);
    vd::MidiSystem::setBackend(std::move(backend));
    // Fetched again from MidiSystem, because the unique_ptr parameter has been moved from.
    vd::MidiBackend& installed = vd::MidiSystem::backend();
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        // Set without the constructor's address comparison, which could miss a new back-end placed
        // at the address of a freed one.
        hookBackend(installed);
        r.hooked = &installed;
    }
    // Called after the block has released the registry mutex, which it locks again itself.
    setupChangedForAll();
}

void KxMIDIManager::setupChangedForAll() {
    // Copied under the lock and walked without it, so an observer of the post may make a manager,
    // which needs the registry mutex.
    std::vector<std::weak_ptr<KxMIDIManager>> managers;
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        managers = r.managers;
    }
    // Each manager is kept alive while it handles the change, even when an
    // observer of its post lets go of it.
    for (auto& weak : managers)
        if (auto m = weak.lock()) m->midiSetupChanged();
}

void KxMIDIManager::midiSetupChanged() {
    // The back-end is queried outside _listMutex, so sends wait only for the pointer swap. The
    // swap comes before the post, so observers that call destinations() get the new list.
    auto fresh = std::make_shared<const std::vector<vd::MidiEndpoint>>(vd::MidiSystem::backend().destinations());
    {
        std::lock_guard lock(_listMutex);
        _destinations = std::move(fresh);
    }
    auto& center = vd::NotificationCenter::defaultCenter();
    if (vd::MainThread::isMainThread())
        center.post(kMIDIDidChangeNotification, this);
    else
        center.postFromAnyThread(kMIDIDidChangeNotification, this);
}

std::shared_ptr<const std::vector<vd::MidiEndpoint>> KxMIDIManager::destinationList() const {
    // The returned pointer keeps its list alive after the lock is released, so a caller can loop
    // over it while midiSetupChanged() installs the next one. Lists are replaced, never edited in
    // place.
    std::lock_guard lock(_listMutex);
    return _destinations;
}

std::vector<vd::MidiEndpoint> KxMIDIManager::destinations() const { return *destinationList(); }

std::optional<vd::MidiEndpoint> KxMIDIManager::endpointFromId(std::uint32_t uniqueId) const {
    auto list = destinationList();
    for (auto& e : *list)
        if (e.uniqueId == uniqueId) return e;
    return std::nullopt;
}

bool KxMIDIManager::knowsDestination(std::uint32_t destId) const {
    auto list = destinationList();
    return std::any_of(list->begin(), list->end(), [destId](const vd::MidiEndpoint& e) { return e.uniqueId == destId; });
}

bool KxMIDIManager::setMetronomeOnOff(bool itemIsOn) {
    // The state passed in decides, not the stored flag: true switches the metronome off even if it
    // was off already.
    bool on = !itemIsOn;
    _isMetronomeOn.store(on);
    return on;
}

// ---- class tables

const std::vector<std::string>& KxMIDIManager::gmPatch() {
    // A name's position is its zero-based program number, so entry 24 is "Acoustic Guitar(n)".
    // Adding or removing an entry would shift the names after it.
    static const std::vector<std::string> names = {
        "Acoustic Grand Piano", "Bright Acoustic Piano", "Electric Grand Piano", "Honky-tonk Piano",
        "Electric Piano 1", "Electric Piano 2", "Harpsichord", "Clavi",
        "Celesta", "Glockenspiel", "Music Box", "Vibraphone", "Marimba", "Xylophone", "Tubular Bells", "Dulcimer",
        "Drawbar Organ", "Percussive Organ", "Rock Organ", "Church Organ", "Reed Organ", "Accordion", "Harmonica",
        "Tango Accordion",
        "Acoustic Guitar(n)", "Acoustic Guitar(s)", "Electric Guitar(jazz)", "Electric Guitar(clean)",
        "Electric Guitar(muted)", "Overdriven Guitar", "Distortion Guitar", "Guitar Harmonics",
        "Acoustic Bass", "Electric Bass(finger)", "Electric Bass(pick)", "Fretless Bass", "Slap Bass 1",
        "Slap Bass 2", "Synth Bass 1", "Synth Bass 2",
        "Violin", "Viola", "Cello", "Contrabass", "Tremolo Strings", "Pizzicato Strings", "Orchestral Strings",
        "Timpani",
        "String Ensemble 1", "String Ensemble 2", "Synthstrings 1", "Synthstrings 2", "Choir Aahs", "Voice Oohs",
        "Synth Voice", "Orchestra Hit",
        "Trumpet", "Trombone", "Tuba", "Muted Trumpet", "French Horn", "Brass Section", "SynthBrass 1",
        "Synth Brass 2",
        "Soprano Sax", "Alto Sax", "Tenor Sax", "Baritone Sax", "Oboe", "English Horn", "Bassoon", "Clarinet",
        "Piccolo", "Flute", "Recoder", "Pan Flute", "Blown Bottle", "Shakuhachi", "Whistle", "Ocarina",
        "Lead 1", "Lead 2", "Lead 3", "Lead 4", "Lead 5", "Lead 6", "Lead 7", "Lead 8",
        "Pad 1", "Pad 2", "Pad 3", "Pad 4", "Pad 5", "Pad 6", "Pad 7", "Pad 8",
        "Fx 1", "Fx 2", "Fx 3", "Fx 4", "Fx 5", "Fx 6", "Fx 7", "Fx 8",
        "Sitar", "Banjo", "Shamisen", "Koto", "Kalimba", "Bag Pipe", "Fiddle", "Shanai",
        "Tinkle Bell", "Agogo", "Steel Drums", "Woodblock", "Taiko Drum", "Melodic Tam", "Synth Drum",
        "Reverse Cynbal",
        "Guitar Fret Noise", "Breth Noise", "Seashore", "Bird Noise", "TElephone Ring", "Helicopter", "Applause",
        "Gunshot",
    };
    return names;
}

const std::vector<std::string>& KxMIDIManager::drmPatch() {
    static const std::vector<std::string> names = {
        "Standard Set", "Room Set", "Power Set", "Electric Set", "Analog Set",
        "Jazz Set", "Brush Set", "Orchestra Set", "SFX Set",
    };
    return names;
}

int KxMIDIManager::drmPatchNoFromIndex(int index) {
    // Checked while still signed, since a negative index would turn into a huge std::size_t. Index
    // 3 gives 24; -1 and 9 give 0.
    if (index < 0 || index >= int(kDrumSetPrograms.size())) return 0;
    return kDrumSetPrograms[std::size_t(index)];
}

int KxMIDIManager::drmPatchIndexFromNo(int programNo) {
    auto it = std::find(kDrumSetPrograms.begin(), kDrumSetPrograms.end(), programNo);
    // 25 gives index 4, while 26 is not in the table and gives 0. A result of 0 therefore also
    // stands for "not found", not just for program 0.
    return it == kDrumSetPrograms.end() ? 0 : int(it - kDrumSetPrograms.begin());
}

// ---- immediate messages

bool KxMIDIManager::sendList(std::uint32_t destId, const vd::MidiPacketList& list) {
    // A list is also empty when its only message did not fit, so this test covers callers that
    // ignore the result of add().
    if (list.empty()) return false;
    return vd::MidiSystem::backend().send(destId, list);
}

void KxMIDIManager::sendGMsytemOn(std::uint32_t destId, int type) {
    static const std::vector<std::uint8_t> gm2 = {0xF0, 0x7E, 0x7F, 0x09, 0x03, 0xF7};
    static const std::vector<std::uint8_t> gs = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
    static const std::vector<std::uint8_t> xg = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};
    static const std::vector<std::uint8_t> roland48 = {0xF0, 0x41, 0x10, 0x00, 0x48, 0x12, 0x00,
                                                       0x00, 0x00, 0x00, 0x00, 0x00, 0xF7};
    static const std::vector<std::uint8_t> gm = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    if (!knowsDestination(destId)) return;
    // Types 1 to 4 replace this default; any other value, 0 and negatives included, sends the gm
    // message.
    const std::vector<std::uint8_t>* bytes = &gm;
    switch (type) {
        case 1: bytes = &gm2; break;
        case 2: bytes = &gs; break;
        case 3: bytes = &xg; break;
        case 4: bytes = &roland48; break;
        default: break;
    }
    vd::MidiPacketList list(kImmediateListSize);
    list.init();
    list.add(0, *bytes);
    sendList(destId, list);
}

void KxMIDIManager::sendController(std::uint32_t destId, int channel, int controller, int value) {
    if (!knowsDestination(destId)) return;
    // Masking wraps instead of clamping: a value of 128 goes out as 0 and channel 16 as channel 0.
    // Callers that want a limit must apply it first.
    const std::uint8_t msg[3] = {statusByte(0xB0, channel), dataByte(controller), dataByte(value)};
    vd::MidiPacketList list(kImmediateListSize);
    list.init();
    list.add(0, msg, sizeof msg);
    sendList(destId, list);
}

void KxMIDIManager::sendAllNoteOff(std::uint32_t destId, int channel) {
    // Controller 120 is All Sound Off, which cuts release tails too, where All Notes Off (123)
    // only releases the keys.
    sendController(destId, channel, kControlAllSoundOff, 0);
}

void KxMIDIManager::resetAllController(std::uint32_t destId, int channel) {
    // Leaves _curDynamicValue as it is; initDynamic() is the separate call that sets it back to 0.
    sendController(destId, channel, kControlResetAll, 0);
}

void KxMIDIManager::sendProgramChange(std::uint32_t destId, int channel, int program, int bank00, int bank32) {
    if (!knowsDestination(destId)) return;
    const std::uint8_t cc = statusByte(0xB0, channel);
    const std::uint8_t msb[3] = {cc, kControlBankMSB, dataByte(bank00)};
    const std::uint8_t lsb[3] = {cc, kControlBankLSB, dataByte(bank32)};
    const std::uint8_t pc[2] = {statusByte(0xC0, channel), dataByte(program)};
    vd::MidiPacketList list(kImmediateListSize);
    list.init();
    // The order matters: a device stores the two bank bytes and applies them at the next program
    // change. The chain stops at the first message that does not fit.
    list.add(0, msb, 3) && list.add(0, lsb, 3) && list.add(0, pc, 2);
    sendList(destId, list);
}

void KxMIDIManager::sendVolumeChange(std::uint32_t destId, int channel, int volume) {
    sendController(destId, channel, kControlVolume, volume);
}

void KxMIDIManager::sendExpression(std::uint32_t destId, int channel, int value) {
    // Does not update _curDynamicValue, so makeNotesPacket() goes on comparing dynamics with the
    // last value it handled itself.
    sendController(destId, channel, kControlExpression, value);
}

int KxMIDIManager::auditionVelocityCoefficient() {
    // The same rule as a new note container's coefficient: a stored 0 would
    // make every click silent and is refused; 1 to 100 stand.
    auto& defaults = vd::UserDefaults::standard();
    if (!defaults.objectForKey("InitialVelocity")) return 60;
    const auto v = defaults.integerForKey("InitialVelocity");
    // The limit is applied in 64 bits before narrowing to int: -5 gives 60, 45 stays 45 and 250
    // gives 100.
    return v < 1 ? 60 : int(std::min<std::int64_t>(v, 100));
}

void KxMIDIManager::sendNoteOn(std::uint32_t destId, int channel, int noteNumber, int velocity,
                               std::uint64_t hostTime) {
    if (!knowsDestination(destId)) return;
    // Multiplied before dividing, as integer division would otherwise lose the fraction: velocity
    // 90 at coefficient 60 gives 5400 / 100 = 54.
    const int scaled = std::clamp(velocity * auditionVelocityCoefficient() / 100, 0, 127);
    const std::uint8_t msg[3] = {statusByte(0x90, channel), dataByte(noteNumber), dataByte(scaled)};
    vd::MidiPacketList list(kTimedListSize);
    list.init();
    if (list.add(hostTime, msg, sizeof msg)) sendList(destId, list);
}

void KxMIDIManager::sendNoteOff(std::uint32_t destId, int channel, int noteNumber, int velocity,
                                std::uint64_t hostTime) {
    if (!knowsDestination(destId)) return;
    // The note-off carries the velocity its note-on went out with.
    const int scaled = std::clamp(velocity * auditionVelocityCoefficient() / 100, 0, 127);
    const std::uint8_t msg[3] = {statusByte(0x80, channel), dataByte(noteNumber), dataByte(scaled)};
    vd::MidiPacketList list(kTimedListSize);
    list.init();
    if (list.add(hostTime, msg, sizeof msg)) sendList(destId, list);
}

void KxMIDIManager::sendReverbChange(std::uint32_t destId, int channel, int reverb) {
    sendController(destId, channel, kControlReverb, reverb);
}

void KxMIDIManager::sendChorusChange(std::uint32_t destId, int channel, int chorus) {
    sendController(destId, channel, kControlChorus, chorus);
}

void KxMIDIManager::sendPanChange(std::uint32_t destId, int channel, int pan) {
    sendController(destId, channel, kControlPan, pan);
}

void KxMIDIManager::sendPicthBendRenge(std::uint32_t destId, int channel, int renge) {
    if (!knowsDestination(destId)) return;
    const std::uint8_t cc = statusByte(0xB0, channel);
    // Controllers 101 and 100 select registered parameter 0, the pitch bend range, and data entry
    // then writes to whatever is selected, so the selection has to go first. The coarse byte
    // counts semitones and the fine byte, here 0, cents.
    const std::uint8_t msgs[4][3] = {
        {cc, kControlRPNMSB, 0},
        {cc, kControlRPNLSB, 0},
        {cc, kControlDataEntryMSB, dataByte(renge)},
        {cc, kControlDataEntryLSB, 0},
    };
    vd::MidiPacketList list(kImmediateListSize);
    list.init();
    for (auto& m : msgs)
        if (!list.add(0, m, 3)) break;
    sendList(destId, list);
}

void KxMIDIManager::sendSysEx(std::uint32_t destId, const std::vector<std::uint8_t>* data) {
    if (!data || !knowsDestination(destId)) return;
    // A cut-off SysEx would reach the device looking complete; refuse it whole.
    if (data->size() > kMaxSysExBody) {
        std::fprintf(stderr, "KxMIDIManager: SysEx of %zu bytes is longer than %zu; not sent\n", data->size(),
                     kMaxSysExBody);
        return;
    }
    // SysEx data bytes have the top bit clear. The body must come without its F0 and F7, since
    // both would be caught here; they are added below.
    if (std::any_of(data->begin(), data->end(), [](std::uint8_t b) { return b & 0x80; })) {
        logLine("SysEx body holds a status byte; not sent");
        return;
    }
    std::vector<std::uint8_t> msg;
    msg.reserve(data->size() + 2);
    msg.push_back(0xF0);
    msg.insert(msg.end(), data->begin(), data->end());
    msg.push_back(0xF7);
    // The longest message is 255 + 2 = 257 bytes, which fits the 300-byte buffer with room for the
    // list's own fields. An empty body passes the checks and goes out as F0 F7.
    vd::MidiPacketList list(kSysExListSize);
    list.init();
    if (list.add(0, msg)) sendList(destId, list);
}

void KxMIDIManager::midiMessegeSend(const std::uint8_t* bytes, std::size_t size, std::uint32_t destId) {
    if (!bytes || size == 0 || !knowsDestination(destId)) return;
    vd::MidiPacketList list(kRawListSize);
    list.init();
    if (list.add(0, bytes, size)) sendList(destId, list);
}

void KxMIDIManager::sendMIDIFlushOutput(std::uint32_t destId) {
    // An unknown id is passed on as 0, which widens the flush to all destinations.
    vd::MidiSystem::backend().flush(knowsDestination(destId) ? destId : 0);
}

// ---- timed messages

std::uint64_t KxMIDIManager::convertTimeStampfromDuration(int ticks, int beatDuration, int bpm) {
    if (beatDuration < 1 || bpm < 1) return 0;
    // At 960 ticks to the beat and tempo 120 this is 960 x 120 / 60 = 1920 ticks a second, so 480
    // ticks span a quarter of a second.
    const float ticksPerSecond = float(beatDuration) * float(bpm) / 60.0f;
    const double span = double(ticks) * double(vd::HostClock::kFrequency) / double(ticksPerSecond);
    // Goes through the signed type because converting a negative double straight to an unsigned
    // integer is undefined.
    return std::uint64_t(std::int64_t(std::trunc(span)));
}

std::uint64_t KxMIDIManager::timeStampAt(std::uint64_t start, int ticks, int beatDuration, int bpm) {
    if (ticks >= 0) return start + convertTimeStampfromDuration(ticks, beatDuration, bpm);
    // The offset is made positive so that the span can be compared with the start before
    // subtracting. INT32_MIN has no positive counterpart in an int, so the largest int replaces
    // it.
    const std::uint64_t back = convertTimeStampfromDuration(ticks == INT32_MIN ? INT32_MAX : -ticks, beatDuration, bpm);
    return start > back ? start - back : 0;
}

vd::MidiPacketList KxMIDIManager::makeNotesPacket(int channel, const std::vector<KxPlayContainer>& notes,
                                                  int startPosition, std::uint64_t startTimeStamp, int beatDuration,
                                                  int bpm, int oct) {
    std::vector<KxMidiEvent> events;
    events.reserve(notes.size() * 2);
    // Loaded once, carried by reference through the containers in order, and stored after the
    // last, so a dynamics container is compared with the one before it. Load and store are
    // separate steps, so one manager's note stream belongs on one thread.
    int dynamic = _curDynamicValue.load();
    for (const auto& c : notes) KxNoteEventRules::appendEvents(c, startPosition, channel, oct, dynamic, events);
    _curDynamicValue.store(dynamic);

    // The buffer is sized from the finished events because their number is not known beforehand:
    // chords, bends and skipped notes all change it. One note's on and off need the header plus
    // twice the overhead and three bytes.
    std::size_t capacity = vd::MidiPacketList::kHeaderSize;
    for (const auto& e : events) capacity += vd::MidiPacketList::kPacketOverhead + e.length();
    vd::MidiPacketList list(capacity);
    list.init();
    // Events go in container by container, not sorted by time, so a long note's off can stand
    // before the earlier on of the next container.
    for (const auto& e : events)
        list.add(timeStampAt(startTimeStamp, e.tick, beatDuration, bpm), e.data(), e.length());
    return list;
}

void KxMIDIManager::sendNotes(std::uint32_t destId, int channel, const std::vector<KxPlayContainer>& notes,
                              int startPosition, std::uint64_t startTimeStamp, int beatDuration, int bpm, int oct) {
    // Tested before the packet is built, because building it updates _curDynamicValue. Otherwise
    // an expression value that was never sent would be remembered, and the next equal one skipped.
    if (!knowsDestination(destId)) return;
    sendList(destId, makeNotesPacket(channel, notes, startPosition, startTimeStamp, beatDuration, bpm, oct));
}

void KxMIDIManager::sendMetronome(int beat, int numerator, std::uint64_t startTimeStamp, int beatDuration, int bpm) {
    if (!_isMetronomeOn.load()) return;
    const auto& defaults = vd::UserDefaults::standard();
    const auto destId = std::uint32_t(defaults.integerForKey(kMetronomeEndPointKey));
    const auto channel = defaults.integerForKey(kMetronomeChannelKey);
    // The channel is counted from 0 and refused when out of range, not masked, so a bad preference
    // does not click on another channel.
    if (!knowsDestination(destId) || channel < 0 || channel > 15) return;
    const int n = numerator > 0 ? numerator : 1;
    // A negative beat gives a negative remainder, hence the abs: in 4/4, beat -4 is a top beat and
    // beat -3 is not. A numerator below 1 counts as 1, which makes every beat a top beat.
    const bool top = std::abs(beat % n) == 0;
    const auto note = defaults.integerForKey(top ? kMetronomeTopBeatNoteKey : kMetronomeOffBeatNoteKey);
    if (note < 0 || note > 127) return;
    const std::uint8_t velocity = top ? 0x50 : 0x3C;
    const std::uint8_t on[3] = {statusByte(0x90, int(channel)), std::uint8_t(note), velocity};
    const std::uint8_t off[3] = {statusByte(0x80, int(channel)), std::uint8_t(note), velocity};
    vd::MidiPacketList list(kTimedListSize);
    list.init();
    // The off is added only if the on fitted, and both share one list.
    list.add(startTimeStamp, on, 3) && list.add(timeStampAt(startTimeStamp, 120, beatDuration, bpm), off, 3);
    sendList(destId, list);
}

void KxMIDIManager::sendToAll(std::uint64_t timeStamp, const std::uint8_t* bytes, std::size_t size) {
    vd::MidiPacketList list(kTimedListSize);
    list.init();
    list.add(timeStamp, bytes, size);
    // One list serves all destinations, as the bytes and the stamp are the same for each. The
    // snapshot keeps the loop steady if the set-up changes meanwhile.
    auto destinations = destinationList();
    for (const auto& d : *destinations) sendList(d.uniqueId, list);
}

void KxMIDIManager::sendClock(std::uint64_t startTimeStamp, int beatDuration, int bpm) {
    static constexpr std::uint8_t clock = 0xF8;
    // 960 / 40 = 24 clocks, the last at tick 920, so the next beat's first clock follows 40 ticks
    // later. A beat shorter than 40 ticks gets none.
    const int n = beatDuration / kClockTicks;
    auto destinations = destinationList();
    for (const auto& d : *destinations) {
        for (int k = 0; k < n; ++k) {
            vd::MidiPacketList list(kTimedListSize);
            list.init();
            list.add(timeStampAt(startTimeStamp, kClockTicks * k, beatDuration, bpm), &clock, 1);
            sendList(d.uniqueId, list);
        }
    }
}

void KxMIDIManager::sendContinue(std::uint64_t timeStamp) {
    static constexpr std::uint8_t message = 0xFB;
    sendToAll(timeStamp, &message, 1);
}

void KxMIDIManager::sendStop() {
    static constexpr std::uint8_t message = 0xFC;
    sendToAll(0, &message, 1);
}

void KxMIDIManager::setSongPointer(int sixteenths) {
    // The position goes out as 14 bits, low seven first: 200 becomes 72 and 1, since 1 x 128 + 72
    // = 200. Values above 16383 lose their upper bits.
    const std::uint8_t message[3] = {0xF2, dataByte(sixteenths), dataByte(sixteenths >> 7)};
    sendToAll(0, message, 3);
}
