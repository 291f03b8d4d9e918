/*
 * Builds two popup menus once, in the constructor, and ties each item to a click handler that
 * opens one window through lt::Instances. The handlers for password control and call charges first
 * read the password switch and pick between two windows. The tray menu copies the item texts and
 * calls these same handlers, so a check placed in a handler holds for both menus.
 */
#include "shell/mnufrm.h"

#include <QAction>

#include "dialogs/colours.h"
#include "dialogs/form2.h"
#include "dialogs/form4.h"
#include "dialogs/pass_prompts.h"
#include "dialogs/passcontrol.h"
#include "platform/instances.h"
#include "settings/settings_store.h"
#include "shell/form3.h"
#include "shell/form5.h"

namespace {
// The parental password guards an entry point exactly while the switch is "1".
bool PasswordOn() {
    // Read from the settings at each click, so a changed switch counts at once without rebuilding
    // the menus; a value other than "1" means off.
    return lt::SettingsStore::Get(lt::keys::kUsepass) == u"1";
}
}  // namespace

mnufrm::mnufrm() : mnu_file(QStringLiteral("File")), mnu_help(QStringLiteral("Help")) {
    setWindowTitle(QStringLiteral("Menu Form"));
    mnu_file.setObjectName(QStringLiteral("mnu_file"));
    mnu_help.setObjectName(QStringLiteral("mnu_help"));

    // The menu is the connection's context object, so a handler, which captures this window, is
    // disconnected when its menu is destroyed. The menus are members and therefore never outlive
    // the window.
    const auto item = [](QMenu& menu, const char* name, const QString& caption, auto handler) {
        QAction* a = menu.addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        QObject::connect(a, &QAction::triggered, &menu, handler);
        return a;
    };
    mnu_file_loading = item(mnu_file, "mnu_file_loading", QStringLiteral("Loading Options"),
                            [this] { mnu_file_loading_Click(); });
    mnu_file_graphics = item(mnu_file, "mnu_file_graphics", QStringLiteral("Graphical Options"),
                             [this] { mnu_file_graphics_Click(); });
    mnu_file_pass = item(mnu_file, "mnu_file_pass", QStringLiteral("&Password Control"),
                         [this] { mnu_file_pass_Click(); });
    mnu_charges_charges = item(mnu_file, "mnu_charges_charges", QStringLiteral("Call Charges"),
                               [this] { mnu_charges_charges_Click(); });
    mnu_blank = mnu_file.addSeparator();
    mnu_blank->setObjectName(QStringLiteral("mnu_blank"));
    mnu_file_exit = item(mnu_file, "mnu_file_exit", QStringLiteral("Hide/Exit"),
                         [this] { mnu_file_exit_Click(); });
    mnu_help_help = item(mnu_help, "mnu_help_help", QStringLiteral("About/Help"),
                         [this] { mnu_help_help_Click(); });
}

void mnufrm::mnu_file_loading_Click() {
    lt::Instances::The().Open<Form4>();
}

void mnufrm::mnu_file_graphics_Click() {
    lt::Instances::The().Open<colours>();
}

void mnufrm::mnu_file_pass_Click() {
    if (PasswordOn())
        lt::Instances::The().Open<Pass2>();
    else
        lt::Instances::The().Open<Passcontrol>();
}

void mnufrm::mnu_charges_charges_Click() {
    if (PasswordOn())
        lt::Instances::The().Open<Pass1>();
    else
        lt::Instances::The().Open<Form2>();
}

void mnufrm::mnu_file_exit_Click() {
    lt::Instances::The().Open<Form3>();
}

void mnufrm::mnu_help_help_Click() {
    lt::Instances::The().Open<Form5>();
}
