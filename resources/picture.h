#pragma once
// The program's pictures: decoded when the program is built, made into pixmaps without a PNG.
#include <QImage>
#include <QPixmap>
#include <span>

namespace lt {

// One picture as the build decoded it: rows of width pixels, one after another.
struct StoredPicture {
    const char* path;  // its resource path, ":/images/top_band.png"
    int width;
    int height;
    QImage::Format format;  // Format_RGB32 when opaque, else Format_ARGB32_Premultiplied
    const quint32* pixels;
};

// Every PNG among the resources, decoded when the program was built (resources/picture_data).
std::span<const StoredPicture> StoredPictures();

// The stored picture for path, or nullptr when the build decoded none for it.
const StoredPicture* FindStoredPicture(const char* path);

// The picture at path (":/images/..."), made from the stored pixels: decoding the PNGs took
// a good part of the main window's start. A path with none stored is read as a PNG. The
// windows' .ui files name it as their pixmap function.
QPixmap Picture(const char* path);

}  // namespace lt
