#pragma once
// A document with sentences and an export controller on it, for the panel's
// offscreen tests.

#include <QApplication>
#include <QComboBox>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "app/MyDocument.h"
#include "lilypond/ui/KxLeadSheet.h"
#include "lilypond/ui/LilyExportPanel.h"
#include "lilypond/ui/LilyTableView.h"
#include "model/KxLilyConfig.h"
#include "model/KxSentence.h"
#include "model/KxTrack.h"
#include "model/LilyInfo.h"
#include "model/LilyStaff.h"
#include "platform/Beep.h"
#include "platform/UndoManager.h"

namespace lilyui {

// The cell's pop-up or check box.
template <class W>
W* cellWidget(QTableWidget* t, int row, const char* column) {
    for (int c = 0; c < t->columnCount(); ++c)
        if (t->horizontalHeaderItem(c)->text() == column) return qobject_cast<W*>(t->cellWidget(row, c));
    return nullptr;
}
inline QString cellText(QTableWidget* t, int row, const char* column) {
    for (int c = 0; c < t->columnCount(); ++c)
        if (t->horizontalHeaderItem(c)->text() == column) return t->item(row, c) ? t->item(row, c)->text() : QString();
    return {};
}

// Drags rows of one table onto another as a drag would: the payload the
// source table makes, dropped above `row` of the target.
inline bool drag(LilyTableView* from, std::vector<int> rows, LilyTableView* to, int row) {
    std::unique_ptr<QMimeData> data(from->mimeDataForRows(std::move(rows)));
    return data && to->dropMimeData(data.get(), row, true);
}

class PanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        vd::Beep::resetCount();
        doc = std::make_shared<MyDocument>();
        addSentence("Verse", 12, {{0, "Lead"}, {1, "Bass"}});
        addSentence("Bridge", 4, {{0, "Sax"}});
        addSentence("Intro", 2, {});
        doc->undoManager()->removeAllActions();
        sheet = std::make_unique<KxLeadSheet>();
        sheet->setMainWindow(nullptr, doc.get());
        p = sheet->panel();
    }
    void TearDown() override { sheet.reset(); }

    // A sentence of that many bars with note tracks of these parts and titles.
    void addSentence(const std::string& name, int bars, std::vector<std::pair<int, std::string>> tracks) {
        auto s = std::make_shared<KxSentence>("C ", 0, 4, 4, bars);
        s->setDocument(doc.get());
        s->setSentenceName(name);
        // Number the default tracks out of the way, then add ours.
        for (const auto& t : s->instruments()) t->setTrackNo(31);
        for (const auto& [part, title] : tracks) {
            auto t = std::make_shared<KxTrack>();
            t->setSentence(s.get());
            t->setTrackNo(part);
            t->setStaffType(0, false);
            t->initTrack();
            t->setTitle(title);
            s->addInstrument(t, s->instruments().back());
        }
        doc->addSentence(s, nullptr);
    }
    std::shared_ptr<KxLilyConfig> config(const std::string& name, const std::string& plugin = "KxLeadSheet") {
        auto c = std::make_shared<KxLilyConfig>();
        c->setConfigName(name);
        c->setPluginName(plugin);
        return c;
    }
    void selectConfig(int row) { p->configTable->selectRow(row); }
    void endStep() { doc->undoManager()->endUserAction(); }

    std::shared_ptr<MyDocument> doc;
    std::unique_ptr<KxLeadSheet> sheet;
    LilyExportPanel* p = nullptr;
};

}  // namespace lilyui
