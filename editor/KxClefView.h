#pragma once
#include <QWidget>

class KxSentenceEditor;

// The clef column's content: one track header per track, stacked like the
// staff rows beside it.
class KxClefView : public QWidget {
public:
    explicit KxClefView(QWidget* parent = nullptr) : QWidget(parent) {}

    KxSentenceEditor* sentenceEditor() const { return o_SentenceEdtior; }
    void setSentenceEditor(KxSentenceEditor* editor) { o_SentenceEdtior = editor; }
    // Redraws the whole column.
    void viewDidEndLiveResize() { update(); }

private:
    KxSentenceEditor* o_SentenceEdtior = nullptr;
};
