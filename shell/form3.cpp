#include "shell/form3.h"

#include <QCloseEvent>
#include <QScreen>
#include <algorithm>

#include "meter/main_window.h"
#include "platform/controls.h"
#include "platform/instances.h"
#include "platform/program.h"

Form3::Form3() {
    setupUi(this);
    lt::PressOnEnter(this, Command1);
    // A fixed tool window without a control box, kept out of the taskbar.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    FitToFont();
    setFixedSize(size());
    if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());

    connect(Option1, &QRadioButton::clicked, this, [this] { Option1_Click(); });
    connect(Option2, &QRadioButton::clicked, this, [this] { Option2_Click(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
}

void Form3::FitToFont() {
    // The pixel places suit a small system font. A wider font widens the texts; "Ok"
    // then moves right of the choices and the window grows, so nothing is cut off.
    const auto widen = [](QWidget* w) {
        w->resize(std::max(w->width(), w->sizeHint().width()), w->height());
    };
    widen(Label1);
    widen(Option1);
    widen(Option2);
    const int right = std::max(Option1->geometry().right(), Option2->geometry().right());
    Command1->move(std::max(Command1->x(), right + 8), Command1->y());
    resize(std::max({width(), Label1->geometry().right() + 9, Command1->geometry().right() + 4}),
           height());
}

void Form3::Form_Load() {
    Option1->setChecked(true);
    Option2->setChecked(false);
    Option1->setFocus();
}

void Form3::Option1_Click() {
    Option1->setChecked(true);
    Option2->setChecked(false);
}

void Form3::Option2_Click() {
    Option1->setChecked(false);
    Option2->setChecked(true);
}

void Form3::Command1_Click() {
    lt::Instances& owner = lt::Instances::The();
    if (Option1->isChecked()) {
        owner.Unload<Form3>();
        if (Form1* main = owner.Find<Form1>()) lt::SetWindowState(main, 1);
        return;
    }
    if (Option2->isChecked()) {
        owner.Unload<Form3>();
        owner.Unload<Form1>();  // its unload runs the shutdown steps
        lt::EndAtOnce(0);
        return;
    }
}

void Form3::closeEvent(QCloseEvent* event) {
    // No control box: the dialog closes only through "Ok".
    event->ignore();
}
