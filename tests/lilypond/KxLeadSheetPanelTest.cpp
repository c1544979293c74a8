// The export panel offscreen: configurations, entries, alternatives, staves
// and the verify table, driven through the panel's own widgets and drags.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include "LilyPanelTestSupport.h"

using namespace lilyui;

// Works the panel through clicks, key presses, cell edits and row drags, and checks the widgets
// together with the configuration objects behind them. The tests share one pattern: configurations
// are stored in the document, showPanel() loads them, and selectConfig() picks the one that
// lilyConfig() answers and that drags and edits then change. Edits stay on the panel's side until
// cancel() closes it and stores them. Beep counts add up within a test, so each expected number
// includes the refusals before it.
TEST_F(PanelTest, ClosingAfterAnEditIsOneUndoStepAndWithoutAnEditLeavesTheDocumentAlone) {
    auto parts = config("Parts");
    doc->setLilyConfigs({parts});
    // Storing the configurations may itself have left an undo action; it is cleared so that
    // canUndo() and undoCount() below see just what closing the panel adds.
    doc->undoManager()->removeAllActions();

    sheet->showPanel();
    EXPECT_TRUE(p->isVisible());
    sheet->cancel();
    EXPECT_FALSE(p->isVisible());
    EXPECT_FALSE(doc->undoManager()->canUndo()) << "nothing edited, nothing stored";

    sheet->showPanel();
    selectConfig(0);
    ASSERT_EQ(sheet->lilyConfig(), sheet->lilyConfigs()[0].get());
    EXPECT_NE(sheet->lilyConfig(), parts.get()) << "the panel edits a copy";
    QTest::keyClicks(p->composer, "Me");
    sheet->newConfig();
    // The typed composer and the added configuration exist in the panel's own list so far; the
    // object the document holds still has no composer.
    EXPECT_EQ(parts->composer(), std::nullopt) << "the document's configuration is untouched while editing";
    // Despite its name, cancel() is what stores the edits: both the composer and the new
    // configuration reach the document here, as one undo action.
    sheet->cancel();
    endStep();

    ASSERT_EQ(doc->lilyConfigs().size(), 2u);
    EXPECT_EQ(doc->lilyConfigs()[0]->composer(), "Me");
    EXPECT_EQ(doc->undoManager()->undoActionName(), "save Lilypond Configuration");
    EXPECT_EQ(doc->undoManager()->undoCount(), 1u);
    doc->undoManager()->undo();
    ASSERT_EQ(doc->lilyConfigs().size(), 1u);
    // Undo brings back the very same shared object, not an equal copy, which is possible because
    // editing never touched it.
    EXPECT_EQ(doc->lilyConfigs()[0], parts);

    // The next opening starts from the document's configurations again.
    sheet->showPanel();
    EXPECT_EQ(p->configTable->rowCount(), 1);
    EXPECT_FALSE(sheet->didChange());
}

