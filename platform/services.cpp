#include "platform/services.h"

#include <QAction>
#include <QColorDialog>
#include <QCursor>
#include <QDesktopServices>
#include <QMenu>
#include <QUrl>

#include "platform/controls.h"
#include "platform/instances.h"
#include "platform/log.h"

namespace lt {

QAction* PopupMenu(QMenu& menu) {
    const Instances* owner = Instances::current();
    QAction* chosen = nullptr;
    if (owner && owner->seams.popupMenu) {
        chosen = owner->seams.popupMenu(menu);
        if (chosen) chosen->trigger();
        return chosen;
    }
    // exec() triggers the chosen action before it returns.
    return menu.exec(QCursor::pos());
}

std::optional<std::uint32_t> ChooseColour(std::uint32_t initial, QWidget* parent) {
    const Instances* owner = Instances::current();
    if (owner && owner->seams.chooseColour) return owner->seams.chooseColour(initial, parent);
    const QColor c = QColorDialog::getColor(ToQColor(initial), parent);
    if (!c.isValid()) return std::nullopt;
    return ToColorRef(c);
}

bool OpenUrl(const QUrl& url) {
    const Instances* owner = Instances::current();
    const bool ok = (owner && owner->seams.openUrl) ? owner->seams.openUrl(url)
                                                    : QDesktopServices::openUrl(url);
    if (!ok) qCWarning(lcShell).noquote() << "could not open" << url.toString();
    return ok;
}

}  // namespace lt
