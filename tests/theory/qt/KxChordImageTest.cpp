#include <gtest/gtest.h>

#include <QFontInfo>
#include <thread>

#include "theory/KxChord.h"
#include "theory/images/KxChordImage.h"

namespace {

// Whether anything is drawn in a box given in the image's own y-up points.
bool inked(const QImage& image, int x0, int y0, int x1, int y1) {
    for (int x = x0; x <= x1; ++x)
        for (int y = y0; y <= y1; ++y) {
            QPointF p = KxChordImage::toImagePoint(x, y);
            if (qAlpha(image.pixel(int(p.x()), int(p.y()))) > 64) return true;
        }
    return false;
}

}  // namespace

TEST(KxChordImage, TextAttributesUseABoldTimesCompatibleSerif) {
    struct Case {
        QFont font;
        qreal points;
    } cases[] = {{KxChordImage::pitchAttribute(), 14}, {KxChordImage::otherAttribute(), 10}};
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(c.font.pointSizeF(), c.points);
        EXPECT_TRUE(c.font.bold());
        const QString family = QFontInfo(c.font).family();
        EXPECT_TRUE(family == "Liberation Serif" || family == "Nimbus Roman" || family == "Times New Roman")
            << family.toStdString();
    }
}

TEST(KxChordImage, DrawsTheNameFromTheLowerLeftCorner) {
    KxChord slash(" 1-IIm7", "C ");  // Dm7/F: a two-character type moves the bass right
    QImage image = KxChordImage::render(slash.chordNameImage());
    ASSERT_EQ(image.size(), QSize(72, 50));
    EXPECT_TRUE(image.hasAlphaChannel());
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(71, 49)), 0);

    EXPECT_TRUE(inked(image, 10, 19, 19, 30));   // root letter, above its point
    EXPECT_FALSE(inked(image, 10, 40, 19, 49));  // nothing over it (y is not flipped)
    EXPECT_TRUE(inked(image, 21, 19, 36, 27));   // chord type
    EXPECT_TRUE(inked(image, 46, 5, 56, 15));    // bass letter
    EXPECT_TRUE(inked(image, 43, 18, 45, 20));   // the slash line at its middle
    QPointF middle = KxChordImage::toImagePoint(44, 19.5);
    EXPECT_EQ(qGray(image.pixel(int(middle.x()), int(middle.y()))), 0);

    QImage plain = KxChordImage::render(KxChord(" 0-IIm7", "C ").chordNameImage());
    EXPECT_FALSE(inked(plain, 43, 18, 45, 20));
    EXPECT_FALSE(inked(plain, 46, 0, 71, 15));
}

TEST(KxChordImage, ScalesAndDrawsOnAWorkerThread) {
    KxChord chord(" 2-V7(b9)", "Eb");
    EXPECT_EQ(KxChordImage::render(chord.chordNameImage(), 2.0).size(), QSize(144, 100));

    const QImage here = KxChordImage::render(chord.chordNameImage());
    QImage there;
    std::thread worker([&] { there = KxChordImage::render(chord.chordNameImage()); });
    worker.join();
    EXPECT_EQ(here, there);
}

// A name drawn again is found again: the same picture for the same name and
// scale, never another name's or another scale's, and a change to the
// picture a caller gets leaves the kept one alone.
TEST(KxChordImage, ANameDrawnAgainIsThePictureOfThatNameAndScale) {
    const KxChordNameImage seventh = KxChord(" 0-IIm7", "C ").chordNameImage();
    const KxChordNameImage slash = KxChord(" 1-IIm7", "C ").chordNameImage();
    QImage first = KxChordImage::render(seventh);
    const QImage copy = first.copy();
    const QImage other = KxChordImage::render(slash);
    const QImage larger = KxChordImage::render(seventh, 1.5);
    first.fill(Qt::red);
    EXPECT_EQ(KxChordImage::render(seventh), copy);
    EXPECT_NE(other, copy);
    EXPECT_EQ(larger.size(), QSize(108, 75));
    EXPECT_EQ(KxChordImage::render(slash), other);
}
