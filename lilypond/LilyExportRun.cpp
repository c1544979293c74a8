/*
 * Exports a LilyPond score into a folder in two stages that share the folder and the lists of
 * files written. The first, writeFiles, clears earlier outputs, writes the part files and the
 * ticked scores, and records their names. The second, launchLilypond, reads those names, so it
 * must follow on the same object; it runs the converter over the whole list and then the engraver
 * over the scores. The tool runs share one Launch, whose single deadline, cancel flag and outcome
 * pass from call to call, and the PDFs found at the end decide success together with the failures
 * noted.
 */
#include "lilypond/LilyExportRun.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "lilypond/LilyNoteWriter.h"
#include "model/KxLilyConfig.h"
#include "model/LilyStaff.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// These stand in the order of the ticked array in writeFiles, which picks a name here by the same
// index.
const char* const kTranspositions[] = {"C", "Bb", "Eb"};

// The stems of the part files of the staff at this index, every type's.
std::vector<std::string> partStems(std::size_t index) {
    // The number of letters tells the staves apart: index 0 gives melodyA, index 1 gives melodyAA.
    const std::string suffix(index + 1, 'A');
    return {"melody" + suffix, "chord" + suffix, "compornent" + suffix, "left" + suffix, "dynamics" + suffix};
}

// score_Bb.ly becomes score_Bb, to which the endings of the by-products are added.
std::string stem(const std::string& name) { return name.substr(0, name.rfind('.')); }

}  // namespace

std::optional<std::string> LilyExportRun::findOnPath(const std::string& name, const std::string& pathVariable) {
    // A name with a slash would reach outside the folder being searched, so it is refused like an
    // empty one.
    if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = pathVariable.find(':', start);
        std::string dir = pathVariable.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        // An empty entry means the current folder, which is never searched:
        // a tool must not be picked up from wherever the program stands.
        if (!dir.empty() && dir.front() == '/') {
            const std::string candidate = dir + "/" + name;
            std::error_code ec;
            // Folders can carry the execute permission too, so that test alone would accept a
            // directory with the tool's name.
            if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        if (colon == std::string::npos) return std::nullopt;
        start = colon + 1;
    }
}

std::optional<LilyExportRun::Tools> LilyExportRun::findTools(const std::optional<std::string>& pathVariable) {
    std::string path;
    if (pathVariable) {
        // A given text is used even when it is empty, in which case neither tool is found; the
        // environment counts only when nothing was given.
        path = *pathVariable;
    } else if (const char* env = std::getenv("PATH")) {
        path = env;
    }
    auto convert = findOnPath(kConvertLy, path);
    auto engraver = findOnPath(kLilypond, path);
    if (!convert || !engraver) return std::nullopt;
    return Tools{*convert, *engraver};
}

std::string LilyExportRun::proposedFolderName(const std::string& title, const std::string& configName) {
    std::string name = title + "(" + configName + ")";
    // The name is checked byte by byte. The unsigned value keeps the bytes of UTF-8 letters, 0x80
    // and above, from counting as negative and so as control characters.
    for (char& c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || u < 0x20 || u == 0x7f) c = '_';
    }
    // Stripping comes after the replacement: title "../a" with configuration "b" is first
    // ".._a(b)" and ends as "_a(b)".
    std::size_t lead = 0;
    while (lead < name.size() && (name[lead] == '-' || name[lead] == '.' || name[lead] == ' ')) ++lead;
    name.erase(0, lead);
    if (name.empty() || name == "()") name = "LilyPond" + name;
    return name;
}

std::vector<std::string> LilyExportRun::namesWritten(const KxLilyConfig& config) {
    std::vector<std::string> names;
    // Two staves give 20 part names here, and the scores below add 12 whatever is ticked, so a
    // score left from an export with other ticks is cleared as well.
    for (std::size_t i = 0; i < config.lilyStaffArray().size(); ++i)
        for (const auto& s : partStems(i)) {
            names.push_back(s + ".ly");
            names.push_back(s + ".ly~");
        }
    for (const char* t : kTranspositions)
        for (const char* ext : {".ly", ".ly~", ".pdf", ".ps"}) names.push_back(std::string("score_") + t + ext);
    return names;
}

bool LilyExportRun::writeFiles(KxLilyConfig& config, const LilyScoreWriter::ScoreValues& values,
                               const Scores& scores, const std::string& scoreTemplate, const std::string& folder,
                               std::string* error) {
    // The folder and lists are reset before anything can fail, so the names of an earlier export
    // never mix with this one's.
    _folder = folder;
    _lyFiles.clear();
    _scoreFiles.clear();
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    std::error_code ec;
    // The link itself is looked at first: a link to nowhere counts as present and is then refused,
    // while a link to a folder is accepted.
    const auto status = fs::symlink_status(folder, ec);
    if (!fs::exists(status)) {
        if (!fs::create_directories(folder, ec)) return fail("cannot make the folder " + folder + ": " + ec.message());
    } else if (!fs::is_directory(fs::status(folder, ec))) {
        return fail(folder + " is a file, not a folder");
    }

    for (const auto& name : namesWritten(config)) {
        const fs::path path = fs::path(folder) / name;
        // Without following links, a link with one of these names is removed itself and its target
        // is left alone.
        const auto st = fs::symlink_status(path, ec);
        // A directory of one of our names is the user's, not an output.
        if (fs::is_directory(st) || !fs::exists(st)) continue;
        if (!fs::remove(path, ec)) return fail("cannot remove the earlier " + name + ": " + ec.message());
    }

    // Read at each export, so a change of the preference counts at once.
    LilyScoreWriter writer(LilyNoteWriter::marcatoVelocityFromDefaults());
    std::string why;
    if (!writer.writeLilyBoday(config, folder, values.needsInstName, &why)) return fail(why);
    // The earlier files are gone by now, so a part file found here was written by this export; a
    // type the writer left out is simply not listed. Parts come before scores in the list.
    for (std::size_t i = 0; i < config.lilyStaffArray().size(); ++i)
        for (const auto& s : partStems(i))
            if (fs::is_regular_file(fs::path(folder) / (s + ".ly"), ec)) _lyFiles.push_back(s + ".ly");
    const bool ticked[] = {scores.c, scores.bb, scores.eb};
    for (int i = 0; i < 3; ++i) {
        if (!ticked[i]) continue;
        if (!writer.writeLilyMainTranspose(kTranspositions[i], config, values, scoreTemplate, folder, &why))
            return fail(why);
        const std::string name = std::string("score_") + kTranspositions[i] + ".ly";
        _lyFiles.push_back(name);
        _scoreFiles.push_back(name);
    }
    return true;
}

