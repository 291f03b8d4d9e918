#pragma once
// The three password prompts: one layout, each with its own action on a correct
// password. A prompt has no way out but the right password.
#include <QWidget>

#include "ui_pass_prompt.h"

class QCloseEvent;

class PassPrompt : public QWidget, public Ui::PassPromptUi {
  public:
    PassPrompt();
    ~PassPrompt() override;
    PassPrompt(const PassPrompt&) = delete;
    PassPrompt& operator=(const PassPrompt&) = delete;

    // "Go!": checks the typed password; a wrong one gives "Wrong!" and empties the box.
    void Command1_Click();

  protected:
    // What a correct password opens.
    virtual void Granted() = 0;

    void closeEvent(QCloseEvent* event) override;
};

// Guards the call-charges window.
class Pass1 final : public PassPrompt {
  protected:
    void Granted() override;
};

// Guards the password control window.
class Pass2 final : public PassPrompt {
  protected:
    void Granted() override;
};

// Guards clearing the bill.
class Pass3 final : public PassPrompt {
  protected:
    void Granted() override;
};
