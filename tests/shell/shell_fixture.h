#pragma once
// Shared set-up for the shell windows' tests: a menu chooser that picks an item by
// its caption, and a main window started as on any later (not first) run.
#include <QAction>
#include <QMenu>
#include <QString>

#include "meter/main_window.h"
#include "platform/controls.h"
#include "platform/services.h"
#include "settings/settings_store.h"
#include "tests/support/ui_fixture.h"

namespace lt::test {

class ShellFixture : public UiFixture {
  protected:
    // Pops the menu up and chooses the item with this caption (nullptr: dismissed).
    QAction* Choose(QMenu& menu, const QString& caption) {
        owner.seams.popupMenu = [caption](QMenu& m) -> QAction* {
            for (QAction* a : m.actions())
                if (!a->isSeparator() && a->text() == caption) return a;
            return nullptr;
        };
        return PopupMenu(menu);
    }

    // The main window after a normal start, shown and not minimised.
    Form1& StartMain() {
        SettingsStore::Save(QStringLiteral("Options"), QStringLiteral("First"),
                            QStringLiteral("1"));
        SettingsStore::Save(QStringLiteral("Options"), QStringLiteral("amion"),
                            QStringLiteral("0"));
        Form1& main = owner.Open<Form1>();
        lt::SetWindowState(&main, 0);
        messages.clear();
        return main;
    }
};

}  // namespace lt::test
