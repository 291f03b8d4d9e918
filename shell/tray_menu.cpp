// The tray icon's menu: "Show Linetick", "Call History", then the "File" and "Help" menus'
// items.
#include "shell/tray_menu.h"

#include <QAction>
#include <utility>

#include "platform/instances.h"
#include "shell/mnufrm.h"
#include "shell/show_call_history.h"

namespace lt {

namespace {

// An item of the menu window, with the handler its choice runs; none for a separator.
struct Twin {
    QAction* mnufrm::*item;
    void (mnufrm::*click)();
};

constexpr Twin kTwins[] = {
    {&mnufrm::mnu_file_loading, &mnufrm::mnu_file_loading_Click},
    {&mnufrm::mnu_file_graphics, &mnufrm::mnu_file_graphics_Click},
    {&mnufrm::mnu_file_pass, &mnufrm::mnu_file_pass_Click},
    {&mnufrm::mnu_charges_charges, &mnufrm::mnu_charges_charges_Click},
    {nullptr, nullptr},  // mnu_blank
    {&mnufrm::mnu_file_exit, &mnufrm::mnu_file_exit_Click},
    {nullptr, nullptr},  // then the "Help" menu
    {&mnufrm::mnu_help_help, &mnufrm::mnu_help_help_Click},
};

}  // namespace

std::unique_ptr<QMenu> MakeTrayMenu(std::function<void()> show) {
    auto menu = std::make_unique<QMenu>();
    menu->setObjectName(QStringLiteral("mnu_tray"));
    QAction* const showItem = menu->addAction(QStringLiteral("Show Linetick"));
    QObject::connect(showItem, &QAction::triggered, menu.get(), std::move(show));
    menu->setDefaultAction(showItem);
    // The history has no item in the main window's menus: the tray and the desktop's
    // action reach it.
    QAction* const historyItem = menu->addAction(QStringLiteral("Call History"));
    QObject::connect(historyItem, &QAction::triggered, menu.get(), &ShowCallHistory);
    menu->addSeparator();

    // The texts are the menu window's own; a choice finds that window afresh.
    const mnufrm& menus = Instances::The().Get<mnufrm>();
    for (const Twin& twin : kTwins) {
        if (!twin.click) {
            menu->addSeparator();
            continue;
        }
        QAction* const item = menu->addAction((menus.*twin.item)->text());
        QObject::connect(item, &QAction::triggered, menu.get(),
                         [click = twin.click] { (Instances::The().Get<mnufrm>().*click)(); });
    }
    return menu;
}

}  // namespace lt
