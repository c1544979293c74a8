#include "editor/KxRhythmSettingSheet.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "editor/KxInstrumentSettingSheet.h"
#include "model/KxTrack.h"

KxRhythmSettingSheet::KxRhythmSettingSheet(QWidget* window) : KxSheet(window, localized("Drum Set Setting")) {
    setObjectName("rhythmSettingSheet");
    auto* form = new QFormLayout;
    body()->addLayout(form);
    o_title_r = new QLineEdit(this);
    o_title_r->setObjectName("title");
    form->addRow(localized("Title:"), o_title_r);
    o_trackNo_r = new QComboBox(this);
    o_trackNo_r->setObjectName("trackNo");
    for (int part = 0; part < KxInstrumentSettingSheet::kParts; ++part)
        o_trackNo_r->addItem(localized("Track-%1").arg(part + 1));
    form->addRow(localized("MIDI Part:"), o_trackNo_r);

    // The two drum tables sit here side by side.
    _tables = new QFrame(this);
    _tables->setObjectName("drumsetTables");
    static_cast<QFrame*>(_tables)->setFrameShape(QFrame::StyledPanel);
    _tables->setMinimumSize(420, 260);
    new QHBoxLayout(_tables);
    body()->addWidget(_tables, 1);
}

void KxRhythmSettingSheet::initRhythmSettingSheet(KxTrack& t) {
    t.setNoOfNotesToDrumsetMap();
    _drumsetMap = t.drumsetMap();
    o_title_r->setText(QString::fromStdString(t.title()));
    o_trackNo_r->setCurrentIndex(std::clamp(t.trackNo(), 0, KxInstrumentSettingSheet::kParts - 1));
}

std::string KxRhythmSettingSheet::title() const { return o_title_r->text().toStdString(); }
int KxRhythmSettingSheet::trackNo() const { return std::max(0, o_trackNo_r->currentIndex()); }
