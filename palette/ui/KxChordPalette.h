#pragma once
// The chord palette: the one floating panel shared by all documents. It
// follows the sentence editor of the main document window, the chord
// container selected in that editor's chord track and the sentence's key;
// it keeps the palette's current and previous chord, the voicing controls,
// the candidate table and the favourites sheet. Main thread, except the
// candidate threads it starts.
//
// The current container is held weakly: a container that leaves its track
// without a "ContainerDidChange" is never touched again.

#include <QMessageBox>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "palette/KxCandidatesDatasource.h"
#include "palette/KxChordCandidates.h"
#include "palette/KxChordPaletteProtocol.h"
#include "palette/KxFavoriteProgressions.h"
#include "palette/KxProgressionAudition.h"
#include "palette/ui/MyPanel.h"
#include "platform/NotificationCenter.h"
#include "theory/KxChord.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QPushButton;
class QSlider;
class QTableWidget;
class QTimer;
class KxBeforeChordView;
class KxSong;
class KxChordContainer;
class KxChordMatrixView;
class KxChordPaletteView;
class KxChordStaffView;
class KxChordTrackViewProtocol;
class KxCurrentChordView;
class KxNotesForAnalyze;
class KxSentenceEditorProtocol;
class KxSentenceProtocol;
namespace vd {
class UndoManager;
}

class KxChordPalette : public MyPanel, public KxChordPaletteProtocol {
public:
    static constexpr const char* kFrameName = "ChordPalette";
    // The tags of the octave sliders: 0 to 5 one slot, 6 all six, 7 the bass.
    static constexpr int kChordOctTag = 6;
    static constexpr int kBassOctTag = 7;

    // Made on the first call, kept for the life of the program.
    static KxChordPalette& sharedChordPalette();
    // Closes and deletes the shared palette (its candidate threads end first).
    static void endShared();

    explicit KxChordPalette(std::string favoritesPath = KxFavoriteProgressions::defaultPath(),
                            QWidget* parent = nullptr);
    ~KxChordPalette() override;

    // Where picked chords sound (not owned); none by default.
    void setAuditionOutput(KxAuditionOutput* output);
    // The player's Start/Stop, reached through the space bar.
    void setStartStopHandler(std::function<void()> handler) { _startStop = std::move(handler); }

    // ---- Following the main window, the editor and the container ----
    // The sentence editor of the main document window, or none.
    void setMainWindow(KxSentenceEditorProtocol* editor);
    void containerChanged(KxChordTrackViewProtocol* trackView);
    void keyChanged();
    void sentenceEditorClosed();
    // First use of the window: observes the notifications and starts the
    // candidate build.
    void windowDidLoad();

    KxSentenceEditorProtocol* sentenceEditor() const { return _SentenceEditor; }
    KxSentenceProtocol* selectedSentence() const;
    std::shared_ptr<KxChordContainer> curContainer() const { return _selectedContainer.lock(); }
    vd::UndoManager* windowWillReturnUndoManager() const;
    // The song of the sentence shown, whose command the palette's edits run
    // in; null without one.
    KxSong* song() const;

    // ---- KxChordPaletteProtocol ----
    std::optional<KxSentenceKey> sentenceKey() const override;
    KxChordAudition chordNotesAudition() const override;
    bool isSmoothing() const override;
    KxChordViewRole selectedChordView() const override { return _selectedChordView; }
    void setSelectedChordView(KxChordViewRole view) override;
    std::shared_ptr<KxChord> selectedChord() const override;
    std::shared_ptr<KxChord> curChord() const override { return _curChord; }
    std::shared_ptr<KxChord> beforeChord() const override { return _beforeChord; }
    std::shared_ptr<KxChord> targetChord() const { return _targetChord; }
    void setCurChord(std::shared_ptr<KxChord> chord) override;
    void setBeforeChord(std::shared_ptr<KxChord> chord) override;
    void setTargetChord(std::shared_ptr<KxChord> chord) override;
    void sendChordToContainer() override;
    void startStop() override;
    void moveLeft() override;
    void moveRight() override;

    // ---- Voicing edits (act on the selected chord view) ----
    void selectInversion(int column);
    // cell k on: slot k sounds.
    void selectOmit(const KxChord::Slots& soundingCells);
    // The slider's value moves the octave of the slot(s) its tag names.
    void chgOct(int tag, int value);
    // tag 0: the first tension (slot 4), else the second (slot 5).
    void addTension(int tag, const std::string& title);
    void tagetSmoothing();
    void setBeforeLock(bool on);
    bool isBeforeLock() const;
    void setSmoothing(bool on);

    // ---- Candidates ----
    void analyzeChordFromMeloday();
    // The notes played (or written) are ranked; the best becomes current.
    void analyzeChord(const KxNotesForAnalyze& notes);
    // A pick in the candidate table: marked in the matrix, made current and
    // sounded (held: until silenced, else briefly).
    void selectCandidate(int row, bool held = false);
    KxChordCandidates& candidates() { return _candidates; }
    const KxCandidatesDatasource& candidatesDatasource() const { return _datasource; }

