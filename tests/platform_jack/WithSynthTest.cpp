// scripts/with-synth against the JACK server that ctest starts: with no
// destination but a through port it starts a General MIDI synthesizer for
// the command it runs and ends it after; a device of the user's own is left
// alone. And the synthesizer is heard: a short song that the player sends
// through the JACK back-end comes out of it as sound (sox measures it),
// with silence before the song.

#include <gtest/gtest.h>
#include <jack/jack.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../midi/PlayerTestSupport.h"
#include "JackTestSupport.h"
#include "platform/PosixProcessRunner.h"
#include "platform/jack/JackMidiBackend.h"

namespace {

using jacktest::TestClient;
using jacktest::waitUntil;
using namespace playertest;
namespace fs = std::filesystem;

const char* script() { return std::getenv("VERDANTO_WITH_SYNTH"); }

// with-synth on the JACK back-end, running the command; what it prints
// also goes to onOutput as it comes.
vd::ProcessResult withSynth(const std::vector<std::string>& command,
                            std::function<void(const std::string&)> onOutput = {}) {
    vd::ProcessRequest request;
    request.onOutput = std::move(onOutput);
    request.program = "env";
    request.arguments = {"VERDANTO_MIDI=jack", script()};
    request.arguments.insert(request.arguments.end(), command.begin(), command.end());
    request.timeLimit = std::chrono::seconds(60);
    return vd::PosixProcessRunner().run(request);
}

bool noSynthesizerHere(const std::string& said) { return said.find("no synthesizer to start") != std::string::npos; }

std::string jackPorts() {
    vd::ProcessRequest request;
    request.program = "jack_lsp";
    return vd::PosixProcessRunner().run(request).standardOutput;
}

bool hasSynth(const std::string& ports) { return ports.find("fluidsynth") != std::string::npos; }

// A JACK client of the test's own that records, as one mono track, the sound
// reaching its two audio inputs from its activation on.
class AudioRecorder {
public:
    explicit AudioRecorder(const char* name) : _samples(kCapacity) {
        jack_status_t status{};
        _client = jack_client_open(name, JackNoStartServer, &status);
        if (!_client) return;
        for (int i = 0; i < 2; ++i)
            _in[i] = jack_port_register(_client, i == 0 ? "in_1" : "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(_client, process, this);
        if (!_in[0] || !_in[1] || jack_activate(_client) != 0) {
            jack_client_close(_client);
            _client = nullptr;
        }
    }
    ~AudioRecorder() {
        if (_client) {
            jack_deactivate(_client);
            jack_client_close(_client);
        }
    }
    bool ok() const { return _client != nullptr; }
    jack_nframes_t rate() const { return jack_get_sample_rate(_client); }
    std::size_t frames() const { return _count.load(std::memory_order_acquire); }
    bool overflowed() const { return _overflow.load(); }

    // Connects the audio outputs of another client to the inputs in turn.
    int listenTo(const std::string& client) {
        const std::string pattern = "^" + client + ":";
        const char** names = jack_get_ports(_client, pattern.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
        if (!names) return 0;
        int connected = 0;
        for (int i = 0; names[i] && i < 2; ++i) {
            const int rc = jack_connect(_client, names[i], jack_port_name(_in[i]));
            if (rc == 0 || rc == EEXIST) ++connected;
        }
        jack_free(names);
        return connected;
    }

    // The recording as raw 32-bit floats, one channel.
    void write(const fs::path& path) const {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(_samples.data()), std::streamsize(frames() * sizeof(float)));
    }

private:
    static constexpr std::size_t kCapacity = 48000 * 60;

    static int process(jack_nframes_t n, void* arg) {
        auto* self = static_cast<AudioRecorder*>(arg);
        const auto* left = static_cast<const float*>(jack_port_get_buffer(self->_in[0], n));
        const auto* right = static_cast<const float*>(jack_port_get_buffer(self->_in[1], n));
        std::size_t count = self->_count.load(std::memory_order_relaxed);
        if (count + n > self->_samples.size()) {
            self->_overflow.store(true);
            return 0;
        }
        for (jack_nframes_t i = 0; i < n; ++i) self->_samples[count + i] = 0.5f * (left[i] + right[i]);
        self->_count.store(count + n, std::memory_order_release);
        return 0;
    }

    jack_client_t* _client = nullptr;
    jack_port_t* _in[2] = {nullptr, nullptr};
    std::vector<float> _samples;
    std::atomic<std::size_t> _count{0};
    std::atomic<bool> _overflow{false};
};

struct Level {
    double rms = -1;
    double maximum = -1;
};

// sox's measure of the frames [from, to) of a recording.
Level measure(const fs::path& file, jack_nframes_t rate, std::size_t from, std::size_t to) {
    vd::ProcessRequest request;
    request.program = "sox";
    request.arguments = {"-t", "f32", "-r", std::to_string(rate), "-c", "1", file.string(), "-n",
                         "trim", std::to_string(from) + "s", "=" + std::to_string(to) + "s", "stat"};
    const vd::ProcessResult r = vd::PosixProcessRunner().run(request);
    // Lines such as "RMS     amplitude:     0.001234".
    auto amplitude = [&r](const std::string& name) {
        std::istringstream lines(r.standardError);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string first, second;
            double value = -1;
            if (words >> first >> second >> value && first == name && second == "amplitude:") return value;
        }
        return -1.0;
    };
    return {amplitude("RMS"), amplitude("Maximum")};
}

class WithSynth : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("JACK_DEFAULT_SERVER") || !script()) GTEST_SKIP() << "needs the JACK server that ctest starts";
    }
};

