/*
 * Builds the export dialog's widget tree in its constructor and routes the Edit menu's commands to
 * a table. The drag type strings handed to the tables settle which table may drop onto which, and
 * the drops themselves are left to handlers set from outside. The only signals connected here
 * belong to the Edit menu: opening it runs validateEditMenu, and Delete looks up its table through
 * commandTarget at the moment it is chosen.
 */
#include "lilypond/ui/LilyExportPanel.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/qt/CommandFocus.h"
#include "app/KxCommandTarget.h"
#include "lilypond/ui/LilyTableView.h"

namespace {

// The titles also fix the column count, so the two cannot disagree. A null dragType makes a table
// whose rows cannot be dragged, and an empty accepted list one that takes no drops.
LilyTableView* table(const char* dragType, std::vector<std::string> accepted, const QStringList& columns,
                     QWidget* parent) {
    auto* t = new LilyTableView(dragType, std::move(accepted), parent);
    t->setColumnCount(int(columns.size()));
    t->setHorizontalHeaderLabels(columns);
    return t;
}

// The button ids carry the choice, 0 for Lower and 1 for Upper, so checkedId() reads it and
// button(id) sets it. Each call makes its own group; without one, radio buttons under the same
// parent would all exclude each other.
QButtonGroup* octaves(QWidget* parent, QHBoxLayout* row) {
    auto* group = new QButtonGroup(parent);
    const char* labels[] = {"Lower", "Upper"};
    for (int i = 0; i < 2; ++i) {
        auto* b = new QRadioButton(QObject::tr(labels[i]), parent);
        group->addButton(b, i);
        row->addWidget(b);
    }
    // A new group has nothing checked and would answer -1; this makes Lower the starting choice.
    group->button(0)->setChecked(true);
    return group;
}

}  // namespace

// The combo box is filled in this order, so an index there is also an index into this list.
const QStringList& LilyExportPanel::paperSizes() {
    static const QStringList sizes{"a4", "a5", "a3", "b4", "b5", "letter", "legal", "11x17"};
    return sizes;
}

// The counts start at 1, so index 0 in the combo box stands for one pass and index 7 for eight:
// take the item's data, not its index, as the count.
const QList<int>& LilyExportPanel::repeatCounts() {
    static const QList<int> counts{1, 2, 3, 4, 5, 6, 7, 8};
    return counts;
}

