#include "dialogs/passcontrol.h"

#include <QCloseEvent>

#include "dialogs/password.h"
#include "platform/controls.h"
#include "platform/instances.h"
#include "platform/log.h"
#include "settings/owed_writes.h"
#include "settings/settings_store.h"

Passcontrol::Passcontrol() {
    setupUi(this);
    lt::PressOnEnter(this, Command1);
    // No close button, kept off the taskbar: "Exit" is the only way out.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(size());
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
}

Passcontrol::~Passcontrol() = default;

namespace {

// Kept by the window owner: a write still owed when "Exit" closes the window goes on
// being tried after it.
lt::OwedWrites& Owed() {
    return lt::Instances::The().Keep<lt::OwedWrites>();
}

}  // namespace

void Passcontrol::Form_Load() {
    // Only the exact text "1" means the switch is on; anything else (missing, " 1",
    // "01", a word) shows as off, and the first tick writes "0".
    const QString usepass = Owed().Get(lt::keys::kUsepass);
    if (usepass != QLatin1String("1") && usepass != QLatin1String("0"))
        qCInfo(lcDialogs) << "password switch" << usepass
                          << "is neither \"0\" nor \"1\"; shown as off";
    lt::SetCheckValue(Check1, usepass == QLatin1String("1") ? 1 : 0);
    // The box starts empty and never shows the stored password.
    Text1->setText(QString());
    lt::SetEnabled(Text1, lt::CheckValue(Check1) == 1);
}

void Passcontrol::Timer1_Timer() {
    lt::SetEnabled(Text1, lt::CheckValue(Check1) == 1);
    MirrorSwitch();
}

void Passcontrol::MirrorSwitch() {
    // Written only when it differs, so an untouched window costs the hive no commits;
    // and not even read again while the store is as this window last left it.
    const QString wanted = lt::CheckValue(Check1) == 1 ? QStringLiteral("1") : QStringLiteral("0");
    if (wanted == usepassLeft_ && lt::SettingsStore::ChangeStamp() == leftAt_) return;
    lt::OwedWrites& owed = Owed();
    if (owed.Get(lt::keys::kUsepass) != wanted && !owed.Write(lt::keys::kUsepass, wanted)) {
        // Not stored: never taken for done. It stays owed and is tried again, on this
        // window's next tick and after the window has gone.
        usepassLeft_.clear();
        return;
    }
    usepassLeft_ = wanted;
    leftAt_ = lt::SettingsStore::ChangeStamp();
}

void Passcontrol::Command1_Click() {
    // The switch follows the box even when "Exit" comes before the next tick.
    MirrorSwitch();
    if (lt::CheckValue(Check1) == 1) {
        if (const std::optional<QString> line = lt::HashedPassword(Text1->text()))
            Owed().Write(lt::keys::kGocode, *line);
    }
    Text1->setText(QString());
    lt::Instances::The().Unload<Passcontrol>();
}

void Passcontrol::closeEvent(QCloseEvent* event) {
    event->ignore();
}
