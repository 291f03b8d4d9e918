#include "dialogs/pass_prompts.h"

#include <QCloseEvent>

#include "dialogs/form2.h"
#include "dialogs/passcontrol.h"
#include "dialogs/password.h"
#include "meter/main_window.h"
#include "platform/controls.h"
#include "platform/instances.h"
#include "platform/msgbox.h"

PassPrompt::PassPrompt() {
    setupUi(this);
    lt::PressOnEnter(this, Command1);
    // A tool window without a close button, kept off the taskbar.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(size());
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
}

PassPrompt::~PassPrompt() = default;

void PassPrompt::Command1_Click() {
    const bool granted = lt::PasswordMatches(Text1->text());
    if (!granted) {
        lt::MsgBox(QStringLiteral("Wrong!"));
        // setText rather than clear(): it also drops the box's undo history.
        Text1->setText(QString());
        return;
    }
    Text1->setText(QString());
    Granted();
}

void PassPrompt::closeEvent(QCloseEvent* event) {
    // The right password is the only way out.
    event->ignore();
}

void Pass1::Granted() {
    lt::Instances::The().Open<Form2>();
    lt::Instances::The().Unload<Pass1>();
}

void Pass2::Granted() {
    lt::Instances::The().Unload<Pass2>();
    lt::Instances::The().Open<Passcontrol>();
}

void Pass3::Granted() {
    lt::Instances::The().Unload<Pass3>();
    lt::Instances::The().Get<Form1>().BillClearing();
}
