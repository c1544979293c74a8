/*
 * Shows the header of one track and turns clicks on its buttons and menus into changes of that
 * track. The track is a borrowed pointer that can go stale, so user actions and painting first
 * pass through heldInstrument(), which drops a track that is no longer to be held. Actions then
 * open a command on the song of the editor's selected sentence, change the track and name the undo
 * step. The create...Button methods work in both directions: the first call builds a button, and
 * later calls move it to the current frame height and copy the track's state into it.
 */
#include "views/KxClefTrackView.h"

#include "model/KxSong.h"

#include <QAction>
#include <QCoreApplication>
#include <QIcon>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>

#include "drawing/YUpPainter.h"
#include "model/KxSentenceProtocol.h"
#include "model/KxTrack.h"
#include "model/ModelNotifications.h"
#include "platform/UndoManager.h"
#include "theory/KxChord.h"
#include "theory/KxStaff.h"
#include "theory/images/KxStaffImages.h"
#include "views/KxButtonImages.h"
#include "views/KxClefDrawing.h"
#include "views/KxSentenceEditorInterface.h"
#include "views/KxTrackDrawing.h"
#include "views/KxTrackGeometry.h"

namespace {

QString localized(const char* text) { return QCoreApplication::translate("KxClefTrackView", text); }

// The alternate picture belongs to the On state, so a checkable button swaps pictures by itself
// when it is checked. Without an alternate the one picture serves both states.
QIcon iconOf(const QString& image, const QString& alternate) {
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(KxButtonImages::imageNamed(image)), QIcon::Normal, QIcon::Off);
    if (!alternate.isEmpty())
        icon.addPixmap(QPixmap::fromImage(KxButtonImages::imageNamed(alternate)), QIcon::Normal, QIcon::On);
    return icon;
}

constexpr int kAllChannels = KxTrack::kAnyRecordingChannel;

}  // namespace

KxClefTrackView::KxClefTrackView(QWidget* parent) : QWidget(parent) {
    // The header takes the focus in its own mouse handling. A click on one of
    // its buttons must leave the focus where it was, and Qt would hand it to
    // the first ancestor that takes click focus.
    setFocusPolicy(Qt::NoFocus);
    // Both menus are children of the header and are deleted with it.
    _ContextMenuForKindButton = new QMenu(this);
    _ContextMenuForRecordingButton = new QMenu(this);
    // The menus follow the track's contents and the other tracks' channels:
    // they are rebuilt each time they open.
    connect(_ContextMenuForKindButton, &QMenu::aboutToShow, this, &KxClefTrackView::registContextMenuForKindButton);
    connect(_ContextMenuForRecordingButton, &QMenu::aboutToShow, this,
            &KxClefTrackView::registContextMenuForRecordingButton);
    initEnabledKindsInfo();
}

// The observer's callback captures this, so it must be removed before the header is gone.
KxClefTrackView::~KxClefTrackView() { observeTrackList(false); }

// Pointer, hold and observer change together here; setting _instrument alone would leave the hold
// judging the former track. Null is valid and ends the observation. Buttons are not refreshed
// here.
void KxClefTrackView::setInstrument(KxTrack* track) {
    _instrument = track;
    _hold.set(track);
    observeTrackList(track != nullptr);
    update();
}

// ---- The track's lifetime ----

KxTrack* KxClefTrackView::heldInstrument() {
    KxTrack* track = _instrument;
    if (!track) return nullptr;
    // Only LetGo drops the track. Unknown returns null for this call but keeps the pointer, so a
    // later call can still come to Keep. Callers must therefore test the result and not
    // _instrument.
    switch (_hold.verdict(track, selectedSentence())) {
        case KxTrackHold::Verdict::Keep: return track;
        case KxTrackHold::Verdict::Unknown: return nullptr;
        case KxTrackHold::Verdict::LetGo: break;
    }
    releaseInstrument();
    return nullptr;
}

void KxClefTrackView::releaseInstrument() {
    KxTrack* track = _instrument;
    if (!track) return;
    // The track may be touched only while the hold does not report it gone. Its back pointer is
    // cleared only if it still names this header, because another view may have taken the track
    // over. The cast yields the base address that clefView() is compared with.
    if (!_hold.isGone() && track->clefView() == static_cast<KxClefTrackViewProtocol*>(this)) track->setClefView(nullptr);
    setInstrument(nullptr);
}

