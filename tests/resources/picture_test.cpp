// The stored pictures against the PNGs they come from, and pictures read as PNGs.
#include "resources/picture.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QImageReader>
#include <QSet>
#include <QTemporaryDir>
#include <cctype>
#include <ostream>
#include <string>

namespace lt {

// Names a picture by its path in a failing test's message.
void PrintTo(const StoredPicture& picture, std::ostream* out) {
    *out << picture.path;
}

namespace test {
namespace {

// Both sides in one format: a picture is right when every pixel is.
QImage Comparable(const QImage& image) {
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage ReadPng(const QString& path) {
    QImageReader reader(path, "png");
    return reader.read();
}

class StoredPictureTest : public testing::TestWithParam<StoredPicture> {};

TEST_P(StoredPictureTest, MakesWhatItsPngDecodesTo) {
    const char* path = GetParam().path;
    const QImage png = ReadPng(QString::fromUtf8(path));
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(Comparable(Picture(path).toImage()), Comparable(png));
}

INSTANTIATE_TEST_SUITE_P(EveryPicture, StoredPictureTest, testing::ValuesIn(StoredPictures()),
                         [](const testing::TestParamInfo<StoredPicture>& info) {
                             std::string name = info.param.path;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name.substr(2);
                         });

// A PNG added to the resources is decoded by the build too, and nothing stale is kept.
TEST(StoredPictures, AreEveryCompiledPng) {
    QSet<QString> compiled;
    for (const QString& folder : {QStringLiteral(":/images"), QStringLiteral(":/icons")}) {
        QDirIterator it(folder, {QStringLiteral("*.png")}, QDir::Files);
        while (it.hasNext()) compiled.insert(it.next());
    }
    QSet<QString> stored;
    for (const StoredPicture& picture : StoredPictures())
        stored.insert(QString::fromUtf8(picture.path));
    EXPECT_TRUE(compiled.contains(QStringLiteral(":/images/top_band.png")));
    EXPECT_EQ(stored, compiled);
}

// A path with no stored picture is still read as a PNG.
TEST(Picture, ReadsAPathWithNoneStored) {
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("drawn.png"));
    QImage drawn(5, 3, QImage::Format_ARGB32);
    drawn.fill(qRgba(200, 40, 10, 128));
    drawn.setPixel(4, 2, qRgba(0, 90, 255, 255));
    ASSERT_TRUE(drawn.save(path, "PNG"));
    const QByteArray utf8 = path.toUtf8();
    ASSERT_EQ(FindStoredPicture(utf8.constData()), nullptr);

    EXPECT_EQ(Comparable(Picture(utf8.constData()).toImage()), Comparable(drawn));
    EXPECT_TRUE(Picture(":/images/none.png").isNull());
}

}  // namespace
}  // namespace test
}  // namespace lt
