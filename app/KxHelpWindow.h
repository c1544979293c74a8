#pragma once
// The help pages in a window of the program's own: they show on any desktop,
// with or without a browser or a URL handler installed. Links between the
// pages follow inside the window; Back and Forward go through the pages seen.

#include <QString>
#include <QWidget>

class QTextBrowser;
class QToolButton;

class KxHelpWindow : public QWidget {
public:
    static constexpr const char* kFrameName = "HelpWindowFrame";

    static KxHelpWindow& sharedInstance();
    // Closes and deletes the shared window (its frame is kept).
    static void endShared();

    explicit KxHelpWindow(QWidget* parent = nullptr);

    // Shows the page of an HTML file and brings the window to the front;
    // false (and nothing shown) when the file is not there.
    bool showPage(const QString& path);

    QTextBrowser* browser() const { return _browser; }

private:
    void sourceChanged();

    QTextBrowser* _browser = nullptr;
    QToolButton* _back = nullptr;
    QToolButton* _forward = nullptr;
};
