#pragma once
// The ends that the desktop asks for, not the user: an end signal. Nobody may be there to
// answer a message box, so these ends show none.
#include <QString>

namespace lt {

class EndSignals;

// The main window's shutdown steps without their message box, if it is loaded.
void ShutdownUnattended();

// The shutdown steps without their message box, then the end, at once, with status 0.
void EndUnattended(const QString& why);

// Ends the program that way on an end signal.
void EndOnDesktopRequest(EndSignals& endSignals);

}  // namespace lt