// Safe to repeat in either direction: a token of 0 means not registered, so setting one track
// after another keeps a single observer. The callback ignores the returned track; it calls
// heldInstrument() for its side effect of letting go.
void KxClefTrackView::observeTrackList(bool on) {
    auto& center = vd::NotificationCenter::defaultCenter();
    if (!on) {
        if (_trackListObserver) center.removeObserver(_trackListObserver);
        _trackListObserver = 0;
        return;
    }
    if (!_trackListObserver)
        _trackListObserver = center.addObserver(kSentenceDidChangeForEditorNotification, nullptr,
                                                [this](const vd::Notification&) { heldInstrument(); });
}

KxSentenceProtocol* KxClefTrackView::selectedSentence() const {
    return _sentenceEdtior ? _sentenceEdtior->selectedSentence() : nullptr;
}

// Worked out from the track, not read from the widget's present geometry. Only a collapsed track
// gets the small height; without a track the header counts as an expanded single staff.
double KxClefTrackView::height() const {
    if (_instrument && !_instrument->isExpand()) return KxTrackGeometry::collapsedHeight;
    return maxHeight();
}

double KxClefTrackView::maxHeight() const {
    return _instrument && _instrument->staffType() == KxTrackGeometry::kGrandStaff ? KxTrackGeometry::grandStaffHeight
                                                                                 : KxTrackGeometry::singleStaffHeight;
}

void KxClefTrackView::initEnabledKindsInfo() { setEnabledKinds({0, 2}, {"noteview", "dynamic"}); }

// The two arrays are paired by index: by default kind 0 shows "noteview" and kind 2 shows
// "dynamic". The button keeps its old picture until updateKindImage() next runs, which painting
// does.
void KxClefTrackView::setEnabledKinds(std::vector<int> kinds, std::vector<QString> images) {
    _enabledKindsArray = std::move(kinds);
    _enabledKindImagesArray = std::move(images);
}

// ---- Buttons ----

QToolButton* KxClefTrackView::makeButton(const QString& image, const QString& alternate, bool toggle, QRect yUpFrame) {
    auto* button = new QToolButton(this);
    button->setAutoRaise(false);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setIcon(iconOf(image, alternate));
    button->setIconSize(QSize(16, 16));
    button->setCheckable(toggle);
    button->setFocusPolicy(Qt::NoFocus);
    // The frame counts y from the bottom edge, Qt from the top, so the top edge is what remains
    // above the frame: in a height of 100, a frame at y 60 that is 22 high gets top 18.
    button->setGeometry(yUpFrame.x(), frameHeight() - yUpFrame.y() - yUpFrame.height(), yUpFrame.width(),
                        yUpFrame.height());
    // A child added to a parent that is already visible stays hidden until it is shown.
    button->show();
    return button;
}

// Does the same flip as makeButton() but keeps x and size. It is needed whenever the frame height
// changes, even for a button at a fixed height above the bottom edge.
void KxClefTrackView::placeButton(QToolButton* button, int yUp) {
    button->move(button->x(), frameHeight() - yUp - button->height());
}

// The position comes in the button's own coordinates. popup() returns at once, and its aboutToShow
// signal refills the menu before it appears.
void KxClefTrackView::showMenu(QMenu* menu, QToolButton* button, const QPoint& pos) {
    menu->popup(button->mapToGlobal(pos));
}

void KxClefTrackView::createExpandButton() {
    const int h = frameHeight();
    if (!_expandButton) {
        _expandButton = makeButton("expand1", "expand2", true, QRect(0, h - 18, 18, 18));
        // The buttons are connected through clicked, which setChecked() does not emit. Copying the
        // track's state into a button therefore never starts a command; toggled would do so.
        connect(_expandButton, &QToolButton::clicked, this, &KxClefTrackView::expand);
    } else {
        placeButton(_expandButton, h - 18);
    }
    _expandButton->setChecked(_instrument && _instrument->isExpand());
}

void KxClefTrackView::createRecordingButton() {
    if (!_recordingButton) {
        _recordingButton = makeButton("invalid", "record", true, QRect(0, 15, 18, 18));
        _recordingButton->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(_recordingButton, &QToolButton::clicked, this, &KxClefTrackView::recmodechange);
        connect(_recordingButton, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
            showMenu(_ContextMenuForRecordingButton, _recordingButton, pos);
        });
    } else {
        placeButton(_recordingButton, 15);
        // Enables the button without looking at the track. createOperationButton() and
        // createViewTypeButton() can disable it again, so a full refresh has to call them after
        // this one.
        _recordingButton->setEnabled(true);
    }
    _recordingButton->setChecked(_instrument && _instrument->isRecordingEnabled());
}

