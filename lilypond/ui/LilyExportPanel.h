#pragma once
// The window of the LilyPond export: the configurations on the left, the
// selected configuration's settings in tabs (title and paper, sentence
// entries, staves) and the tool log with the run's buttons below. Only
// widgets; the export controller fills and answers them.

#include <QDialog>
#include <QPointer>
#include <string>

class KxCommandTarget;
class QAction;
class QMenu;
class QMenuBar;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class LilyTableView;

class LilyExportPanel : public QDialog {
    Q_OBJECT
public:
    explicit LilyExportPanel(QWidget* parent = nullptr);

    // The paper sizes offered, LilyPond's names.
    static const QStringList& paperSizes();
    // The repeat counts offered (each item's data is its count).
    static const QList<int>& repeatCounts();

    // The panel's own Edit menu (the application's menus wait while the
    // panel runs modally): its commands go to the table that has, or last
    // had, the keyboard focus in the panel, and are enabled as it says.
    QMenuBar* menuBar;
    QMenu* editMenu;
    QAction* deleteAction;
    KxCommandTarget* commandTarget(const std::string& action) const;
    void validateEditMenu();

    LilyTableView* configTable;
    QPushButton* newButton;
    QPushButton* duplicateButton;
    QGroupBox* lilyConfigBox;
    QTabWidget* configTab;
    QLineEdit* title;
    QLineEdit* subTitle;
    QLineEdit* composer;
    QCheckBox* instName;
    QCheckBox* landscape;
    QCheckBox* small;
    QComboBox* papersize;
    QCheckBox* scoreC;
    QCheckBox* scoreBb;
    QCheckBox* scoreEb;
    // One row of two choices each: the octave of the B-flat and E-flat scores.
    QButtonGroup* bbOct;
    QButtonGroup* ebOct;
    LilyTableView* sentenceTable;
    LilyTableView* lilyDataTable;
    QGroupBox* lilyInfoBox;
    QComboBox* repeatcount;
    QGroupBox* repeatBox;
    LilyTableView* lilyInfoTable;
    LilyTableView* templateStaffTable;
    LilyTableView* staffTable;
    LilyTableView* verifyTable;
    QPushButton* sendName;
    QPlainTextEdit* logView;
    QLabel* status;
    QPushButton* exec;
    QPushButton* stop;
    QPushButton* returnButton;
    QPushButton* print;
};
