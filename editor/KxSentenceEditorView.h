#pragma once
#include <QWidget>

class KxSentenceEditor;

// The staff area's content: it holds one staff row per track, which draw
// themselves. During a live resize of the window the rows keep the layout
// they had (the window shows as much of it as fits) under a pulsing
// "Now ReSizeing..." banner instead of being laid out on every step; at the
// end the editor lays out and keeps the new frame.
class KxSentenceEditorView : public QWidget {
public:
    explicit KxSentenceEditorView(QWidget* parent = nullptr);

    KxSentenceEditor* sentenceEditor() const { return o_SentenceEdtior; }
    void setSentenceEditor(KxSentenceEditor* editor) { o_SentenceEdtior = editor; }

    void viewWillStartLiveResize();
    void viewDidEndLiveResize();
    bool inLiveResize() const { return _inLiveResize; }
    // The banner's intensity for its next drawing: 0.2, 0.4 ... 1.0, 0.2 ...
    float liveResizeing() const { return _liveResizeing; }
    // Draws the banner onto a painter at the visible rectangle's lower left
    // and steps the intensity on (what the overlay does on each redraw).
    void drawResizeBanner(class QPainter& painter, const QRect& visible);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    KxSentenceEditor* o_SentenceEdtior = nullptr;
    float _liveResizeing = 0.2f;
    bool _inLiveResize = false;
    QWidget* _banner = nullptr;
};
