#pragma once
#include <QDialog>
#include <QPointer>
#include <array>
#include <cstdint>

#include "platform/NotificationCenter.h"

class KxNotesForAnalyze;
class MyPreferences;
class QComboBox;
class QFileDialog;
class QLineEdit;
class QPushButton;

// "PreferencesDidChange": posted with the preferences store as object after
// the panel's OK and Reset, once the values are committed and saved.
inline constexpr const char* kPreferencesDidChangeNotification = "PreferencesDidChange";
// Posted by the MIDI input with a KxNotesForAnalyze as object.
inline constexpr const char* kCommingNotesForAnalyzeNotification = "commingNotesForAnalyze";

// The modal "Preferences" panel over the preferences store: filled from the
// displayed values, validated on OK, committed and saved on OK and Reset.
//
// A stored input source or metronome destination that is not connected now
// is shown as an item of its own, so that OK keeps it unless the user picks
// another endpoint.
class KxPreferencesPanel : public QDialog {
public:
    // The five remote keys of step input, in the panel's order.
    static constexpr int kRemoteKeyCount = 5;
    static constexpr int kPartItems = 32;
    static constexpr int kMaxNoteValue = 127;
    static constexpr int kMaxVelocity = 100;

    // Builds the panel anew, runs it modally and returns when it closed.
    static void showPanel(MyPreferences& preferences);

    // Builds and fills the panel and starts the note capture; show it with
    // exec() (as showPanel does) or open().
    explicit KxPreferencesPanel(MyPreferences& preferences, QWidget* parent = nullptr);
    ~KxPreferencesPanel() override;

    // Validates; with a value out of range beeps and stays open. Otherwise
    // stores the controls into the displayed values, commits, saves, closes
    // and posts "PreferencesDidChange".
    void okPreferences();
    // Closes; the displayed values are read again from the user defaults.
    void cancelPreferences();
    // Every key back to its default, stored explicitly; closes and posts.
    void resetPreferences();
    // Opens the folder chooser as a sheet on the panel.
    void referDir();
    // The end of the folder chooser: with OK the folder field takes the folder.
    void savePanelDidEnd(int returnCode, const QString& folder);
    // The last of the notes goes into the note field being edited.
    void notesComming(const KxNotesForAnalyze* notes);

    // The controls, for the tests.
    std::array<QComboBox*, kRemoteKeyCount> o_assignStatus{};
    std::array<QLineEdit*, kRemoteKeyCount> o_assignValue{};
    QComboBox* o_dest = nullptr;
    QComboBox* o_MetronomeDest = nullptr;
    QComboBox* o_MetronomeChannel = nullptr;
    QLineEdit* o_MetronomeTopBeatNote = nullptr;
    QLineEdit* o_MetronomeOffBeatNote = nullptr;
    QComboBox* o_RyhthmPlayBackTrack = nullptr;
    QComboBox* o_KeyBoardPlayBackTrack = nullptr;
    QComboBox* o_StringPlayBackTrack = nullptr;
    QComboBox* o_BassPlayBackTrack = nullptr;
    QComboBox* o_HornPlayBackTrack = nullptr;
    QLineEdit* o_InitialVelocity = nullptr;
    QLineEdit* o_MarcatoVelocity = nullptr;
    QLineEdit* o_LilyDir = nullptr;
    QPushButton* o_ok = nullptr;
    QPushButton* o_cancel = nullptr;
    QPushButton* o_reset = nullptr;
    QPushButton* o_referDir = nullptr;
    QPointer<QFileDialog> o_folderChooser;

protected:
    void done(int result) override;

private:
    struct PopUpKey {
        QComboBox* popUp;
        const char* key;
    };
    struct FieldKey {
        QLineEdit* field;
        const char* key;
        int maximum;
    };

    void buildLayout();
    void fillControls();
    std::array<PopUpKey, 11> popUpKeys() const;
    std::array<FieldKey, 9> fieldKeys() const;
    // The panel leaves the modal loop and stops listening; nothing stored.
    void windowWillClose();

    MyPreferences& _preferences;
    vd::ObserverToken _notesObserver;
};