// This method, createOperationButton() and createViewTypeButton() each set whether an existing
// kind button is enabled, so the last one called decides. The order of calls matters.
void KxClefTrackView::createKindButton() {
    const int h = frameHeight();
    if (!_kindButton) {
        _kindButton = makeButton(curCreateKindImageName(_instrument ? _instrument->createKind() : 0), {}, false,
                                 QRect(46, h - 40, 22, 22));
        _kindButton->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(_kindButton, &QToolButton::clicked, this, [this] { kindchange(); });
        connect(_kindButton, &QWidget::customContextMenuRequested, this,
                [this](const QPoint& pos) { showMenu(_ContextMenuForKindButton, _kindButton, pos); });
    } else {
        placeButton(_kindButton, h - 40);
        _kindButton->setEnabled(true);
    }
    updateKindImage();
}

void KxClefTrackView::createOperationButton() {
    const int h = frameHeight();
    if (!_operationButton) {
        _operationButton = makeButton("lock", "pen", true, QRect(23, h - 40, 22, 22));
        connect(_operationButton, &QToolButton::clicked, this, &KxClefTrackView::opechange);
    } else {
        placeButton(_operationButton, h - 40);
    }
    // No track counts as locked. The write state also governs the kind and recording buttons, but
    // only if they exist already, so they should be created first.
    const bool writable = _instrument && _instrument->isWriteEnabled();
    _operationButton->setChecked(writable);
    if (_kindButton) _kindButton->setEnabled(writable);
    if (_recordingButton) _recordingButton->setEnabled(writable);
}

void KxClefTrackView::createViewTypeButton() {
    const int h = frameHeight();
    if (!_viewTypeButton) {
        _viewTypeButton = makeButton("pianorollview", "noteview", true, QRect(0, h - 40, 22, 22));
        connect(_viewTypeButton, &QToolButton::clicked, this, &KxClefTrackView::viewchange);
    } else {
        placeButton(_viewTypeButton, h - 40);
    }
    // No track is treated like the notation display: the view button is checked and the editing
    // buttons are off.
    if (!_instrument || _instrument->isNoteDisp()) {
        _viewTypeButton->setChecked(true);
        if (_operationButton) _operationButton->setEnabled(false);
        if (_kindButton) _kindButton->setEnabled(false);
        if (_recordingButton) {
            _recordingButton->setEnabled(false);
            // Clears only the button's look. The track's own recording setting stays as it is, and
            // createRecordingButton() reads it back.
            _recordingButton->setChecked(false);
        }
    } else {
        _viewTypeButton->setChecked(false);
        if (_operationButton) _operationButton->setEnabled(true);
        if (_kindButton) _kindButton->setEnabled(true);
    }
}

// Null until the matching create method has run, so callers have to test the result. The expand
// button cannot be reached this way.
QToolButton* KxClefTrackView::buttonFor(Button button) const {
    switch (button) {
        case Button::ViewType: return _viewTypeButton;
        case Button::Operation: return _operationButton;
        case Button::Kind: return _kindButton;
        case Button::Recording: return _recordingButton;
    }
    return nullptr;
}

bool KxClefTrackView::buttonState(Button button) const {
    QToolButton* b = buttonFor(button);
    return b && b->isChecked();
}

// Changes the button alone: no command runs and the track is not touched.
void KxClefTrackView::setButtonState(Button button, bool on) {
    if (QToolButton* b = buttonFor(button)) b->setChecked(on);
}

void KxClefTrackView::setButtonEnabled(Button button, bool enabled) {
    if (QToolButton* b = buttonFor(button)) b->setEnabled(enabled);
}

// ---- Kinds and menus ----

namespace {

// The top-level items of the kind menu as tags; the "others..." item counts
// as tag 0.
struct KindMenuLayout {
    std::vector<int> topLevel;
    std::vector<int> others;
};

// The first two offered kinds are on the top level in any case, a later one only if the track has
// contents of that kind. With 0, 2, 5, 7 offered and only 7 present, the top level is 0, 2, 7 and
// the others are 5. Without a track only the first two are on top. The offered order is kept in
// both lists.
KindMenuLayout kindMenuLayout(const std::vector<int>& offered, const KxTrack* track) {
    KindMenuLayout layout;
    for (std::size_t i = 0; i < offered.size(); ++i) {
        const int kind = offered[i];
        const bool held = track && !track->contentsInBar(-1, -1, -1, -1, kind).empty();
        (i < 2 || held ? layout.topLevel : layout.others).push_back(kind);
    }
    return layout;
}

}  // namespace

