#pragma once
// One LilyPond export into a folder the user chose: the part files and the
// ticked score files are written, then convert-ly brings every file written
// up to the installed LilyPond and lilypond engraves each score as a PDF.
//
// The folder may hold the user's own files, so only the names this export
// writes are ever removed (earlier outputs of the same names and the backups
// convert-ly leaves), never a directory. A run succeeds only when every tool
// exited with 0 and every expected PDF is there; anything else is named in
// the summary. Writing happens on the caller's thread; the tool runs block
// and belong on a worker thread (they can be cancelled and have a time
// limit for the whole run).

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lilypond/LilyScoreWriter.h"
#include "platform/ProcessRunner.h"

class KxLilyConfig;

class LilyExportRun {
public:
    // What the log shows around the tools' output.
    static constexpr const char* kStartMarker = "--- START Lilypond --- \n";
    static constexpr const char* kEndMarker = "--- END   Lilypond --- \n";
    static constexpr const char* kConvertLy = "convert-ly";
    static constexpr const char* kLilypond = "lilypond";

    struct Tools {
        std::string convertLy;
        std::string lilypond;
    };
    // Both tools found along the PATH given (the program's own when
    // nothing is given); nothing when either is missing.
    static std::optional<Tools> findTools(const std::optional<std::string>& pathVariable = std::nullopt);
    // The full path of an executable file of that name in one of the
    // folders of the PATH text, or nothing.
    static std::optional<std::string> findOnPath(const std::string& name, const std::string& pathVariable);

    // "<title>(<configuration>)" made safe as one folder name: no "/", no
    // NUL or control characters, no leading "-" or ".", never "." or "..".
    static std::string proposedFolderName(const std::string& title, const std::string& configName);

    // The file names (no folder) an export of this configuration may write
    // into a folder, every transposition included, with their by-products
    // (PDF, PostScript, convert-ly backups).
    static std::vector<std::string> namesWritten(const KxLilyConfig& config);

    struct Scores {
        bool c = false, bb = false, eb = false;
    };
    // Makes the folder when nothing is there (a plain file there is refused),
    // removes the earlier outputs this export would write, then writes the
    // part files (marcato from the "MarcatoVelocity" preference) and the
    // ticked scores. False with the reason when anything
    // could not be done; what was written stays.
    bool writeFiles(KxLilyConfig& config, const LilyScoreWriter::ScoreValues& values, const Scores& scores,
                    const std::string& scoreTemplate, const std::string& folder, std::string* error);

    // The files of the last writeFiles, in the order the tools take them.
    const std::vector<std::string>& lyFiles() const { return _lyFiles; }
    const std::vector<std::string>& scoreFiles() const { return _scoreFiles; }
    const std::string& folder() const { return _folder; }

    struct Outcome {
        bool succeeded = false;
        bool cancelled = false;
        // One line per failure, for the user.
        std::vector<std::string> failures;
        // The PDF files made, by name.
        std::vector<std::string> pdfs;
        std::string summary() const;
    };
    // convert-ly -e on every file written, then lilypond -fpdf on every
    // score, in the folder, each through launchCommand; each tool's output
    // (both streams) goes to `log` as it comes, between the start and end
    // markers. Safe on any thread; `log` is called on it. The time limit is
    // for the whole run.
    Outcome launchLilypond(vd::ProcessRunner& runner, const Tools& tools, std::chrono::milliseconds timeLimit,
                           const std::atomic<bool>* cancel, const std::function<void(const std::string&)>& log) const;

private:
    struct Launch;
    // Runs one tool with these arguments in the folder until it ends, within
    // what is left of the run's time, and notes a failure or a cancel in the
    // run's outcome. False when the run must stop (cancelled, out of time).
    bool launchCommand(const std::string& program, const std::vector<std::string>& args, Launch& launch) const;

    std::string _folder;
    std::vector<std::string> _lyFiles;
    std::vector<std::string> _scoreFiles;
};