TEST_F(PanelTest, NamingAndInapplicableConfigurations) {
    // The second configuration belongs to another plugin name. It stays in the list but is shown
    // under a fixed label and cannot be edited here.
    doc->setLilyConfigs({config("Parts"), config("Theirs", "SomeOtherExporter")});
    sheet->showPanel();
    EXPECT_EQ(p->configTable->item(0, 0)->text(), "Parts");
    EXPECT_EQ(p->configTable->item(1, 0)->text(), "inapplicable");
    EXPECT_FALSE(p->duplicateButton->isEnabled());
    EXPECT_TRUE(p->lilyConfigBox->isHidden());

    selectConfig(1);
    // A selected row does not guarantee a configuration: lilyConfig() is null for an inapplicable
    // one, so callers have to check.
    EXPECT_EQ(sheet->lilyConfig(), nullptr);
    EXPECT_TRUE(p->lilyConfigBox->isHidden());
    EXPECT_FALSE(p->duplicateButton->isEnabled());
    // The refusal beeps, and the stored name stays "Theirs" although the cell reads
    // "inapplicable".
    EXPECT_FALSE(sheet->setConfigName(1, "Mine"));
    EXPECT_EQ(vd::Beep::count(), 1);
    EXPECT_EQ(sheet->lilyConfigs()[1]->configName(), "Theirs");

    // Renaming through the table's own cell.
    p->configTable->item(0, 0)->setText("Lead");
    EXPECT_EQ(sheet->lilyConfigs()[0]->configName(), "Lead");
    selectConfig(0);
    EXPECT_FALSE(p->lilyConfigBox->isHidden());
    EXPECT_TRUE(p->duplicateButton->isEnabled());
    EXPECT_EQ(p->title->text(), QString::fromStdString(doc->displayName()));
    // The subtitle reads "Lead", the name typed into the cell a moment ago, so the field follows
    // the rename.
    EXPECT_EQ(p->subTitle->text(), "Lead");
    QTest::mouseClick(p->duplicateButton, Qt::LeftButton);
    QTest::mouseClick(p->newButton, Qt::LeftButton);
    // Two configurations plus the duplicate and the new one make four. Both are added at the end,
    // at indexes 2 and 3, so the indexes of the older ones hold.
    ASSERT_EQ(sheet->lilyConfigs().size(), 4u);
    EXPECT_EQ(p->configTable->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(p->configTable->currentRow(), 0) << "the one being edited stays selected";
    EXPECT_EQ(sheet->lilyConfigs()[2]->configName(), "Lead'");
    EXPECT_EQ(sheet->lilyConfigs()[3]->configName(), "newConfiguration");
    EXPECT_EQ(sheet->lilyConfigs()[3]->pluginName(), "KxLeadSheet");

    // The delete key on the selected configuration.
    selectConfig(0);
    p->configTable->setFocus();
    QTest::keyClick(p->configTable, Qt::Key_Delete);
    EXPECT_EQ(sheet->lilyConfigs().size(), 3u);
    // No neighbour takes over the selection after a delete, so a second press of the key has no
    // configuration to work on.
    EXPECT_EQ(sheet->lilyConfig(), nullptr);
    EXPECT_TRUE(p->lilyConfigBox->isHidden());
    // The inapplicable one can be moved: dragged below the last row.
    EXPECT_TRUE(drag(p->configTable, {0}, p->configTable, 3));
    // The rows were Theirs, Lead', newConfiguration. Dropped at row 3, Theirs ends at index 2,
    // because taking it out of row 0 moves the others up by one.
    EXPECT_EQ(sheet->lilyConfigs()[2]->configName(), "Theirs");
}

TEST_F(PanelTest, ASentenceDragMakesAWholeSentenceEntryAndStartAfterEndIsRefused) {
    doc->setLilyConfigs({config("Parts")});
    sheet->showPanel();
    selectConfig(0);
    ASSERT_TRUE(drag(p->sentenceTable, {0}, p->lilyDataTable, 0));
    ASSERT_EQ(p->lilyDataTable->rowCount(), 1);
    EXPECT_EQ(cellText(p->lilyDataTable, 0, "sentence"), "Verse");
    // The pop-ups count bars from 1, padded to three characters, while the model counts from 0:
    // startBar() 0 shows as "  1". The verse has twelve bars, hence twelve items.
    EXPECT_EQ(cellWidget<QComboBox>(p->lilyDataTable, 0, "start")->currentText(), "  1");
    EXPECT_EQ(cellWidget<QComboBox>(p->lilyDataTable, 0, "end")->currentText(), " 12");
    EXPECT_EQ(cellWidget<QComboBox>(p->lilyDataTable, 0, "end")->count(), 12);
    for (const char* mark : {"dc", "segno", "ds", "toCoda", "coda", "fine", "endBarLine", "breakLine", "breakPage"})
        EXPECT_EQ(cellWidget<QComboBox>(p->lilyDataTable, 0, mark)->currentText(), " - ") << mark;
    EXPECT_EQ(cellText(p->lilyDataTable, 0, "repeat"), "");
    // A count of 1 means no repeat, which is why the repeat cell above is empty.
    EXPECT_EQ(sheet->lilyConfig()->lilyArray()[0]->repeatcount(), 1);

    // End at bar 4, then start at bar 5: refused, the start stays.
    EXPECT_TRUE(sheet->setLilyDataValue(0, "end", 3));
    // The values are zero-based: 3 is bar 4 and 4 is bar 5.
    EXPECT_FALSE(sheet->setLilyDataValue(0, "start", 4));
    EXPECT_EQ(vd::Beep::count(), 1);
    EXPECT_EQ(sheet->lilyConfig()->lilyArray()[0]->startBar(), 0);
    EXPECT_EQ(cellWidget<QComboBox>(p->lilyDataTable, 0, "start")->currentText(), "  1");
    // Twelve bars give the indexes 0 to 11, so 12 would be a thirteenth bar.
    EXPECT_FALSE(sheet->setLilyDataValue(0, "end", 12)) << "past the sentence's last bar";
    // Through the pop-up itself.
    auto* fine = cellWidget<QComboBox>(p->lilyDataTable, 0, "fine");
    fine->setCurrentIndex(4);
    // Qt sends activated() for a choice made by the user and not for setCurrentIndex(), so the
    // signal is emitted by hand.
    emit fine->activated(4);
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet->lilyConfig()->lilyArray()[0]->fine(), 4);

    // Drops are taken only with row numbers inside the source table.
    std::unique_ptr<QMimeData> bad(KxTableRows::mimeDataForRows("sentenceDragIdentifier", {7}));
    EXPECT_FALSE(p->lilyDataTable->dropMimeData(bad.get(), 0, true));
    std::unique_ptr<QMimeData> junk(new QMimeData);
    // The MIME type is the right one but the bytes do not decode, so the type alone must not be
    // enough for a drop to be taken.
    junk->setData(KxTableRows::mimeType("sentenceDragIdentifier"), "not an archive");
    EXPECT_FALSE(p->lilyDataTable->dropMimeData(junk.get(), 0, true));
    // Neither refused drop left a half-made entry behind; the one counted comes from the drag at
    // the start.
    EXPECT_EQ(sheet->lilyConfig()->lilyArray().size(), 1u);
}

