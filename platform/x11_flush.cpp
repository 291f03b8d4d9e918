// Flushing Xlib's output on X11; on its own, as Xlib's macros clash with Qt's names.
#include "platform/x11_flush.h"

#include <QGuiApplication>

// After Qt's headers: Xlib defines names such as KeyPress and None as macros.
#include <X11/Xlib.h>

namespace lt {

void FlushXlibRequests() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || QGuiApplication::platformName() != QLatin1String("xcb")) return;
    const auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    if (Display* display = x11 ? x11->display() : nullptr) XFlush(display);
}

}  // namespace lt
