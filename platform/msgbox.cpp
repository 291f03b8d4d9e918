#include "platform/msgbox.h"

#include <QMessageBox>

#include "platform/log.h"
#include "platform/seams.h"
#include "platform/timer.h"

namespace lt {

void MsgBox(const QString& text) {
    qCInfo(lcUi).noquote() << "message box:" << text;
    const Seams* seams = CurrentSeams();
    if (seams && seams->msgBox) {
        seams->msgBox(text);
    } else {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Linetick"), text, QMessageBox::Ok);
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
    }
    // What the box's handler does next, and what changed while it was open, is for the
    // short timers to see.
    WakeShortTimers();
}

}  // namespace lt
