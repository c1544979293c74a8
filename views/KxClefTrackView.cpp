#include "views/KxClefTrackView.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include "drawing/YUpPainter.h"
#include "model/KxSentenceProtocol.h"
#include "model/KxTrack.h"
#include "views/KxSentenceEditorInterface.h"
#include "views/KxTrackGeometry.h"

KxClefTrackView::KxClefTrackView(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::ClickFocus);
    _ContextMenuForKindButton = new QMenu(this);
    _ContextMenuForRecordingButton = new QMenu(this);
    initEnabledKindsInfo();
}

KxClefTrackView::~KxClefTrackView() = default;

void KxClefTrackView::setInstrument(KxTrack* track) {
    _instrument = track;
    update();
}

KxSentenceProtocol* KxClefTrackView::selectedSentence() const {
    return _sentenceEdtior ? _sentenceEdtior->selectedSentence() : nullptr;
}

double KxClefTrackView::height() const {
    if (_instrument && !_instrument->isExpand()) return KxTrackGeometry::collapsedHeight;
    return maxHeight();
}

double KxClefTrackView::maxHeight() const {
    return _instrument && _instrument->staffType() == KxTrackGeometry::kGrandStaff ? KxTrackGeometry::grandStaffHeight
                                                                                 : KxTrackGeometry::singleStaffHeight;
}

void KxClefTrackView::initEnabledKindsInfo() { setEnabledKinds({0, 2}, {"noteview", "dynamic"}); }

void KxClefTrackView::setEnabledKinds(std::vector<int> kinds, std::vector<QString> images) {
    _enabledKindsArray = std::move(kinds);
    _enabledKindImagesArray = std::move(images);
}

void KxClefTrackView::createExpandButton() {}
void KxClefTrackView::createRecordingButton() {}
void KxClefTrackView::createKindButton() {}
void KxClefTrackView::createOperationButton() {}
void KxClefTrackView::createViewTypeButton() {}
void KxClefTrackView::registContextMenuForKindButton() {}
void KxClefTrackView::registContextMenuForRecordingButton() {}
bool KxClefTrackView::isUseRecordingChannel(int) const { return false; }
int KxClefTrackView::nextCreateKind(int) const { return 0; }
QString KxClefTrackView::curCreateKindImageName(int) const { return {}; }
void KxClefTrackView::updateKindImage() {}
void KxClefTrackView::expand(bool) {}
void KxClefTrackView::viewchange(bool) {}
void KxClefTrackView::opechange(bool) {}
void KxClefTrackView::kindchange() {}
void KxClefTrackView::kindchangeFromMenu(int) {}
void KxClefTrackView::recmodechange(bool) {}
void KxClefTrackView::recmodechangeFromMenu(int) {}
void KxClefTrackView::render(QPainter& painter) {
    YUpPainter up(painter, frameHeight());
    drawRect(up);
}
bool KxClefTrackView::buttonState(Button) const { return false; }
void KxClefTrackView::setButtonState(Button, bool) {}
void KxClefTrackView::setButtonEnabled(Button, bool) {}
void KxClefTrackView::drawRect(YUpPainter&) {}
void KxClefTrackView::drawBackground(YUpPainter&) {}
void KxClefTrackView::drawNormalView(YUpPainter&) {}
void KxClefTrackView::drawSpecialView(YUpPainter&) {}
void KxClefTrackView::drawKey(YUpPainter&, int) {}
void KxClefTrackView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    render(painter);
}
void KxClefTrackView::mousePressEvent(QMouseEvent* event) { QWidget::mousePressEvent(event); }
void KxClefTrackView::mouseDoubleClickEvent(QMouseEvent* event) { QWidget::mouseDoubleClickEvent(event); }
void KxClefTrackView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}
void KxClefTrackView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}
void KxClefTrackView::setActionName(const char*) {}
QToolButton* KxClefTrackView::makeButton(const QString&, const QString&, bool, QRect) { return nullptr; }
void KxClefTrackView::placeButton(QToolButton*, int) {}
QToolButton* KxClefTrackView::buttonFor(Button) const { return nullptr; }
void KxClefTrackView::showMenu(QMenu*, QToolButton*, const QPoint&) {}