std::string LilyExportRun::Outcome::summary() const {
    // A cancel outranks the failures noted before it, which are then not shown.
    if (cancelled) return "The export was cancelled.";
    if (succeeded) {
        std::string s = "Export finished:";
        for (const auto& p : pdfs) s += " " + p;
        return s;
    }
    std::string s = "Export failed:";
    for (const auto& f : failures) s += "\n" + f;
    return s;
}

// What one launchLilypond carries from tool to tool.
struct LilyExportRun::Launch {
    vd::ProcessRunner& runner;
    Clock::time_point deadline;
    const std::atomic<bool>* cancel;
    std::function<void(const std::string&)> say;
    Outcome outcome;
};

bool LilyExportRun::launchCommand(const std::string& program, const std::vector<std::string>& args,
                                  Launch& launch) const {
    Outcome& outcome = launch.outcome;
    const std::string file = args.empty() ? std::string() : fs::path(args.back()).filename().string();
    if (launch.cancel && launch.cancel->load()) {
        outcome.cancelled = true;
        return false;
    }
    // Each tool gets only what the earlier ones left: with a limit of 60 seconds and 45 used, the
    // next may run for 15.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(launch.deadline - Clock::now());
    if (left <= std::chrono::milliseconds(0)) {
        outcome.failures.push_back("the time limit was reached before " + file);
        return false;
    }
    vd::ProcessRequest request;
    request.program = program;
    request.arguments = args;
    request.workingDirectory = _folder;
    request.timeLimit = left;
    request.cancel = launch.cancel;
    request.onOutput = launch.say;
    const vd::ProcessResult r = launch.runner.run(request);
    const std::string tool = fs::path(program).filename().string();
    switch (r.outcome) {
        case vd::ProcessResult::Outcome::Exited:
            // A tool that fails on one file does not stop the run. The failure is noted and the
            // remaining files still get their turn, so the summary can name several problems at
            // once.
            if (r.exitCode != 0)
                outcome.failures.push_back(tool + " failed on " + file + " (exit code " + std::to_string(r.exitCode) +
                                           ")");
            return true;
        case vd::ProcessResult::Outcome::Cancelled:
            outcome.cancelled = true;
            return false;
        case vd::ProcessResult::Outcome::TimedOut:
            outcome.failures.push_back(tool + " on " + file + " was stopped: the time limit was reached");
            return false;
        default:
            outcome.failures.push_back(tool + " on " + file + ": " + r.error);
            // A tool that could not be started ends the run, as it would fail on the next file
            // too; other odd endings concern this file only.
            return r.outcome != vd::ProcessResult::Outcome::NotStarted;
    }
}

LilyExportRun::Outcome LilyExportRun::launchLilypond(vd::ProcessRunner& runner, const Tools& tools,
                                                     std::chrono::milliseconds timeLimit,
                                                     const std::atomic<bool>* cancel,
                                                     const std::function<void(const std::string&)>& log) const {
    Launch launch{runner, Clock::now() + timeLimit, cancel, nullptr, {}};
    launch.say = [&log](const std::string& text) {
        if (log) log(text);
    };
    Outcome& outcome = launch.outcome;
    // The full path: a name starting with "-" can never read as an option.
    auto path = [this](const std::string& file) { return (fs::path(_folder) / file).string(); };

    launch.say(kStartMarker);
    bool going = true;
    // Every file is brought up to date before any score that includes it is
    // engraved.
    for (const auto& file : _lyFiles) {
        if (!(going = launchCommand(tools.convertLy, {"-e", path(file)}, launch))) break;
    }
    // Skipped altogether when the conversion was stopped; otherwise a stop here leaves the
    // remaining scores without a PDF.
    for (std::size_t i = 0; going && i < _scoreFiles.size(); ++i)
        going = launchCommand(tools.lilypond, {"-fpdf", path(_scoreFiles[i])}, launch);

    std::error_code ec;
    // The cleaning up runs after a cancel or a stop too, and an error in it is ignored: a leftover
    // backup does not make the export fail.
    for (const auto& file : _lyFiles) fs::remove(fs::path(_folder) / (file + "~"), ec);
    for (const auto& file : _scoreFiles) {
        const std::string s = stem(file);
        fs::remove(fs::path(_folder) / (s + ".ps"), ec);
        if (fs::is_regular_file(fs::path(_folder) / (s + ".pdf"), ec)) {
            outcome.pdfs.push_back(s + ".pdf");
        } else if (going && !outcome.cancelled) {
            // Only a run that reached its end reports missing PDFs. A stopped one has already
            // noted its reason, and the scores it never tried are no failures of their own.
            outcome.failures.push_back("no " + s + ".pdf was made");
        }
    }
    launch.say(kEndMarker);
    // Judged last, since the search for PDFs above can still add failures.
    outcome.succeeded = !outcome.cancelled && outcome.failures.empty();
    return outcome;
}
