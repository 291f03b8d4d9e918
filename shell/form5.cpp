#include "shell/form5.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QUrl>
#include <algorithm>

#include "platform/controls.h"
#include "platform/instances.h"
#include "platform/services.h"

namespace {
const QString kWebsite = QStringLiteral(LINETICK_WEBSITE);
const QString kEmail = QStringLiteral(LINETICK_EMAIL);
}  // namespace

Form5::Form5() {
    setupUi(this);
    lt::PressOnEnter(this, Command1);
    // A fixed single border without a control box, shown in the taskbar.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    Label2->setText(QStringLiteral("E-mail: ") + kEmail);
    Label3->setText(QStringLiteral("Visit: ") + kWebsite);
    Label3->setAccessibleName(Label3->text());
    Label3->setAccessibleDescription(
        QStringLiteral("Link: opens the Linetick web site in the web browser"));
    Label3->setForegroundRole(QPalette::Link);
    Label3->installEventFilter(this);

    // The texts wrap at the designed width; the height follows from the font.
    const int w = std::max(width(), layout()->totalMinimumSize().width());
    setFixedSize(w, layout()->totalHeightForWidth(w));

    connect(Label3, &lt::ClickableLabel::clicked, this, [this] { Label3_Click(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
}

void Form5::Command1_Click() {
    lt::Instances::The().Unload<Form5>();
}

void Form5::Label3_Click() {
    lt::OpenUrl(QUrl(QStringLiteral("http://") + kWebsite));
}

bool Form5::eventFilter(QObject* watched, QEvent* event) {
    // The web link also works from the keyboard once it has the focus.
    if (watched == Label3 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            Label3_Click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Form5::closeEvent(QCloseEvent* event) {
    // No control box: the help window closes only through "Ok".
    event->ignore();
}
