// The program's pictures: decoded when the program is built, made into pixmaps without a PNG.
#include "resources/picture.h"

#include <QImageReader>
#include <algorithm>
#include <cstring>

namespace lt {

const StoredPicture* FindStoredPicture(const char* path) {
    const std::span<const StoredPicture> stored = StoredPictures();
    const auto found = std::find_if(stored.begin(), stored.end(), [path](const StoredPicture& p) {
        return std::strcmp(p.path, path) == 0;
    });
    return found == stored.end() ? nullptr : &*found;
}

QPixmap Picture(const char* path) {
    if (const StoredPicture* stored = FindStoredPicture(path)) {
        // The image reads the constant pixels in place, and the pixmap keeps them as they are.
        return QPixmap::fromImage(QImage(reinterpret_cast<const uchar*>(stored->pixels),
                                         stored->width, stored->height,
                                         qsizetype{stored->width} * 4, stored->format));
    }
    // Named as a PNG: Qt would otherwise work out the format by asking every image plugin it
    // can find, loading each one.
    QImageReader reader(QString::fromUtf8(path), "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

}  // namespace lt
