#pragma once
// The sentence editor's setting sheets and the tempo field beside its clef
// column. Each action fills its sheet and runs it on the editor's window;
// the handler of the sheet's end changes the model only when the sheet was
// confirmed, as one command and one undo step, and gives the window and its
// focused row back the keyboard.
//
// The focused row is taken when a sheet opens (the sheet has the keyboard
// while it runs) and read again when it ends. One sheet at a time.

#include <QPointer>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class KxBarsSheet;
class KxChangeProgSheet;
class KxChangeTempoSheet;
class KxInstrumentSettingSheet;
class KxOrderInstrumentsSheet;
class KxRhythmSettingSheet;
class KxSentence;
class KxSentenceEditor;
class KxSentenceSettingSheet;
class KxSheet;
class KxTrack;
class KxTrackView;
class QWidget;

class KxSentenceEditorSheets {
public:
    explicit KxSentenceEditorSheets(KxSentenceEditor& editor);
    ~KxSentenceEditorSheets();
    KxSentenceEditorSheets(const KxSentenceEditorSheets&) = delete;
    KxSentenceEditorSheets& operator=(const KxSentenceEditorSheets&) = delete;

    // Makes the editor window's tempo field and stepper edit the tempo.
    void attachTempoControls();

    // ---- The actions ----
    static bool handles(const std::string& action);
    // Whether the action can run now (a sentence, a focused row where the
    // sheet needs one).
    bool canPerform(const std::string& action) const;
    void perform(const std::string& action);

    void sentenceSetting();
    // The drum-set sheet for a rhythm track, else the instrument sheet.
    void instrumentSetting();
    void newInstrument();
    void orderInstrument();
    void addBars();
    void delBars();
    void changeProg();
    void changeTempo();
    // The tempo field or stepper was changed.
    void chgBPMFromField();
    void chgBPMFromStepper();

    // ---- The sheets, made on first use ----
    KxSheet* openSheet() const;
    KxSentenceSettingSheet* settingSheet();
    KxInstrumentSettingSheet* instSettingSheet();
    KxRhythmSettingSheet* rhythmSettingSheet();
    KxOrderInstrumentsSheet* orderInstrumentsSheet();
    KxBarsSheet* addBarsSheet();
    KxBarsSheet* delBarsSheet();
    KxChangeProgSheet* changeProgSheet();
    KxChangeTempoSheet* changeTempoSheet();

    // ---- What a confirmed sheet changes, inside the caller's command ----
    // The sentence setting sheet: the time signature and bar count, the key
    // and mode, and whether the notes move with the key (1) or stay (0).
    struct SentenceSetting {
        int numerator = 4, denominator = 4, bars = 1;
        std::string rootKey;
        int keyMode = 0;
        int withNote = 1;
    };
    static void applySentenceSetting(KxSentence& sentence, const SentenceSetting& setting);
    // The instrument setting sheet on an existing track: no transposition
    // is nullopt; a staff type only while its field is enabled and an octave
    // shift only while its field holds a number.
    struct InstrumentSetting {
        std::string title;
        int trackNo = 0;
        std::optional<std::string> keyShift;
        std::optional<int> staffType;
        std::optional<int> octShift;
        std::string noteRangeName;
    };
    static void applyInstrumentSetting(KxSentence& sentence, KxTrack& track, const InstrumentSetting& setting);

    // What the rows answer about their selected beats: the bar whose first
    // beat is the one selected beat (else 0), and that beat's tick (else -1).
    static int selectedBar(const KxTrackView& row, const KxSentence& sentence);
    static int selectedBeatPosition(const KxTrackView& row, const KxSentence& sentence);

private:
    // ---- The handlers of the sheets' end ----
    void settingDidEnd(int returnCode);
    void instSettingDidEnd(int returnCode);
    void newInsturmentDidEnd(int returnCode);
    void rhythmSettingDidEnd(int returnCode);
    void orderInstrumentDidEnd(int returnCode);
    void addBarsDidEnd(int returnCode);
    void delBarsDidEnd(int returnCode);
    void applyBarsSheet(KxBarsSheet* sheet, int returnCode, const char* actionName,
                        const std::function<bool(KxSentence&, int, int)>& fits,
                        const std::function<void(KxSentence&, int, int, const std::vector<KxTrack*>&)>& change);
    void changeProgDidEnd(int returnCode);
    void changeTempoDidEnd(int returnCode);
    void insertInstrument(const std::shared_ptr<KxTrack>& track, KxSentence& sentence);

    KxTrackView* focusedRow() const;
    // The focused row taken when the sheet opened, while it still shows a
    // track of the shown sentence.
    KxTrackView* sheetRow() const;
    std::shared_ptr<KxTrack> sheetTrack() const;
    bool mayOpen() const;
    void begin(KxSheet* sheet, void (KxSentenceEditorSheets::*didEnd)(int));
    // Runs the change as one command of the shown sentence's song and names
    // the undo step; nothing when the sheet's sentence is no longer shown.
    void runCommand(const char* actionName, const std::function<void(KxSentence&)>& change);
    void endSheet();
    QWidget* window() const;

    KxSentenceEditor& _editor;
    QPointer<KxTrackView> _row;
    // The sentence the open sheet was filled from: a sheet ending on another
    // one (the document window chose another) changes nothing.
    const KxSentence* _sheetSentence = nullptr;
    QPointer<KxSentenceSettingSheet> _setting;
    QPointer<KxInstrumentSettingSheet> _instSetting;
    QPointer<KxRhythmSettingSheet> _rhythmSetting;
    QPointer<KxOrderInstrumentsSheet> _orderInstruments;
    QPointer<KxBarsSheet> _addBars;
    QPointer<KxBarsSheet> _delBars;
    QPointer<KxChangeProgSheet> _changeProg;
    QPointer<KxChangeTempoSheet> _changeTempo;
    // The tempo field's and stepper's handlers, cut when this goes: the
    // window (and a focused field's focus-out) outlives the editor.
    std::vector<QMetaObject::Connection> _tempoConnections;
};
