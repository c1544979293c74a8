#pragma once
// A sentence editor stand-in and renders of rows and headers for the view
// tests. Images are y-down; probes take y-up coordinates like the rows.

#include <QDir>
#include <QImage>
#include <QPainter>
#include <memory>

#include "model/KxNoteContainer.h"
#include "tests/model/TrackTestSupport.h"
#include "theory/KxNote.h"
#include "views/KxSentenceEditorInterface.h"

namespace viewstest {

class FakeSentenceEditor : public KxSentenceEditorInterface {
public:
    double magnification() const override { return mag; }
    KxSentenceProtocol* selectedSentence() const override { return shown; }
    int quantiseValue() const override { return 240; }
    void instrumentSetting() override { ++settingsOpened; }

    double mag = 1.0;
    KxSentenceProtocol* shown = nullptr;
    int settingsOpened = 0;
};

// Renders a widget that has render(QPainter&) at its size on white.
template <class View>
QImage renderOf(View& view) {
    QImage image(view.width(), view.QWidget::height(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    view.render(painter);
    return image;
}

// The colour of the pixel at a y-up position.
inline QColor at(const QImage& image, int x, int yUp) { return image.pixelColor(x, image.height() - 1 - yUp); }

inline bool isWhite(const QColor& c) { return c.red() > 250 && c.green() > 250 && c.blue() > 250; }
inline bool isDark(const QColor& c) { return c.red() < 80 && c.green() < 80 && c.blue() < 80; }

// How many non-white pixels a y-up box holds.
inline int inkIn(const QImage& image, int x, int yUp, int width, int height) {
    int ink = 0;
    for (int i = x; i < x + width; ++i)
        for (int j = yUp; j < yUp + height; ++j)
            if (i >= 0 && i < image.width() && j >= 0 && j < image.height() && !isWhite(at(image, i, j))) ++ink;
    return ink;
}

inline void save(const QImage& image, const QString& name) {
    QDir().mkpath(QStringLiteral(VD_RENDER_DIR));
    image.save(QStringLiteral(VD_RENDER_DIR "/") + name + QStringLiteral(".png"));
    // A pixel-exact enlargement, to look at small details.
    image.scaled(image.size() * 3, Qt::IgnoreAspectRatio, Qt::FastTransformation)
        .save(QStringLiteral(VD_RENDER_DIR "/") + name + QStringLiteral("@3x.png"));
}

inline std::shared_ptr<KxNoteContainer> addMessage(KxTrack& track, int kind, int value, int bar, int beat) {
    auto c = std::make_shared<KxNoteContainer>();
    c->setKind(kind);
    c->setDynamic(value);
    c->setTrack(&track);
    c->setNote_noUndo(std::make_shared<KxNote>("C ", 4, 127, KxNote::kPlain));
    c->setBar_noUndo(bar, beat, 0, 0);
    track.addContents(c);
    return c;
}

}  // namespace viewstest