TEST_F(PanelTest, TheRepeatCountCapsTheAlternatives) {
    doc->setLilyConfigs({config("Parts")});
    sheet->showPanel();
    selectConfig(0);
    ASSERT_TRUE(drag(p->sentenceTable, {0}, p->lilyDataTable, 0));
    // Alternatives belong to the selected entry, so a row has to be selected before a drop on the
    // lower table has a target.
    p->lilyDataTable->selectRow(0);
    ASSERT_NE(sheet->selectedLilySentence(), nullptr);
    EXPECT_FALSE(p->lilyInfoBox->isHidden());
    EXPECT_TRUE(p->repeatBox->isHidden());
    EXPECT_FALSE(drag(p->sentenceTable, {1}, p->lilyInfoTable, 0)) << "no alternatives without a repeat";

    // Index 1 stands for a repeat count of 2, since the counts begin at 1.
    p->repeatcount->setCurrentIndex(1);
    emit p->repeatcount->activated(1);
    EXPECT_EQ(sheet->selectedLilySentence()->repeatcount(), 2);
    EXPECT_FALSE(p->repeatBox->isHidden());
    EXPECT_EQ(cellText(p->lilyDataTable, 0, "repeat"), "YES");
    // A drop is taken whole or not at all, measured against the repeat count: 0 present plus 3
    // dropped is more than 2.
    EXPECT_FALSE(drag(p->sentenceTable, {0, 1, 2}, p->lilyInfoTable, 0)) << "three do not fit under two";
    EXPECT_TRUE(drag(p->sentenceTable, {1}, p->lilyInfoTable, 0));
    // One present plus two dropped makes three, so neither is added. The next drop, of one, brings
    // the list to exactly two.
    EXPECT_FALSE(drag(p->sentenceTable, {1, 2}, p->lilyInfoTable, 1)) << "one more would fit, two do not";
    EXPECT_TRUE(drag(p->sentenceTable, {2}, p->lilyInfoTable, 1));
    EXPECT_FALSE(drag(p->sentenceTable, {0}, p->lilyInfoTable, 2));
    ASSERT_EQ(p->lilyInfoTable->rowCount(), 2);
    EXPECT_EQ(cellText(p->lilyInfoTable, 0, "sentence"), "Bridge");
    EXPECT_EQ(cellText(p->lilyInfoTable, 1, "sentence"), "Intro");
    // Setting the item's text has the effect of typing in the cell; column 4 feeds repeatID().
    p->lilyInfoTable->item(0, 4)->setText("1.");
    EXPECT_EQ(sheet->selectedLilySentence()->alternatives()[0]->repeatID(), "1.");
    // Reordered by a drag of its own rows; a drop that moves nothing is refused.
    EXPECT_FALSE(drag(p->lilyInfoTable, {0}, p->lilyInfoTable, 1));
    // Row 0 already stands before row 1, so the drop above had nothing to move. Moving row 1
    // before row 0 swaps the two.
    EXPECT_TRUE(drag(p->lilyInfoTable, {1}, p->lilyInfoTable, 0));
    EXPECT_EQ(cellText(p->lilyInfoTable, 0, "sentence"), "Intro");

    // Going back to a count of 1 discards the alternatives themselves and does not merely hide
    // their table.
    sheet->setRepeatcont(1);
    EXPECT_TRUE(sheet->selectedLilySentence()->alternatives().empty());
    EXPECT_TRUE(p->repeatBox->isHidden());
    EXPECT_EQ(p->lilyInfoTable->rowCount(), 0);
}

