#pragma once
// The program's pictures, all PNGs compiled in, read as PNGs.
#include <QPixmap>

namespace lt {

// Reads the PNG at path (":/images/..."). Qt would otherwise work out the format by asking
// every image plugin it can find, loading each one at start-up for pictures that are all
// PNGs. The windows' .ui files name it as their pixmap function.
QPixmap PngPixmap(const char* path);

}  // namespace lt
