#include "platform/services.h"

#include <QAction>
#include <QColorDialog>
#include <QCursor>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMenu>
#include <QUrl>

#include "platform/controls.h"
#include "platform/log.h"
#include "platform/seams.h"

namespace lt {

QAction* PopupMenu(QMenu& menu) {
    const Seams* seams = CurrentSeams();
    QAction* chosen = nullptr;
    if (seams && seams->popupMenu) {
        chosen = seams->popupMenu(menu);
        if (chosen) chosen->trigger();
        return chosen;
    }
    // exec() triggers the chosen action before it returns.
    return menu.exec(QCursor::pos());
}

std::optional<std::uint32_t> ChooseColour(std::uint32_t initial, QWidget* parent) {
    const Seams* seams = CurrentSeams();
    if (seams && seams->chooseColour) return seams->chooseColour(initial, parent);
    const QColor c = QColorDialog::getColor(ToQColor(initial), parent);
    // Qt reports a cancelled dialog as an invalid colour, which has to be caught before conversion
    // or it could pass for a real choice.
    if (!c.isValid()) return std::nullopt;
    return ToColorRef(c);
}

bool OpenUrl(const QUrl& url) {
    const Seams* seams = CurrentSeams();
    const bool ok =
        (seams && seams->openUrl) ? seams->openUrl(url) : QDesktopServices::openUrl(url);
    if (!ok) qCWarning(lcShell).noquote() << "could not open" << url.toString();
    return ok;
}

QString SaveFileName(QWidget* parent, const QString& caption, const QString& suggested,
                     const QString& filter) {
    const Seams* seams = CurrentSeams();
    if (seams && seams->saveFileName)
        return seams->saveFileName(parent, caption, suggested, filter);
    return QFileDialog::getSaveFileName(parent, caption, suggested, filter);
}

}  // namespace lt
