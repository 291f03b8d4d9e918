// Build tool: decodes the program's PNGs into the pixel table compiled into it.
//
// picture_data OUTPUT FOLDER NAME... writes OUTPUT, a C++ source defining lt::StoredPictures()
// with every FOLDER/NAME as ":/NAME", in the formats a raster pixmap keeps as they are.
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QSaveFile>
#include <QString>
#include <cstdio>

namespace {

constexpr int kPixelsPerLine = 8;

// A format with an alpha channel may still hold a picture with no transparent pixel, so the pixels
// decide, not the format. Converting to ARGB32 first lets each row be read as QRgb values whatever
// format the reader chose. One pixel with alpha 254 is enough to answer false.
bool Opaque(const QImage& decoded) {
    if (!decoded.hasAlphaChannel()) return true;
    const QImage argb = decoded.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(line[x]) != 255) return false;
    }
    return true;
}

// Opaque pictures as RGB32 and the others premultiplied: the formats QPixmap::fromImage keeps
// for an X11 screen of 24 bits, so making the pixmap copies nothing.
QImage Stored(const QImage& decoded) {
    return decoded.convertToFormat(Opaque(decoded) ? QImage::Format_RGB32
                                                   : QImage::Format_ARGB32_Premultiplied);
}

// The image must hold 32 bits a pixel, as Stored returns it, because each row is read as quint32
// values. The index makes the array's name unique, and main puts the same name in the picture's
// table entry.
QByteArray PixelArray(int index, const QString& name, const QImage& image) {
    QByteArray text =
        "// " + name.toUtf8() + "\nconst quint32 kPixels" + QByteArray::number(index) + "[] = {";
    // The column runs on across rows, so line breaks in the text do not follow the picture: with a
    // width of 10, the first line holds 8 values, and the second holds the last 2 of row 0 and the
    // first 6 of row 1.
    int column = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x, ++column) {
            text += column % kPixelsPerLine == 0 ? "\n    " : " ";
            text += "0x" + QByteArray::number(line[x], 16).rightJustified(8, '0') + ",";
        }
    }
    return text + "\n};\n\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: picture_data OUTPUT FOLDER NAME...\n");
        return 2;
    }
    // Collected apart because the arrays must be defined before the table that names them.
    QByteArray arrays;
    QByteArray entries;
    for (int i = 3; i < argc; ++i) {
        const QString name = QString::fromLocal8Bit(argv[i]);
        QImageReader reader(QString::fromLocal8Bit(argv[2]) + '/' + name, "png");
        reader.setAutoDetectImageFormat(false);
        const QImage decoded = reader.read();
        // Decoding ends before OUTPUT is opened, so a picture that fails leaves an earlier OUTPUT
        // untouched.
        if (decoded.isNull()) {
            std::fprintf(stderr, "picture_data: %s: %s\n", argv[i],
                         qPrintable(reader.errorString()));
            return 1;
        }
        const QImage image = Stored(decoded);
        // The first name is argv[3], so its array is kPixels0.
        const int index = i - 3;
        arrays += PixelArray(index, name, image);
        entries +=
            "    {\":/" + name.toUtf8() + "\", " + QByteArray::number(image.width()) + ", " +
            QByteArray::number(image.height()) + ", " +
            (image.format() == QImage::Format_RGB32 ? "QImage::Format_RGB32"
                                                    : "QImage::Format_ARGB32_Premultiplied") +
            ", kPixels" + QByteArray::number(index) + "},\n";
    }

    // QSaveFile writes to a temporary file and replaces OUTPUT only in commit. A failed write
    // makes commit fail too, so the one check there covers the writes below.
    QSaveFile out(QString::fromLocal8Bit(argv[1]));
    if (!out.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "picture_data: %s: %s\n", argv[1], qPrintable(out.errorString()));
        return 1;
    }
    out.write(
        "// The program's pictures as pixels, written by picture_data from its PNGs.\n"
        "#include \"resources/picture.h\"\n\nnamespace {\n\n");
    out.write(arrays);
    out.write("const lt::StoredPicture kStoredPictures[] = {\n");
    out.write(entries);
    out.write(
        "};\n\n}  // namespace\n\nnamespace lt {\n\n"
        "std::span<const StoredPicture> StoredPictures() { return kStoredPictures; }\n\n"
        "}  // namespace lt\n");
    if (!out.commit()) {
        std::fprintf(stderr, "picture_data: %s: %s\n", argv[1], qPrintable(out.errorString()));
        return 1;
    }
    return 0;
}
