#pragma once
#include <QWidget>

class KxSentenceEditor;

// The band along the top of the editor where the chord strip goes: it
// scrolls with the staff area, numbers the bars and shows the player's
// marker. The strip's chords and their editing come with the strip itself.
class KxChordStripArea : public QWidget {
public:
    explicit KxChordStripArea(KxSentenceEditor* editor, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KxSentenceEditor* _editor;
};
