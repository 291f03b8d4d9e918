#include "shell/form6.h"

#include <QCloseEvent>
#include <QLayout>
#include <QScreen>
#include <algorithm>

#include "dialogs/form2.h"
#include "meter/main_window.h"
#include "platform/controls.h"
#include "platform/instances.h"
#include "platform/msgbox.h"

Form6::Form6() {
    setupUi(this);
    // No control box: the notice goes away only through "Ok" with the box ticked.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // The texts wrap at the designed width; the height follows from the font.
    const int w = std::max(width(), layout()->totalMinimumSize().width());
    setFixedSize(w, layout()->totalHeightForWidth(w));
    if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());

    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
}

void Form6::Form_Load() {
    // No session is timed and nothing is refreshed while the user reads the notice.
    if (Form1* main = lt::Instances::The().Find<Form1>()) {
        main->Timer1.SetEnabled(false);
        main->Timer2.SetEnabled(false);
        main->Timer3.SetEnabled(false);
        main->Timer4.SetEnabled(false);
    }
}

void Form6::Command1_Click() {
    if (lt::CheckValue(Check1) != 1) {
        lt::MsgBox(QStringLiteral("Click on the Options box to show you understand and agree"));
        return;
    }
    lt::Instances& owner = lt::Instances::The();
    owner.Unload<Form6>();
    lt::MsgBox(
        QStringLiteral("Please set-up the Call-Costs, after that it's recomended you change the "
                       "colour scheme to your tastes"));
    owner.Open<Form2>();
}

void Form6::closeEvent(QCloseEvent* event) {
    // A close from the window manager is not an agreement: the notice stays.
    event->ignore();
}
