/*
 * The menus are members and own their actions, so the action pointers are valid only while this
 * window exists.
 */
#pragma once
// The hidden window that owns the main window's "File" and "Help" popup menus.
#include <QMenu>
#include <QWidget>

class QAction;

class mnufrm : public QWidget {
    Q_OBJECT
  public:
    mnufrm();

    QMenu mnu_file;
    QMenu mnu_help;

    QAction* mnu_file_loading = nullptr;
    QAction* mnu_file_graphics = nullptr;
    QAction* mnu_file_pass = nullptr;
    QAction* mnu_charges_charges = nullptr;
    QAction* mnu_blank = nullptr;
    QAction* mnu_file_exit = nullptr;
    QAction* mnu_help_help = nullptr;

    // Public because the tray menu calls these through member pointers, bypassing the actions'
    // triggered signal.
    void mnu_file_loading_Click();
    void mnu_file_graphics_Click();
    void mnu_file_pass_Click();
    void mnu_charges_charges_Click();
    void mnu_file_exit_Click();
    void mnu_help_help_Click();
};