void KxClefTrackView::registContextMenuForKindButton() {
    QMenu* menu = _ContextMenuForKindButton;
    menu->clear();
    // heldInstrument() may let the track go at this point; the layout is then made for a null
    // track.
    const KindMenuLayout layout = kindMenuLayout(_enabledKindsArray, heldInstrument());
    // Items follow the kind button's enabling: a locked track or the
    // notation display offers no kinds.
    const bool enabled = _kindButton && _kindButton->isEnabled();
    // addItem captures by reference because it is used only during this call. The triggered
    // handler runs later, so it must copy the kind.
    auto addItem = [&](QMenu* to, int kind) {
        QAction* item = to->addAction(QString::fromStdString(KxStaff::createKindString(kind)));
        item->setData(kind);
        item->setEnabled(enabled);
        connect(item, &QAction::triggered, this, [this, kind] { kindchangeFromMenu(kind); });
    };
    for (int kind : layout.topLevel) addItem(menu, kind);
    if (!layout.others.empty()) {
        auto* sub = new QMenu(QStringLiteral("others..."), menu);
        for (int kind : layout.others) addItem(sub, kind);
        menu->addMenu(sub);
    }
}

void KxClefTrackView::registContextMenuForRecordingButton() {
    QMenu* menu = _ContextMenuForRecordingButton;
    menu->clear();
    // Channels can be chosen only while the recording button is checked; otherwise the items are
    // listed but greyed out.
    const bool enabled = _recordingButton && _recordingButton->isChecked();
    auto addItem = [&](const QString& title, int channel) {
        QAction* item = menu->addAction(title);
        item->setData(channel);
        item->setEnabled(enabled);
        connect(item, &QAction::triggered, this, [this, channel] { recmodechangeFromMenu(channel); });
    };
    // Channels reported as in use are left out altogether instead of being disabled, so the menu
    // can be shorter than the full range of 1 to 16.
    if (!isUseRecordingChannel(kAllChannels)) addItem(QStringLiteral("AllChannels"), kAllChannels);
    for (int channel = 1; channel <= 16; ++channel)
        if (!isUseRecordingChannel(channel)) addItem(QString::asprintf("%2dCh", channel), channel);
}

// Passes this header's track along with the channel. Without a selected sentence no channel counts
// as in use.
bool KxClefTrackView::isUseRecordingChannel(int channel) const {
    KxSentenceProtocol* sentence = selectedSentence();
    return sentence && sentence->isUseRecordingChannel(channel, _instrument);
}

// Steps through the top level of the kind menu and wraps to 0. With 0 and 2 on top and 5 under
// "others...", the tags are 0, 2, 0: 0 leads to 2, and 2 back to 0. Kind 5 is not found and also
// gives 0. The track is used unchecked here, so kindchange() calls heldInstrument() first.
int KxClefTrackView::nextCreateKind(int kind) const {
    const KindMenuLayout layout = kindMenuLayout(_enabledKindsArray, _instrument);
    std::vector<int> tags = layout.topLevel;
    if (!layout.others.empty()) tags.push_back(0);  // "others..." ends the walk
    // Runs over the top level only, so the appended 0 can be a result but is not matched as the
    // current kind.
    for (std::size_t i = 0; i < layout.topLevel.size(); ++i)
        if (tags[i] == kind) return i + 1 < tags.size() ? tags[i + 1] : 0;
    return 0;
}

// A kind that is not offered, such as one set before the offered kinds changed, falls back to the
// first picture. The name is empty only if there are no pictures or the matching entry is empty.
QString KxClefTrackView::curCreateKindImageName(int kind) const {
    for (std::size_t i = 0; i < _enabledKindsArray.size() && i < _enabledKindImagesArray.size(); ++i)
        if (_enabledKindsArray[i] == kind) return _enabledKindImagesArray[i];
    return _enabledKindImagesArray.empty() ? QString() : _enabledKindImagesArray.front();
}

void KxClefTrackView::updateKindImage() {
    if (!_kindButton) return;
    const QString name = curCreateKindImageName(_instrument ? _instrument->createKind() : 0);
    // The name of the shown picture is kept as a property on the button. Painting calls this
    // method each time, and without the test every paint would build and set a new icon.
    if (_kindButton->property("kindImage").toString() == name) return;
    _kindButton->setProperty("kindImage", name);
    _kindButton->setIcon(iconOf(name, {}));
}

