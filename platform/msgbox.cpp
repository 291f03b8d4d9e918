#include "platform/msgbox.h"

#include <QMessageBox>

#include "platform/instances.h"
#include "platform/log.h"

namespace lt {

void MsgBox(const QString& text) {
    qCInfo(lcUi).noquote() << "message box:" << text;
    const Instances* owner = Instances::current();
    if (owner && owner->seams.msgBox) {
        owner->seams.msgBox(text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Linetick"), text, QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

}  // namespace lt
