#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMimeDatabase>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <cstdlib>

#include "app/KxDocumentTypes.h"
#include "app/MyDocument.h"

namespace {

const QString kResources = VERDANTO_RESOURCES;

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// The desktop entry names an icon of the program's own, which is installed
// beside it and draws: a green tile with white staff lines and a chord.
TEST(DesktopFiles, TheEntryHasAnIconThatDraws) {
    const QByteArray entry = readAll(kResources + "/verdanto.desktop");
    ASSERT_FALSE(entry.isEmpty());
    EXPECT_TRUE(entry.contains("\nIcon=verdanto\n"));

    QSvgRenderer svg(kResources + "/verdanto.svg");
    ASSERT_TRUE(svg.isValid());
    QImage image(128, 128, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    svg.render(&painter);
    painter.end();
    if (const char* out = std::getenv("VERDANTO_ICON_PNG")) image.save(QString::fromLocal8Bit(out));

    EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0) << "the corners are round";
    const QColor tile = image.pixelColor(20, 110);
    EXPECT_GT(tile.green(), tile.red() + 40) << "the tile is green";
    EXPECT_GT(tile.green(), tile.blue() + 40);
    const QColor line = image.pixelColor(100, 54);
    EXPECT_GT(line.lightness(), 200) << "a staff line";
    const QColor head = image.pixelColor(58, 75);
    EXPECT_GT(head.lightness(), 240) << "a note head of the chord";
    const QColor between = image.pixelColor(100, 61);
    EXPECT_LT(between.lightness(), 160) << "green between the lines";
}

// A song is recognised by its content as well as by its name: the file
// type's magic is the archive's own.
TEST(DesktopFiles, SongsAreKnownByTheirContent) {
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    ASSERT_TRUE(QDir().mkpath(data.path() + "/mime/packages"));
    ASSERT_TRUE(QFile::copy(kResources + "/verdanto-mime.xml", data.path() + "/mime/packages/verdanto.xml"));
    // Read before the database is first used in this program.
    qputenv("XDG_DATA_HOME", data.path().toUtf8());

    MyDocument song;
    KxDocumentBase::Bytes bytes;
    std::string error;
    ASSERT_TRUE(song.dataOfType(KxDocumentTypes::kNativeType, bytes, error)) << error;
    const QByteArray content(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));

    QMimeDatabase db;
    EXPECT_EQ(db.mimeTypeForData(content).name(), "application/x-verdanto-song");
    EXPECT_EQ(db.mimeTypeForFile("x.vrdn", QMimeDatabase::MatchExtension).name(), "application/x-verdanto-song");
    const QString unnamed = data.path() + "/song-without-extension";
    QFile file(unnamed);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    EXPECT_EQ(db.mimeTypeForFile(unnamed).name(), "application/x-verdanto-song");
    EXPECT_NE(db.mimeTypeForData(QByteArray("VRDNARCX and more")).name(), "application/x-verdanto-song");
}
