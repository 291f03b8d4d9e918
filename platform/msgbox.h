#pragma once
// Every message box of the program: the text, an OK button only, no icon, the
// title "Linetick", application-modal. The timers keep ticking while it is open.
#include <QString>

namespace lt {
void MsgBox(const QString& text);
}