// ---- Actions ----

// Each action is one user command of the shown sentence's song: the model
// lock is held while the track changes and observers hear of it after.
KxSong* KxClefTrackView::commandSong() const {
    KxSentenceProtocol* sentence = selectedSentence();
    return sentence ? sentence->song() : nullptr;
}

// The name is also the key for the translation, so its trailing space must stay the same in the
// code and in the translation tables. Without a sentence or an undo manager nothing is named.
void KxClefTrackView::setActionName(const char* name) {
    KxSentenceProtocol* sentence = selectedSentence();
    if (vd::UndoManager* undo = sentence ? sentence->undoManager() : nullptr)
        undo->setActionName(localized(name).toStdString());
}

void KxClefTrackView::expand(bool on) {
    // The check comes before the command is opened: if the track is let go, the action ends
    // without a command or an undo name. The other actions keep the same order.
    if (!heldInstrument()) return;
    KxSong::Command command(commandSong());
    _instrument->setExpand(on);
    setActionName(on ? "Mute Off " : "Mute On ");
}

void KxClefTrackView::viewchange(bool on) {
    if (!heldInstrument()) return;
    KxSong::Command command(commandSong());
    _instrument->setNoteDisp(on);
    setActionName("View Change ");
}

void KxClefTrackView::opechange(bool on) {
    if (!heldInstrument()) return;
    KxSong::Command command(commandSong());
    _instrument->setWriteEnabled(on);
    setActionName("OperationMode Change ");
}

void KxClefTrackView::kindchange() {
    if (!heldInstrument()) return;
    KxSong::Command command(commandSong());
    _instrument->setCreateKindStatus(nextCreateKind(_instrument->createKind()));
    // Shows the new kind at once instead of waiting for the next paint.
    updateKindImage();
    setActionName("CreateKind Change ");
}

void KxClefTrackView::kindchangeFromMenu(int kind) {
    if (!heldInstrument()) return;
    KxSong::Command command(commandSong());
    _instrument->setCreateKindStatus(kind);
    updateKindImage();
    setActionName("CreateKind Change ");
}

void KxClefTrackView::recmodechange(bool on) {
    if (!heldInstrument()) return;
    KxSong::Command command(commandSong());
    if (on) {
        bool free = false;
        // Looks only for whether some channel from 1 to 16 is free and stops at the first; the
        // channel found is not handed to the track.
        for (int channel = 1; channel <= 16 && !free; ++channel) free = !isUseRecordingChannel(channel);
        if (free)
            _instrument->setRecordingEnabled(true);
        else if (_recordingButton)
            _recordingButton->setChecked(false);
    } else {
        _instrument->setRecordingEnabled(false);
    }
    setActionName("RecordingMode Change ");
}

// The channel is one of the menu's tags: 1 to 16, or kAllChannels.
void KxClefTrackView::recmodechangeFromMenu(int channel) {
    if (!heldInstrument()) return;
    KxSong::Command command(commandSong());
    _instrument->setChannelForRecording(channel);
    setActionName("RecordingMode Change ");
}

// ---- Drawing ----

void KxClefTrackView::render(QPainter& painter) {
    // Takes a painter from outside, so the header can be drawn on other devices than the widget.
    // The flip to upward y uses the frame height, the same value the buttons are placed by.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    YUpPainter up(painter, frameHeight());
    drawRect(up);
}

void KxClefTrackView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    render(painter);
}

void KxClefTrackView::drawRect(YUpPainter& painter) {
    KxSentenceProtocol* sentence = selectedSentence();
    // This check covers the drawing helpers below: drawNormalView(), drawSpecialView() and
    // drawBackground() use the track, and the first also the sentence, without testing for null.
    if (!sentence || !heldInstrument()) return;
    updateKindImage();
    const int h = frameHeight();
    const KxTextAttribute& title = KxStaffImages::titleAttribute();
    if (_instrument->isExpand()) {
        // Kinds up to 5 are drawn with staff, clefs and key; a higher kind shows only its name.
        if (_instrument->createKind() <= 5)
            drawNormalView(painter);
        else
            drawSpecialView(painter);
        painter.drawText(QPointF(5, 5), KxClefDrawing::trackText(_instrument->trackNo()), title.font, title.color);
        const KxTextAttribute& info = KxStaffImages::infoAttribute();
        painter.drawText(QPointF(18, 16), KxClefDrawing::recordingText(_instrument->channelForRecording()), info.font,
                         info.color);
    }
    painter.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5), KxTrackDrawing::brownColor(), 1);
    // Placed from the top edge and outside the expanded branch, so a collapsed header still shows
    // its title above the bottom line.
    painter.drawText(QPointF(20, h - 14), QString::fromStdString(_instrument->title()), title.font, title.color);
}

