#pragma once
// The LilyPond export controller: the export panel on a document's
// configurations and the export run.
//
// The panel edits a deep copy of the document's configurations; closing it
// after a change hands the copy back to the document as one undo step. An
// export writes its files on the main thread, then runs the tools on a
// worker thread that hands each piece of output, and at last the outcome, to
// the main thread: the window stays responsive, the log fills as the tools
// print (keeping only the newest output of a tool that floods it), and
// Stop ends the run.

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QStringDecoder>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/KxTableRows.h"
#include "lilypond/LilyExportRun.h"
#include "lilypond/LilyLogTail.h"

class KxLilyConfig;
class KxSentence;
class LilyExportPanel;
class LilyInfo;
class LilyStaff;
class LilyTableView;
class MyDocument;
class QMessageBox;
class QTableWidget;
class QWidget;

class KxLeadSheet : public QObject {
    Q_OBJECT
public:
    using ConfigList = std::vector<std::shared_ptr<KxLilyConfig>>;
    // Where an export goes: the chooser is given the folder to start in and
    // the proposed name, and answers the chosen path or nothing.
    using FolderChooser = std::function<std::optional<std::string>(const QString& startFolder, const QString& name)>;

    static constexpr std::chrono::minutes kDefaultTimeLimit{5};

    // The program's one controller, made on first use, living as long as the
    // application.
    static KxLeadSheet& sharedInstance();
    // Stops an export still running and deletes the shared export and its panel.
    static void endShared();

    explicit KxLeadSheet(QObject* parent = nullptr);
    ~KxLeadSheet() override;

    // The export command of a document: the panel on it.
    void exportDocument(MyDocument& document);
    void setMainWindow(QWidget* window, MyDocument* document);
    // Opens the panel, modal to the application, on a fresh working copy.
    void showPanel();

    LilyExportPanel* panel() const { return _panel; }
    MyDocument* document() const { return _document; }
    const ConfigList& lilyConfigs() const { return _lilyConfigs; }
    KxLilyConfig* lilyConfig() const { return _lilyConfig; }
    LilyInfo* selectedLilySentence() const { return _selectedLilySentence; }
    LilyStaff* verifyStaff() const { return _verifyStaff; }
    bool didChange() const { return _didChange; }
    bool isRunning() const { return _running; }
    // The alert open on the panel, if any: the tools are missing, or endings
    // whose sentences are gone were removed from the selected configuration.
    QMessageBox* alert() const { return _alert; }

    // ---- Configurations ----
    void newConfig();
    void duplicateConfig();
    // "inapplicable" for another exporter's configuration.
    QString configTitle(int row) const;
    // Stores a changed name of an applicable configuration; any other name
    // for an inapplicable one beeps. False when refused.
    bool setConfigName(int row, const QString& name);

    // ---- Cell edits, by row and column identifier; the value of a pop-up is
    // its item index. False (with a beep) when refused. ----
    bool setLilyDataValue(int row, const QString& column, int value);
    bool setLilyInfoValue(int row, const QString& column, int value);
    bool setRepeatID(int row, const QString& label);
    void setRepeatcont(int count);
    bool setStaffValue(int row, const QString& column, int value);
    bool setStaffInstrument(int row, const QString& name);
    void sendName();

    // ---- Drops: the run of dragged rows (of the table the type comes from)
    // falling above `row` of the target. ----
    bool dropOn(LilyTableView* table, const std::string& type, const KxTableRows::Run& run, int row, bool perform);
    // The delete key of a table: its selected row goes.
    void deleteSelected(LilyTableView* table);

    // The verify table's rows: each sentence once; the track names a staff
    // takes from it, or "---".
    std::vector<KxSentence*> verifySentences() const;
    // The title of the note track with this part number in the sentence, or
    // nothing.
    static std::optional<std::string> trackNameAtNumber(int part, const KxSentence& sentence);

    void didChangeConfiguration();
    // Hands the working copy to the document as one undo step.
    void memorize();
    // The Return button: stores the copy when it changed, closes the panel.
    void cancel();

    // ---- The export ----
    void exec();
    void stopRun();
    void printPreview();
    void setFolderChooser(FolderChooser chooser) { _chooser = std::move(chooser); }
    // The PDF preview: the chooser is given the last export's folder and
    // answers a PDF file or nothing; the opener shows it (the desktop's
    // viewer by default).
    void setPdfChooser(std::function<std::optional<QString>(const QString& folder)> chooser) {
        _pdfChooser = std::move(chooser);
    }
    void setPdfOpener(std::function<void(const QString& file)> opener) { _pdfOpener = std::move(opener); }
    // The PATH the tools are looked up along (the program's own by default).
    void setToolSearchPath(std::optional<std::string> path) { _toolPath = std::move(path); }
    void setTimeLimit(std::chrono::milliseconds limit) { _timeLimit = limit; }
    void setRunner(std::shared_ptr<vd::ProcessRunner> runner) { _runner = std::move(runner); }
    const std::string& dirname() const { return _dirname; }
    const LilyExportRun::Outcome& lastOutcome() const { return _lastOutcome; }

signals:
    void runFinished(bool succeeded);

private:
    void connectPanel();
    void setupUI();
    void updateLilyConfig();
    void updateVerify();
    void selectConfigRow(int row);
    void selectEntryRow(int row);
    void reloadConfigs();
    void reloadSentences();
    void reloadEntries();
    void reloadInfos();
    void reloadTemplates();
    void reloadStaves();
    void reloadVerify();
    void fillEntryRow(QTableWidget* table, int row, LilyInfo& entry, bool isAlternative);
    bool editEntry(LilyInfo& entry, const QString& column, int value);
    void later(std::function<void()> fn);
    void setRunButtons(bool running);
    // A window-modal warning on the panel, replacing one still open.
    void openAlert(const QString& title, const QString& text);
    void appendLog(const QString& text);
    // Shows what the tools printed since the last call, at most the log
    // tail's worth.
    void showNewOutput();
    void finishRun(LilyExportRun::Outcome outcome);
    void joinWorker();

    LilyExportPanel* _panel = nullptr;
    QPointer<QWidget> _mainWindow;
    MyDocument* _document = nullptr;
    ConfigList _lilyConfigs;
    KxLilyConfig* _lilyConfig = nullptr;
    LilyInfo* _selectedLilySentence = nullptr;
    LilyStaff* _verifyStaff = nullptr;
    bool _didChange = false;
    bool _reloading = false;
    std::string _lily_main_text;
    std::string _dirname;

    FolderChooser _chooser;
    std::function<std::optional<QString>(const QString&)> _pdfChooser;
    std::function<void(const QString&)> _pdfOpener;
    std::optional<std::string> _toolPath;
    std::chrono::milliseconds _timeLimit = kDefaultTimeLimit;
    std::shared_ptr<vd::ProcessRunner> _runner;
    LilyExportRun _run;
    std::thread _worker;
    std::atomic<bool> _cancel{false};
    bool _running = false;
    QStringDecoder _decoder;
    LilyLogTail _logTail;
    LilyExportRun::Outcome _lastOutcome;
    QPointer<QMessageBox> _alert;
};
