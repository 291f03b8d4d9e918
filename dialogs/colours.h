#pragma once
// The colour window: picks the main window's text and background colours, by the
// colour chooser or from the preset schemes. The preview text colour is Label1's
// text colour; the preview background is the window's own (client area) background.
#include <QMainWindow>
#include <cstdint>

#include "ui_colours.h"

class QCloseEvent;

class colours : public QMainWindow, public Ui::coloursUi {
  public:
    colours();
    ~colours() override;
    colours(const colours&) = delete;
    colours& operator=(const colours&) = delete;

    void Form_Load();
    void Command1_Click();  // "Change Fore Colour"
    void Command3_Click();  // "Change Background Colour"
    void Command4_Click();  // "Save and Exit"

    // Schemes / Pre-Set.
    void mnu_def_Click();
    void mnu_vyr_Click();
    void mnu_wht_on_blue_Click();
    void mnu_winter_Click();
    void mnu_midnight_Click();
    void opt_org_on_black_Click();
    void mnu_boff_Click();
    void mnu_evil_Click();

    std::uint32_t PreviewTextColour() const;
    std::uint32_t PreviewBackColour() const;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void Preset(const QString& textColour, const QString& backColour);
    void SetPreviewText(std::uint32_t ref);
    void SetPreviewBack(std::uint32_t ref);

    // The chooser starts at the last colour picked in this window (black before any).
    std::uint32_t chooserColour_ = 0;
};
