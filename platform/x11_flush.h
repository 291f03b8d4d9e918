#pragma once
// What Xlib still holds of the requests Qt made through it, handed to the X server now.

namespace lt {

// Qt writes a window's title as two properties, one through xcb and one through Xlib, which
// keeps its half until Qt's next request of any kind. The window manager then answers each
// half apart, and every answer wakes the program again. Nothing where there is no X server.
void FlushXlibRequests();

}  // namespace lt