void KxClefTrackView::drawSpecialView(YUpPainter& painter) {
    const KxTextAttribute& title = KxStaffImages::titleAttribute();
    painter.drawText(QPointF(3, frameHeight() - 100), QString::fromStdString(_instrument->createKindString()),
                     title.font, title.color);
}

void KxClefTrackView::drawBackground(YUpPainter& painter) {
    KxClefDrawing::drawStaffLines(painter, width(), _instrument->staffType() == KxTrackGeometry::kGrandStaff);
}

void KxClefTrackView::drawKey(YUpPainter& painter, int base) {
    KxSentenceProtocol* sentence = selectedSentence();
    if (!sentence || !_instrument) return;
    // The signature is that of the key as written for this track: the sentence's root key moved by
    // the track's key shift. Tracks of one sentence can therefore show different signatures.
    const std::string written = KxChord::transposeShiftRoot(sentence->rootKey(), _instrument->keyShift());
    KxClefDrawing::drawKey(painter, written, sentence->keyMode(), base);
}

// Call only from drawRect(), after its checks. Texts at the top are placed from h, so they follow
// the upper edge, while staff, clefs and key keep fixed heights above the bottom.
void KxClefTrackView::drawNormalView(YUpPainter& painter) {
    KxSentenceProtocol* sentence = selectedSentence();
    const int h = frameHeight();
    drawBackground(painter);
    const int staffType = _instrument->staffType();
    KxClefDrawing::drawClefsAndTimeSignature(painter, staffType, sentence->numeratorOfTimeSig(),
                                             sentence->denominatorOfTimeSig());
    if (staffType == KxTrackGeometry::kGrandStaff) {
        drawKey(painter, KxClefDrawing::kUpperKeyBase);
        drawKey(painter, KxClefDrawing::kBassKeyBase);
    } else {
        drawKey(painter, staffType == KxTrackGeometry::kTrebleStaff ? KxClefDrawing::kTrebleKeyBase
                                                                    : KxClefDrawing::kBassKeyBase);
    }
    const KxTextAttribute& info = KxStaffImages::infoAttribute();
    const QString shift = KxClefDrawing::keyShiftText(sentence->rootKey(), sentence->keyMode(), _instrument->keyShift());
    if (!shift.isEmpty()) painter.drawText(QPointF(20, h - 22), shift, info.font, info.color);
    const QString octave = KxClefDrawing::octaveText(_instrument->octShift());
    // The octave text has two lines: the number stands at h - 40 and "oct" one line spacing above
    // it.
    if (!octave.isEmpty()) KxClefDrawing::drawLines(painter, 70, h - 40, octave, info.font, info.color);
    if (_instrument->isCaution()) painter.drawNotation(KxStaffImages::cautionImage(), QPointF(3, h - 54));
    // Drawn after the staff and its signs so that they do not cover it. A collapsed header or one
    // showing a kind above 5 has no focus frame.
    if (hasFocus()) KxTrackDrawing::drawFocusFrame(painter, width(), h);
}

// ---- Mouse and focus ----

void KxClefTrackView::mousePressEvent(QMouseEvent* event) {
    if (!heldInstrument() || !_instrument->isExpand()) return;
    // The NoFocus policy only stops Qt from giving focus on a click; an explicit setFocus() still
    // works. A collapsed header does not take the focus.
    setFocus(Qt::MouseFocusReason);
    event->accept();
}

void KxClefTrackView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!heldInstrument() || !_instrument->isExpand()) return;
    setFocus(Qt::MouseFocusReason);
    event->accept();
    // The focus moves on to the track's note row if that is a widget; otherwise the cast gives
    // null and the header keeps it. This happens before the editor is asked for the instrument
    // settings.
    if (auto* row = dynamic_cast<QWidget*>(_instrument->noteView())) row->setFocus(Qt::MouseFocusReason);
    if (_sentenceEdtior) _sentenceEdtior->instrumentSetting();
}

// The focus frame is painted from hasFocus(), so gaining and losing the focus both need a repaint.
void KxClefTrackView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void KxClefTrackView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}
