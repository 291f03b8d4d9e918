#include "platform/msgbox.h"

#include <QMessageBox>

#include "platform/log.h"
#include "platform/seams.h"

namespace lt {

void MsgBox(const QString& text) {
    qCInfo(lcUi).noquote() << "message box:" << text;
    const Seams* seams = CurrentSeams();
    if (seams && seams->msgBox) {
        seams->msgBox(text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Linetick"), text, QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

}  // namespace lt
