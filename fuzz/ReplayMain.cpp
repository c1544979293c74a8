// The main of a fuzz target's replay program: runs the target's entry point
// once over every file named on the command line or found in a folder named
// there, so that the normal build and test run exercise each target on its
// seeds and on the inputs that once broke it. A broken invariant aborts, as
// under the fuzzer.
//
// Each input runs in a child process of its own, with a time limit, its
// output captured: a run that fails (an abort, a sanitizer's report, a
// crash, the time limit) is reported with the input's name, its bytes
// (base64: `base64 -d` restores the file) and everything the run wrote, and
// the replay goes on with the next input and fails at the end. The test log
// then holds all that is needed to repeat the failure, even when the file
// was a seed written for this run only.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// Far above what any input takes, even under a sanitizer on a loaded
// machine: only a hang reaches it.
constexpr unsigned kSecondsPerInput = 120;
// What is shown of a failed run's output: its end, where the fault is told.
constexpr std::size_t kOutputShown = 64 * 1024;

std::vector<std::uint8_t> contentsOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string base64(const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t line = 0;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::uint32_t n = std::uint32_t(bytes[i]) << 16 |
                                (i + 1 < bytes.size() ? std::uint32_t(bytes[i + 1]) << 8 : 0) |
                                (i + 2 < bytes.size() ? std::uint32_t(bytes[i + 2]) : 0);
        out += digits[(n >> 18) & 63];
        out += digits[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? digits[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? digits[n & 63] : '=';
        if (++line == 19 && i + 3 < bytes.size()) {
            out += '\n';
            line = 0;
        }
    }
    return out;
}

std::string describe(int status) {
    if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        return "signal " + std::to_string(sig) + (sig == SIGALRM ? " (the time limit)" : "");
    }
    return "status " + std::to_string(status);
}

// Runs the entry point over the bytes in a child; answers its status and
// what it wrote on either stream.
int runInChild(const std::vector<std::uint8_t>& bytes, std::string& output) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return -1;
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        ::close(pipeEnds[0]);
        ::dup2(pipeEnds[1], 1);
        ::dup2(pipeEnds[1], 2);
        ::close(pipeEnds[1]);
        ::signal(SIGALRM, SIG_DFL);
        ::alarm(kSecondsPerInput);
        // An empty input is passed as the fuzzer passes it: a size of zero.
        static const std::uint8_t none = 0;
        LLVMFuzzerTestOneInput(bytes.empty() ? &none : bytes.data(), bytes.size());
        // Through exit, so that a leak checker runs as at the fuzzer's end.
        std::exit(0);
    }
    ::close(pipeEnds[1]);
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (n > 0) {
            output.append(buffer, std::size_t(n));
            if (output.size() > 2 * kOutputShown) output.erase(0, output.size() - kOutputShown);
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(pipeEnds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        const fs::path arg = argv[i];
        std::error_code ec;
        if (fs::is_directory(arg, ec)) {
            std::vector<fs::path> found;
            for (const auto& entry : fs::directory_iterator(arg))
                if (entry.is_regular_file() && entry.path().filename().string().front() != '.')
                    found.push_back(entry.path());
            std::sort(found.begin(), found.end());
            files.insert(files.end(), found.begin(), found.end());
        } else if (fs::is_regular_file(arg, ec)) {
            files.push_back(arg);
        } else {
            std::fprintf(stderr, "replay: no such file or folder: %s\n", argv[i]);
            return 2;
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "replay: no inputs\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    int failed = 0;
    for (const auto& f : files) {
        const auto bytes = contentsOf(f);
        std::string output;
        const int status = runInChild(bytes, output);
        if (status == 0) continue;
        ++failed;
        if (output.size() > kOutputShown) output = "[...]\n" + output.substr(output.size() - kOutputShown);
        std::printf("replay: FAILED on %s (%s)\n--- its %zu bytes, base64 ---\n%s\n--- what it wrote ---\n%s%s--- end ---\n",
                    f.string().c_str(), status < 0 ? "no child process" : describe(status).c_str(), bytes.size(),
                    base64(bytes).c_str(), output.c_str(), output.empty() || output.back() == '\n' ? "" : "\n");
        std::fflush(stdout);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("replay: %zu inputs in %.2f s, %d failed\n", files.size(), seconds, failed);
    return failed ? 1 : 0;
}
