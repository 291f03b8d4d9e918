// The program's pictures, all PNGs compiled in, read as PNGs.
#include "platform/png_pixmap.h"

#include <QImageReader>

namespace lt {

QPixmap PngPixmap(const char* path) {
    QImageReader reader(QString::fromUtf8(path), "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

}  // namespace lt