    // ---- Favourites ----
    KxFavoriteProgressions& favorites() { return _favorites; }
    void showFavorite();
    // returnCode 1: the selected row is written into the chord track.
    void settingDidEnd(int returnCode);
    void addProgression();
    // Asks first unless `confirmed` is given.
    void deleteProgression(std::optional<bool> confirmed = std::nullopt);
    void selectFavorite(int row);
    void startFavoriteAudition(int row);
    void stopFavoriteAudition();
    // The favourites table after a drop moved rows: reloaded, deselected.
    void favoritesDidReorder();
    // Writes a progression into the chord containers from the current one on.
    void writeProgression(const KxProgression& progression);
    // Tells the user that the favourites file could not be saved, and why.
    void showSaveFailure(const std::string& why);
    QMessageBox* saveFailureBox() const { return _saveFailureBox; }

    // For tests and screenshots.
    KxChordMatrixView* matrixView() const { return o_chordMatrixView; }
    QTableWidget* candidatesTable() const { return o_candidatesTable; }
    QTableWidget* favoritesTable() const { return o_variationTable; }
    QDialog* favoriteWindow() const { return o_favoriteWindow; }
    QPushButton* overRideButton() const { return o_overRide; }
    QPushButton* analyzeButton() const { return o_analyzeChordFromMeloday; }
    QPushButton* targetSmoothingButton() const { return o_targetSmoothing; }
    QCheckBox* omitCell(int k) const;
    int selectedInversionColumn() const;
    bool isInversionEnabled(int k) const;
    bool isFavoriteAuditionRunning() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLayout();
    QWidget* buildControls();
    void buildFavoriteSheet();
    void guiUpdate();
    // The container's chord as target, the one before it as previous chord.
    void showContainer(const std::shared_ptr<KxChordContainer>& container);
    void initModify(const KxChord* chord);
    void redrawChordViews();
    void reloadCandidates();
    void reloadFavorites();
    void setEnableAddProgressButton();
    void startMakeAllCandidates();
    std::vector<std::shared_ptr<KxChord>> selectedContainerChords() const;
    // Applies an edit to the chord of the selected chord view; names the
    // document's undo step when it was the container's chord.
    void editTarget(const std::function<void(KxChord&)>& edit, const char* undoName);
    void nameUndo(const char* name) const;
    void soundChord(const std::shared_ptr<KxChord>& chord, bool held = false);
    void silenceChord();
    void favoriteAuditionTick();

    KxSentenceEditorProtocol* _SentenceEditor = nullptr;
    KxChordTrackViewProtocol* _chordTrackView = nullptr;
    std::weak_ptr<KxChordContainer> _selectedContainer;
    KxChordViewRole _selectedChordView = KxChordViewRole::None;
    std::shared_ptr<KxChord> _targetChord, _curChord, _beforeChord;

    KxChordCandidates _candidates;
    KxCandidatesDatasource _datasource{&_candidates};
    KxFavoriteProgressions _favorites;
    KxProgressionAudition _audition;
    KxAuditionOutput* _output = nullptr;
    std::shared_ptr<KxChord> _soundingChord;
    KxChordAudition _soundingOn;
    std::function<void()> _startStop;
    bool _windowLoaded = false;
    bool _updating = false;
    bool _loadErrorShown = false;
    QPointer<QMessageBox> _saveFailureBox;
    std::vector<vd::ObserverToken> _observers;

    QButtonGroup* o_inversion = nullptr;
    QButtonGroup* o_omit = nullptr;
    QSlider* o_oct[8] = {};
    QComboBox* o_tension[2] = {};
    QPushButton* o_overRide = nullptr;
    KxChordPaletteView* o_chordView = nullptr;
    KxCurrentChordView* o_curChordView = nullptr;
    KxBeforeChordView* o_beforeChordView = nullptr;
    KxChordStaffView* o_chordStaffView = nullptr;
    KxChordStaffView* o_curStaffView = nullptr;
    QCheckBox* o_beforeLock = nullptr;
    QCheckBox* o_smoothing = nullptr;
    QPushButton* o_targetSmoothing = nullptr;
    KxChordMatrixView* o_chordMatrixView = nullptr;
    QLabel* o_guideMsg = nullptr;
    QTableWidget* o_candidatesTable = nullptr;
    QPushButton* o_analyzeChordFromMeloday = nullptr;
    QPushButton* o_showFavorite = nullptr;
    QDialog* o_favoriteWindow = nullptr;
    QTableWidget* o_variationTable = nullptr;
    QPushButton* o_addProgress = nullptr;
    QPushButton* o_delProgress = nullptr;
    QPushButton* o_setFavorite = nullptr;
    QTimer* _auditionTimer = nullptr;
};
