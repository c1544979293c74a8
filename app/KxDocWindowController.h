#pragma once
// The document window: a grey window with the sentence table and the
// performance-order table. It relays the model's change notices to the
// sentence editor, opens that editor, hands the player the performance
// order, and stays open while the editor is open.

#include <functional>

#include "app/KxCommandTarget.h"
#include "app/KxWindowController.h"
#include "platform/NotificationCenter.h"

class KxPerformanceOrderTableView;
class KxSentenceTableView;
class MyDocument;
class performanceOrderDataSource;
class sentenceDataSource;

class KxDocWindowController : public KxWindowController, public KxCommandTarget {
public:
    KxDocWindowController();
    ~KxDocWindowController() override;

    MyDocument* myDocument() const;

    // Present once the window is loaded.
    KxSentenceTableView* sentenceTable() const { return o_sentenceTable; }
    KxPerformanceOrderTableView* performanceOrderTable() const { return o_performanceOrderTable; }
    sentenceDataSource* sentenceSource() const { return o_sentenceDataSource; }
    performanceOrderDataSource* performanceOrderSource() const { return o_performanceOrderDataSource; }

    // Observer of "sentenceDidChangeForController".
    void sentenceDidChange(const vd::Notification& notification);
    // Reloads both tables.
    void reloadTables();

    // Opens the sentence editor unless the document has one. The editor is
    // a later subsystem: it registers its opener here; until then the
    // command beeps.
    void showSentenceEditorAction();
    void sentenceDoubleAction() { showSentenceEditorAction(); }
    using SentenceEditorOpener = std::function<void(KxDocWindowController&)>;
    static void setSentenceEditorOpener(SentenceEditorOpener opener);
    // Empties the editor's class-wide pools of reusable views when a
    // document window closes (registered by the editor with its opener).
    static void setViewPoolCleaner(std::function<void()> cleaner);

    // Shows the player window with the performance order, or hides it.
    void showPlayer();
    // Shows the player set to the whole performance order from its start.
    void performancPlay();

    // The window's menu commands: "showSentenceEditorAction:",
    // "showPlayer:" and "performancPlay:", always enabled.
    bool handlesAction(const std::string& action) const override;
    bool validateMenuItem(const std::string& action, QString* title = nullptr) const override;
    void performAction(const std::string& action) override;

    bool windowShouldClose() override;
    void windowWillClose() override;
    // The lists were read again: the tables show them from the top and the
    // player lets go of the old order.
    void documentDidRevert() override;

protected:
    QMainWindow* makeWindow() override;
    void windowDidLoad() override;

private:
    void preparePerformances() const;

    KxSentenceTableView* o_sentenceTable = nullptr;
    KxPerformanceOrderTableView* o_performanceOrderTable = nullptr;
    sentenceDataSource* o_sentenceDataSource = nullptr;
    performanceOrderDataSource* o_performanceOrderDataSource = nullptr;
    vd::ObserverToken _observer;
};