TEST_F(PanelTest, TemplateDropsNameTheStavesAndEditsFollowTheStaffType) {
    doc->setLilyConfigs({config("Parts")});
    sheet->showPanel();
    selectConfig(0);
    ASSERT_TRUE(drag(p->templateStaffTable, {0}, p->staffTable, 0));
    ASSERT_TRUE(drag(p->templateStaffTable, {0}, p->staffTable, 1));
    ASSERT_TRUE(drag(p->templateStaffTable, {1, 2}, p->staffTable, 2));
    // Bound once and read again after the edits: staves[2] must show the shift set through
    // setStaffValue().
    const auto& staves = sheet->lilyConfig()->lilyStaffArray();
    ASSERT_EQ(staves.size(), 4u);
    EXPECT_EQ(cellText(p->staffTable, 0, "name"), "staff-01");
    EXPECT_EQ(cellText(p->staffTable, 0, "instrument"), "inst-01");
    EXPECT_EQ(cellText(p->staffTable, 1, "name"), "staff-02");
    EXPECT_EQ(cellText(p->staffTable, 1, "instrument"), "inst-02");
    for (int r : {0, 1}) {
        EXPECT_EQ(cellText(p->staffTable, r, "type"), "Melody");
        EXPECT_TRUE(cellWidget<QCheckBox>(p->staffTable, r, "dynamics")->isChecked());
        EXPECT_TRUE(cellWidget<QCheckBox>(p->staffTable, r, "articulations")->isChecked());
    }
    // Two dropped at one row land in reverse order before it.
    EXPECT_EQ(cellText(p->staffTable, 2, "type"), "ChordCompornent");
    // Template row 1 is the chord name staff and row 2 the other; row 2 ends up first. The chord
    // name staff comes without an instrument name.
    EXPECT_EQ(cellText(p->staffTable, 2, "instrument"), "Chord");
    EXPECT_EQ(cellText(p->staffTable, 3, "type"), "ChordName");
    EXPECT_EQ(cellText(p->staffTable, 3, "instrument"), "");

    // The staff type decides what may be set: no melody track on a chord name staff, no dynamics
    // on a chord staff, no shift on a melody staff. Each refusal beeps, three in all.
    EXPECT_FALSE(sheet->setStaffValue(3, "melody", 1));
    EXPECT_FALSE(sheet->setStaffValue(2, "dynamics", 0));
    EXPECT_FALSE(sheet->setStaffValue(0, "shift", 2));
    EXPECT_EQ(vd::Beep::count(), 3);
    EXPECT_EQ(cellWidget<QComboBox>(p->staffTable, 3, "melody")->currentText(), "--");
    EXPECT_TRUE(sheet->setStaffValue(0, "melody", 1));
    EXPECT_EQ(cellWidget<QComboBox>(p->staffTable, 0, "melody")->currentText(), "tr-01");
    EXPECT_TRUE(sheet->setStaffValue(2, "shift", 2));
    // The value passed is the pop-up's index, not the shift: index 2 is stored as octave shift 1.
    EXPECT_EQ(staves[2]->octShift(), 1);
    EXPECT_EQ(cellWidget<QComboBox>(p->staffTable, 2, "shift")->currentText(), " 1");
    // Still three, so accepted edits are silent.
    EXPECT_EQ(vd::Beep::count(), 3);
}