// The widgets are children of the dialog or of a page in it, and Qt deletes them with it, so the
// member pointers are valid just as long as the dialog lives. Nested layouts start without a
// parent and are taken over when added to another.
LilyExportPanel::LilyExportPanel(QWidget* parent) : QDialog(parent) {
    setObjectName("LilyExportPanel");
    setWindowTitle(tr("LilyPond Export"));
    auto* top = new QHBoxLayout;

    // Configurations.
    auto* left = new QVBoxLayout;
    // Accepts nothing but its own drag type, so the one drop it can be offered is a configuration
    // from a table of that type.
    configTable = table("configDragIdentifier", {"configDragIdentifier"}, {"name"}, this);
    configTable->setObjectName("configTable");
    left->addWidget(new QLabel(tr("Configurations"), this));
    left->addWidget(configTable, 1);
    auto* configButtons = new QHBoxLayout;
    newButton = new QPushButton(tr("New"), this);
    duplicateButton = new QPushButton(tr("Duplicate"), this);
    configButtons->addWidget(newButton);
    configButtons->addWidget(duplicateButton);
    left->addLayout(configButtons);
    top->addLayout(left, 1);

    // All settings of a configuration sit inside this one box, so disabling or hiding it reaches
    // every tab at once.
    lilyConfigBox = new QGroupBox(tr("Configuration"), this);
    auto* boxLayout = new QVBoxLayout(lilyConfigBox);
    configTab = new QTabWidget(lilyConfigBox);
    boxLayout->addWidget(configTab);
    top->addWidget(lilyConfigBox, 4);

    // Title and paper.
    auto* settings = new QWidget(configTab);
    auto* form = new QFormLayout(settings);
    title = new QLineEdit(settings);
    subTitle = new QLineEdit(settings);
    composer = new QLineEdit(settings);
    form->addRow(tr("Title"), title);
    form->addRow(tr("Subtitle"), subTitle);
    form->addRow(tr("Composer"), composer);
    papersize = new QComboBox(settings);
    papersize->addItems(paperSizes());
    form->addRow(tr("Paper"), papersize);
    instName = new QCheckBox(tr("Instrument names"), settings);
    landscape = new QCheckBox(tr("Landscape"), settings);
    small = new QCheckBox(tr("Small print"), settings);
    auto* flags = new QHBoxLayout;
    flags->addWidget(instName);
    flags->addWidget(landscape);
    flags->addWidget(small);
    form->addRow(QString(), flags);
    scoreC = new QCheckBox(tr("C"), settings);
    scoreBb = new QCheckBox(tr("Bb"), settings);
    scoreEb = new QCheckBox(tr("Eb"), settings);
    auto* scores = new QHBoxLayout;
    scores->addWidget(scoreC);
    scores->addWidget(scoreBb);
    scores->addWidget(scoreEb);
    form->addRow(tr("Scores"), scores);
    auto* bbRow = new QHBoxLayout;
    // Both octave pairs share the parent widget but not the group, so choosing for Bb leaves the
    // choice for Eb alone.
    bbOct = octaves(settings, bbRow);
    form->addRow(tr("Bb octave"), bbRow);
    auto* ebRow = new QHBoxLayout;
    ebOct = octaves(settings, ebRow);
    form->addRow(tr("Eb octave"), ebRow);
    configTab->addTab(settings, tr("Score"));

    // Sentence entries.
    auto* entries = new QWidget(configTab);
    auto* entriesLayout = new QHBoxLayout(entries);
    // A source only: its rows can be dragged to the entry table or the alternatives table, and
    // nothing can be dropped here.
    sentenceTable = table("sentenceDragIdentifier", {}, {"sentence"}, entries);
    sentenceTable->setObjectName("sentenceTable");
    entriesLayout->addWidget(sentenceTable, 1);
    auto* entryColumn = new QVBoxLayout;
    // Takes its own rows as well as sentences. The drop handler is told the type, which is how it
    // can tell moving an entry from adding one.
    lilyDataTable = table("lilyDragIdentifier", {"lilyDragIdentifier", "sentenceDragIdentifier"},
                          {"sentence", "staff", "start", "end", "auftakt", "repeat", "dc", "segno", "ds", "toCoda",
                           "coda", "fine", "endBarLine", "breakLine", "breakPage"},
                          entries);
    lilyDataTable->setObjectName("lilyDataTable");
    entryColumn->addWidget(lilyDataTable, 2);
    lilyInfoBox = new QGroupBox(tr("Repeat"), entries);
    auto* infoLayout = new QVBoxLayout(lilyInfoBox);
    repeatcount = new QComboBox(lilyInfoBox);
    for (int c : repeatCounts()) repeatcount->addItem(QString::number(c), c);
    auto* countRow = new QHBoxLayout;
    countRow->addWidget(new QLabel(tr("Repeat count"), lilyInfoBox));
    countRow->addWidget(repeatcount);
    countRow->addStretch(1);
    infoLayout->addLayout(countRow);
    repeatBox = new QGroupBox(tr("Alternatives"), lilyInfoBox);
    auto* repeatLayout = new QVBoxLayout(repeatBox);
    // The columns differ from the entry table's: repeatID stands where auftakt and repeat were, so
    // later columns are shifted by one. dc, for example, is column 6 there and 5 here, and column
    // numbers must not be shared between the two.
    lilyInfoTable = table("infoDragIdentifier", {"infoDragIdentifier", "sentenceDragIdentifier"},
                          {"sentence", "staff", "start", "end", "repeatID", "dc", "segno", "ds", "toCoda", "coda",
                           "fine", "endBarLine", "breakLine", "breakPage"},
                          repeatBox);
    lilyInfoTable->setObjectName("lilyInfoTable");
    repeatLayout->addWidget(lilyInfoTable);
    infoLayout->addWidget(repeatBox);
    entryColumn->addWidget(lilyInfoBox, 1);
    entriesLayout->addLayout(entryColumn, 5);
    configTab->addTab(entries, tr("Sentences"));

    // Staves.
    auto* staves = new QWidget(configTab);
    auto* stavesLayout = new QHBoxLayout(staves);
    // A source only, like the sentence list: templates are dragged from here onto the staff table.
    templateStaffTable = table("templateDragIdentifier", {}, {"name"}, staves);
    templateStaffTable->setObjectName("templateStaffTable");
    stavesLayout->addWidget(templateStaffTable, 1);
    auto* staffColumn = new QVBoxLayout;
    staffTable = table("staffDragIdentifier", {"staffDragIdentifier", "templateDragIdentifier"},
                       {"name", "type", "instrument", "melody", "left", "dynamics", "articulations", "shift"}, staves);
    staffTable->setObjectName("staffTable");
    staffColumn->addWidget(staffTable, 1);
    // With a null drag type and no accepted types, rows neither leave this table nor land in it.
    verifyTable = table(nullptr, {}, {"sentence", "melody", "left"}, staves);
    verifyTable->setObjectName("verifyTable");
    staffColumn->addWidget(verifyTable, 1);
    sendName = new QPushButton(tr("Send Name"), staves);
    staffColumn->addWidget(sendName, 0, Qt::AlignLeft);
    stavesLayout->addLayout(staffColumn, 4);
    configTab->addTab(staves, tr("Staves"));

    // The run.
    auto* bottom = new QVBoxLayout;
    logView = new QPlainTextEdit(this);
    logView->setObjectName("logView");
    logView->setReadOnly(true);
    logView->setFont(QFont("Monospace", 9));
    status = new QLabel(this);
    status->setObjectName("status");
    // Wrapped, so a long message makes the label taller instead of forcing the window wider.
    status->setWordWrap(true);
    auto* buttons = new QHBoxLayout;
    print = new QPushButton(tr("Print"), this);
    stop = new QPushButton(tr("Stop"), this);
    exec = new QPushButton(tr("Exec"), this);
    returnButton = new QPushButton(tr("Return"), this);
    buttons->addWidget(status, 1);
    buttons->addWidget(print);
    buttons->addWidget(stop);
    buttons->addWidget(exec);
    buttons->addWidget(returnButton);
    bottom->addWidget(logView, 1);
    bottom->addLayout(buttons);

    auto* outer = new QVBoxLayout(this);
    outer->addLayout(top, 3);
    outer->addLayout(bottom, 1);
    resize(1100, 720);

    menuBar = new QMenuBar(this);
    editMenu = menuBar->addMenu(tr("&Edit"));
    deleteAction = editMenu->addAction(tr("&Delete"));
    // The data is the command's name, which validateEditMenu reads back from each item. An action
    // added to this menu needs one too, or it is looked up with an empty name.
    deleteAction->setData(QStringLiteral("delete:"));
    deleteAction->setEnabled(false);
    outer->setMenuBar(menuBar);
    connect(editMenu, &QMenu::aboutToShow, this, [this] { validateEditMenu(); });
    // Asks the target again instead of relying on the item's enabled state, which dates from the
    // last validation; focus or selection may have changed since.
    connect(deleteAction, &QAction::triggered, this, [this] {
        if (KxCommandTarget* target = commandTarget("delete:"); target && target->validateMenuItem("delete:"))
            target->performAction("delete:");
    });
}

// Climbs from the focus widget through its parents to the first KxCommandTarget that handles the
// action, since the focus may sit in a child of a table, such as a cell's editor. The panel itself
// is not asked. Null means that there is no focus widget, that it lies outside the panel, or that
// nothing on the way up handles the action.
KxCommandTarget* LilyExportPanel::commandTarget(const std::string& action) const {
    QWidget* focus = vd::commandFocusWidget(window());
    if (!focus || !isAncestorOf(focus)) return nullptr;
    for (QWidget* w = focus; w && w != this; w = w->parentWidget())
        if (auto* target = dynamic_cast<KxCommandTarget*>(w); target && target->handlesAction(action)) return target;
    return nullptr;
}

// An item is enabled only if a target is found and that target agrees, so one without a target is
// greyed out.
void LilyExportPanel::validateEditMenu() {
    for (QAction* item : editMenu->actions()) {
        const std::string action = item->data().toString().toStdString();
        KxCommandTarget* target = commandTarget(action);
        item->setEnabled(target && target->validateMenuItem(action));
    }
}
