#pragma once
// The phrase palette: the one window through which the user browses the
// phrase library. It follows the sentence editor of the main document
// window, offers the phrases that fit the sentence's time signature, style
// and tempo class, grouped by the parts of their file names, shows the
// chords of the chosen phrase, auditions the marked phrases together and
// lets one phrase be dragged onto a staff row. It never changes a phrase
// file. Main thread.

#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "palette/ui/MyPanel.h"
#include "phrases/KxPhrasePaletteModel.h"
#include "platform/NotificationCenter.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QMimeData;
class QPushButton;
class QTableWidget;
class KxMidiInfo;
class KxPhrase;
class KxPhraseIndex;
class KxPhraseListView;
class KxSentenceEditorProtocol;
class KxSentenceProtocol;
namespace vd {
class UndoManager;
}

class KxPhrasePalette : public MyPanel {
public:
    static constexpr const char* kFrameName = "PhrasePalette";
    // The pause between silencing the parts and starting an audition.
    static constexpr int kAuditionPauseMilliseconds = 100;
    // Column identifiers of the entry and rehearsal tables.
    static constexpr const char* kColumnRehearsal = "Rehearsal";
    static constexpr const char* kColumnInstComment = "Instcommnet";
    static constexpr const char* kColumnInstrument = "Instrument";
    static constexpr const char* kColumnPhraseName = "PhraseName";
    static constexpr const char* kColumnStyle = "Style";
    static constexpr const char* kColumnBeat = "Beat";
    static constexpr const char* kColumnBars = "Bars";
    static constexpr const char* kColumnBpm = "Bpm";

    // Made on the first call, kept for the life of the program.
    static KxPhrasePalette& sharedInstance();
    // Closes and deletes the shared palette.
    static void endShared();
    // Whether sharedInstance() made it yet.
    static bool checkSharedInstance();

    explicit KxPhrasePalette(QWidget* parent = nullptr);
    ~KxPhrasePalette() override;

    // The player's Start/Stop, reached through the space bar.
    void setStartStopHandler(std::function<void()> handler) { _startStop = std::move(handler); }
    void startStop();

    // ---- Following the main window ----
    KxSentenceEditorProtocol* sentenceEditor() const { return _SentenceEditor; }
    KxSentenceProtocol* selectedSentence() const;
    // The editor worked on (none: nothing is offered); the lists are rebuilt.
    void setMainWindow(KxSentenceEditorProtocol* editor);
    void sentenceEditorClosed();
    vd::UndoManager* windowWillReturnUndoManager() const;
    // Rebuilds the catalog first when a phrase was saved while hidden.
    void showWindow();

    // ---- The lists ----
    void updateCatalog();
    void updateVariation();
    void updateInstrument();
    void updateRehearsal();
    void updatePhraseChord();
    void updateRehearsalDelete();
    // A phrase was saved: rebuilt now when visible, else on the next show.
    void reCreatePhraseCatalog();
    bool needsCatalogRecreate() const { return _needsCatalogRecreate; }
    const KxPhrasePaletteModel& lists() const { return _lists; }
    // The style pop-up's choices follow the catalog.
    void reloadStyles();
    // As the entry table's check box of that row does.
    void setRehearsalMark(int row, bool on);

    // ---- Audition ----
    // Silences the marked phrases' parts, then after a short pause starts
    // them together at the highest of their tempos. Returns at once.
    void playPhrase();
    void stopPhrase();
    bool isAuditionPending() const { return _auditionPending; }
    void clearRehearsal();
    void deleteRehearsal();
    // The followed editor's chord strip moves.
    void moveLeft();
    void moveRight();

    // ---- Dragging ----
    // The drag of rows of the entry table: one row only, else null.
    QMimeData* mimeDataForRows(const QTableWidget* table, const std::vector<int>& rows) const;

    // ---- For tests and screenshots ----
    QComboBox* styleMenu() const { return o_style; }
    QComboBox* tempoMenu() const { return o_tempo; }
    QTableWidget* groupTable() const { return o_phraseList; }
    QTableWidget* variationTable() const { return o_variationList; }
    KxPhraseListView* entryTable() const { return o_instrumentList; }
    QTableWidget* rehearsalTable() const { return o_rehearsalList; }
    QLineEdit* chordField() const { return o_phraseChord; }
    QPushButton* deleteButton() const { return o_rehearsalDelete; }
    QLabel* messageLabel() const { return o_message; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // The space bar of the other tables, which would take it for selection.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildLayout();
    void observeNotifications();
    void rebuildCatalog();
    void reloadEntryTable();
    void reloadRehearsalTable();
    void fillEntryRow(QTableWidget* table, int row, const std::shared_ptr<KxPhraseIndex>& entry);
    void showMessage(const QString& text, const QString& details = {});
    std::shared_ptr<KxPhrase> readPhrase(const KxPhraseIndex& entry, std::string* error) const;
    void silence(const std::vector<std::shared_ptr<KxPhraseIndex>>& entries, const KxMidiInfo& info) const;

    QComboBox* o_style = nullptr;
    QComboBox* o_tempo = nullptr;
    QTableWidget* o_phraseList = nullptr;
    QTableWidget* o_variationList = nullptr;
    KxPhraseListView* o_instrumentList = nullptr;
    QTableWidget* o_rehearsalList = nullptr;
    QLineEdit* o_phraseChord = nullptr;
    QPushButton* o_rehearsalDelete = nullptr;
    QLabel* o_message = nullptr;

    KxPhrasePaletteModel _lists;
    KxSentenceEditorProtocol* _SentenceEditor = nullptr;
    bool _needsCatalogRecreate = false;
    std::function<void()> _startStop;
    std::vector<vd::ObserverToken> _observers;

    // The audition under way: the parts it sounds on and the set-up it
    // sounds through, so that a stop reaches them whatever changed since.
    std::vector<std::shared_ptr<KxPhraseIndex>> _auditionEntries;
    std::shared_ptr<const KxMidiInfo> _auditionInfo;
    unsigned _auditionGeneration = 0;
    bool _auditionPending = false;
};