TEST_F(PanelTest, TheVerifyTableListsEachSentenceOnceAndSendsATrackName) {
    doc->setLilyConfigs({config("Parts")});
    sheet->showPanel();
    selectConfig(0);
    ASSERT_TRUE(drag(p->sentenceTable, {0, 1}, p->lilyDataTable, 0));
    ASSERT_TRUE(drag(p->sentenceTable, {0}, p->lilyDataTable, 2));
    // Entry 0 is Bridge, so the repeat and the Intro ending dropped below belong to it.
    p->lilyDataTable->selectRow(0);
    sheet->setRepeatcont(2);
    ASSERT_TRUE(drag(p->sentenceTable, {2}, p->lilyInfoTable, 0));
    ASSERT_TRUE(drag(p->templateStaffTable, {0}, p->staffTable, 0));
    ASSERT_TRUE(sheet->setStaffValue(0, "melody", 1));
    ASSERT_TRUE(sheet->setStaffValue(0, "left", 2));

    p->staffTable->selectRow(0);
    // Two sentences dropped at one row came in reverse order: Bridge (with
    // the alternative Intro), Verse, then Verse again.
    ASSERT_EQ(p->verifyTable->rowCount(), 3);
    // Four uses of sentences give three rows: Intro follows Bridge, whose ending it is, and the
    // second Verse adds nothing.
    EXPECT_EQ(cellText(p->verifyTable, 0, "sentence"), "Bridge");
    EXPECT_EQ(cellText(p->verifyTable, 1, "sentence"), "Intro");
    EXPECT_EQ(cellText(p->verifyTable, 2, "sentence"), "Verse");
    // A track number has its own name in each sentence: track 1 is "Lead" in Verse and "Sax" in
    // Bridge. "---" stands where the sentence lacks that track.
    EXPECT_EQ(cellText(p->verifyTable, 2, "melody"), "Lead");
    EXPECT_EQ(cellText(p->verifyTable, 2, "left"), "Bass");
    EXPECT_EQ(cellText(p->verifyTable, 1, "melody"), "---");
    EXPECT_EQ(cellText(p->verifyTable, 0, "melody"), "Sax");
    EXPECT_EQ(cellText(p->verifyTable, 0, "left"), "---");

    EXPECT_FALSE(p->sendName->isEnabled());
    p->verifyTable->selectRow(1);
    EXPECT_FALSE(p->sendName->isEnabled()) << "no track there";
    p->verifyTable->selectRow(0);
    ASSERT_TRUE(p->sendName->isEnabled());
    QTest::mouseClick(p->sendName, Qt::LeftButton);
    // The name goes to the staff selected in the staff table, in place of the instrument name the
    // template drop gave it.
    EXPECT_EQ(cellText(p->staffTable, 0, "instrument"), "Sax");
}
