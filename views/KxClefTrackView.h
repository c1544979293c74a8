#pragma once
// The header at the left of a track's row: the start of the staff (lines,
// clefs, key and time signature), the transposition and octave texts, the
// track's number, recording channel and title, and five small buttons that
// switch the track between collapsed and expanded, notation and piano roll,
// locked and editable, the kind of content new entries get, and recording.
// It holds no model data: every button and menu item calls an undoable
// setter of the track and names the undo step; everything drawn is read from
// the track and the shown sentence at each repaint. Laid out in y-up
// coordinates. The editor takes headers from its pools, gives each its track
// and itself, sizes them by `height` and creates their buttons.

#include <QMenu>
#include <QPointer>
#include <QString>
#include <QToolButton>
#include <QWidget>
#include <memory>
#include <vector>

#include "model/KxClefTrackViewProtocol.h"
#include "platform/NotificationCenter.h"
#include "views/KxTrackHold.h"

class KxSentenceEditorInterface;
class KxSentenceProtocol;
class KxTrack;
class YUpPainter;

class KxSong;

class KxClefTrackView : public QWidget, public KxClefTrackViewProtocol {
    Q_OBJECT
public:
    // The exact class of a header, for the editor's pools.
    enum class HeaderClass { Clef, ExpertClef, RhythmClef };

    explicit KxClefTrackView(QWidget* parent = nullptr);
    ~KxClefTrackView() override;

    virtual HeaderClass headerClass() const { return HeaderClass::Clef; }

    KxSentenceEditorInterface* sentenceEdtior() const { return _sentenceEdtior; }
    void setSentenceEdtior(KxSentenceEditorInterface* editor) { _sentenceEdtior = editor; }
    KxTrack* instrument() const { return _instrument; }
    void setInstrument(KxTrack* track);
    // The header's track while the shown sentence still lists it; a track
    // that left it (undo, redo, a deletion) or went (a cleared undo stack
    // freed it) is let go, and the answer is null. The header asks this
    // before it acts on or draws its track, and lets go as soon as its
    // sentence's tracks change, as the rows do.
    KxTrack* heldInstrument();
    // Forgets the track, and takes this header off it as its clefView when
    // the track is still there.
    void releaseInstrument();
    // The editor's shown sentence, or null.
    KxSentenceProtocol* selectedSentence() const;

    // 18 while the track is collapsed; else 218 for a grand staff, 144 otherwise.
    virtual double height() const;
    // The expanded height whatever the collapse state.
    virtual double maxHeight() const;

    // Create the button, or re-place and refresh it.
    void createExpandButton();
    void createRecordingButton();
    void createKindButton();
    void createOperationButton();
    virtual void createViewTypeButton();

    QToolButton* expandButton() const { return _expandButton; }
    QToolButton* viewTypeButton() const { return _viewTypeButton; }
    QToolButton* operationButton() const { return _operationButton; }
    QToolButton* kindButton() const { return _kindButton; }
    QToolButton* recordingButton() const { return _recordingButton; }

    const std::vector<int>& enabledKindsArray() const { return _enabledKindsArray; }
    const std::vector<QString>& enabledKindImagesArray() const { return _enabledKindImagesArray; }

    // The two menus, rebuilt each time they are shown (and by these calls).
    QMenu* kindMenu() const { return _ContextMenuForKindButton; }
    QMenu* recordingMenu() const { return _ContextMenuForRecordingButton; }
    void registContextMenuForKindButton();
    void registContextMenuForRecordingButton();

    // Whether another track of the shown sentence records from the channel.
    bool isUseRecordingChannel(int channel) const;
    // The kind the kind button moves on to from a kind.
    int nextCreateKind(int kind) const;
    // The image name of a kind (the first kind's for one not offered).
    QString curCreateKindImageName(int kind) const;
    void updateKindImage();

    // Button and menu actions.
    void expand(bool on);
    void viewchange(bool on);
    void opechange(bool on);
    void kindchange();
    void kindchangeFromMenu(int kind);
    void recmodechange(bool on);
    void recmodechangeFromMenu(int channel);

    // Paints the whole header into a painter of its size, as a repaint would.
    void render(QPainter& painter);

    // ---- KxClefTrackViewProtocol ----
    bool buttonState(Button button) const override;
    void setButtonState(Button button, bool on) override;
    void setButtonEnabled(Button button, bool enabled) override;
    void resetDrumMap() override {}
    void setNeedsDisplay() override { update(); }

protected:
    virtual void initEnabledKindsInfo();
    void setEnabledKinds(std::vector<int> kinds, std::vector<QString> images);
    virtual void drawRect(YUpPainter& painter);
    virtual void drawBackground(YUpPainter& painter);
    virtual void drawNormalView(YUpPainter& painter);
    void drawSpecialView(YUpPainter& painter);
    // The key signature of one staff from its base.
    void drawKey(YUpPainter& painter, int base);

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

    // The header's height in pixels (H of the button rules).
    int frameHeight() const { return QWidget::height(); }
    // Names the open undo step.
    KxSong* commandSong() const;
    void setActionName(const char* name);

private:
    QToolButton* makeButton(const QString& image, const QString& alternate, bool toggle, QRect yUpFrame);
    void placeButton(QToolButton* button, int yUp);
    QToolButton* buttonFor(Button button) const;
    void showMenu(QMenu* menu, QToolButton* button, const QPoint& pos);

    void observeTrackList(bool on);

    KxSentenceEditorInterface* _sentenceEdtior = nullptr;
    KxTrack* _instrument = nullptr;
    KxTrackHold _hold;
    vd::NotificationCenter::Token _trackListObserver = 0;
    QPointer<QToolButton> _expandButton;
    QPointer<QToolButton> _viewTypeButton;
    QPointer<QToolButton> _operationButton;
    QPointer<QToolButton> _kindButton;
    QPointer<QToolButton> _recordingButton;
    std::vector<int> _enabledKindsArray;
    std::vector<QString> _enabledKindImagesArray;
    QMenu* _ContextMenuForKindButton = nullptr;
    QMenu* _ContextMenuForRecordingButton = nullptr;
};
