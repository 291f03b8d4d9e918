/*
 * Keeps one choice, starting at logon, in two places: the stored setting, which fills the check
 * box, and a value under the user's Run key, which Windows acts on at logon. Form_Load reads the
 * setting alone, so a Run entry changed elsewhere does not show in the box. The button brings both
 * places into step with the box and then unloads the window.
 */
#include "dialogs/form4.h"

#include <QCloseEvent>

#include "platform/controls.h"
#include "platform/instances.h"
#include "platform/log.h"
#include "platform/program.h"
#include "settings/reg1.h"
#include "settings/settings_store.h"

namespace {
const char* const RunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const char* const RunValue = "Linetick";
}  // namespace

Form4::Form4() {
    setupUi(this);
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(size());
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
}

Form4::~Form4() = default;

void Form4::Form_Load() {
    // A text other than "1" or "0" leaves the box as setupUi made it.
    const QString preload = lt::SettingsStore::Get(lt::keys::kPreload);
    if (preload == QLatin1String("1")) lt::SetCheckValue(Check1, 1);
    if (preload == QLatin1String("0")) lt::SetCheckValue(Check1, 0);
}

void Form4::Command1_Click() {
    if (lt::CheckValue(Check1) == 1) {
        Reg1::StoreValue(HKEY_CURRENT_USER, RunKey, RunValue, lt::ProgramPath(), REG_SZ);
        lt::SettingsStore::Save(lt::keys::kPreload, QStringLiteral("1"));
        qCInfo(lcDialogs) << "start at logon: on";
    } else {
        Reg1::RemoveValue(HKEY_CURRENT_USER, RunKey, RunValue);
        lt::SettingsStore::Save(lt::keys::kPreload, QStringLiteral("0"));
        qCInfo(lcDialogs) << "start at logon: off";
    }
    lt::Instances::The().Unload<Form4>();
}

void Form4::closeEvent(QCloseEvent* event) {
    event->accept();
    // Closed from the title bar: unload without storing anything, so the next
    // opening reads the setting afresh.
    lt::Instances& windows = lt::Instances::The();
    // A Form4 the owner does not hold closes without unloading the one it does.
    if (windows.Find<Form4>() == this) windows.Unload<Form4>();
}