// The one destination besides the synthesizer's is a through port or a
// device, in turn; the command lists the server's ports while it runs.
TEST_F(WithSynth, StartsOnlyWhereThereIsNothingButAThroughPortAndEndsWithTheCommand) {
    const struct {
        const char* client;
        bool synth;
    } cases[] = {{"Midi Through", true}, {"vd-keyboard", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.client);
        TestClient other(c.client);
        ASSERT_TRUE(other.ok()) << "no JACK server answers";
        const vd::ProcessResult r = withSynth({"jack_lsp"});
        if (noSynthesizerHere(r.standardError)) GTEST_SKIP() << r.standardError;
        ASSERT_TRUE(r.succeeded()) << r.error << r.standardError;
        EXPECT_EQ(hasSynth(r.standardOutput), c.synth) << r.standardOutput << r.standardError;
        // The server drops a client's ports once it sees the client gone.
        EXPECT_TRUE(waitUntil([] { return !hasSynth(jackPorts()); }, std::chrono::seconds(30)))
            << "the synthesizer outlived the command";
    }
}

TEST_F(WithSynth, TheSynthesizerSoundsTheSongThePlayerSendsIt) {
    if (std::system("command -v sox >/dev/null 2>&1") != 0) GTEST_SKIP() << "no sox to measure the sound";
    AudioRecorder recorder("vd-recorder");
    ASSERT_TRUE(recorder.ok()) << "no JACK server answers";
    // The program's own client is there first, as a second instance of it
    // would be: its virtual destination is no synthesizer.
    std::string error;
    auto backend = vd::JackMidiBackend::open(&error);
    ASSERT_TRUE(backend) << error;
    KxMIDIManager::useBackend(std::move(backend));

    // The command runs until the test is done with the synthesizer.
    char dirTemplate[] = "/tmp/vd-with-synth-XXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    const fs::path dir = dirTemplate;
    const fs::path done = dir / "done";
    vd::ProcessResult result;
    std::mutex saidMutex;
    std::string said;
    std::thread runner([&] {
        result = withSynth({"sh", "-c", "while [ ! -e \"$1\" ]; do sleep 0.05; done", "sh", done.string()},
                           [&](const std::string& text) {
                               std::lock_guard lock(saidMutex);
                               said += text;
                           });
    });
    auto saidSoFar = [&] {
        std::lock_guard lock(saidMutex);
        return said;
    };
    struct Finish {
        std::thread& runner;
        fs::path dir, done;
        ~Finish() {
            std::ofstream(done).put('\n');
            if (runner.joinable()) runner.join();
            fs::remove_all(dir);
            KxMIDIManager::useBackend(nullptr);
            vd::MainThread::defaultQueue().drain();
        }
    } finish{runner, dir, done};

    vd::MidiEndpoint synth;
    waitUntil(
        [&] {
            for (const auto& d : KxMIDIManager::sharedInstance().destinations())
                if (hasSynth(d.name)) synth = d;
            return synth.uniqueId != 0 || noSynthesizerHere(saidSoFar());
        },
        std::chrono::seconds(30));
    if (noSynthesizerHere(saidSoFar())) GTEST_SKIP() << saidSoFar();
    ASSERT_NE(synth.uniqueId, 0u) << "no synthesizer came up: " << saidSoFar();
    const std::string client = synth.name.substr(0, synth.name.find(':'));
    ASSERT_TRUE(waitUntil([&] { return recorder.listenTo(client) == 2; }, std::chrono::seconds(10)))
        << "the synthesizer has no audio outputs";
    const std::size_t connected = recorder.frames();

    // Four quarter notes at 240 a minute, on the piano every part starts with.
    auto doc = std::make_shared<FakeDocument>();
    for (int part = 0; part < KxMidiInfo::kPartCount; ++part) doc->info()->setDestId(std::int32_t(synth.uniqueId), part);
    KxMIDIManager::sharedInstance().setMetronomeOnOff(true);  // off
    auto s = makeSentence(*doc, 1, 4, 4, 1, 240);
    const int keys[] = {60, 64, 67, 72};
    for (int beat = 0; beat < 4; ++beat) addNote(*s->instruments()[0], 1, beat, 0, 480, keys[beat]);
    KxPlayer player;
    FakeWindow window;
    FakeEditor editor;
    player.setWindow(&window);
    player.setPlayPerformances(doc, KxPlayer::Performances{s}, &editor, true);
    vd::MainThread::defaultQueue().drain();

    // A moment of the synthesizer idle, then the song.
    waitUntil([&] { return recorder.frames() > connected + recorder.rate() / 4; }, std::chrono::seconds(5));
    const std::size_t songStart = recorder.frames();
    player.changeStartStopState();
    player.startStop();
    ASSERT_TRUE(waitUntil([&] { return player.isPlaying(); }, std::chrono::seconds(5)));
    ASSERT_TRUE(waitUntil([&] { return !player.isPlaying(); }, std::chrono::seconds(10)));
    player.waitUntilStopped();
    const std::size_t songEnd = recorder.frames();
    ASSERT_FALSE(recorder.overflowed());

    // The command ends; the synthesizer goes with it.
    std::ofstream(done).put('\n');
    runner.join();
    EXPECT_TRUE(result.succeeded()) << result.error << result.standardError;
    // The program keeps a destination in use listed: ask the server.
    EXPECT_TRUE(waitUntil([] { return !hasSynth(jackPorts()); }, std::chrono::seconds(10)))
        << "the synthesizer outlived the command";

    // Kept, for listening, where the run keeps its pictures; without such a
    // folder it goes with the test's own.
    const char* outputDir = std::getenv("VERDANTO_SCREENSHOT_DIR");
    const fs::path out = (outputDir && *outputDir ? fs::path(outputDir) : dir) / "with-synth-song.f32";
    fs::create_directories(out.parent_path());
    recorder.write(out);
    const Level before = measure(out, recorder.rate(), connected, songStart);
    const Level song = measure(out, recorder.rate(), songStart, songEnd);
    ASSERT_GE(before.maximum, 0) << "sox measured nothing";
    // Silence is below -80 dB; the song peaks some 30 dB above that at
    // least (a single piano line at the part's volume of 80).
    EXPECT_LT(before.maximum, 1e-4) << "sound before the song";
    EXPECT_GT(song.maximum, 3e-3) << "the song is (nearly) silent in frames " << songStart << " to " << songEnd
                                  << " of " << recorder.frames() << "; listen: play -t f32 -r " << recorder.rate()
                                  << " -c 1 " << out << "\nwith-synth said: " << saidSoFar();
    EXPECT_GT(song.rms, 5e-4);
}

}  // namespace
