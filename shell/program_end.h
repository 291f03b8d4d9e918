#pragma once
// The ends that the desktop asks for, not the user: an end signal, or the session manager
// at logout. Nobody may be there to answer a message box, so these ends show none.
#include <QString>

class QGuiApplication;

namespace lt {

class EndSignals;

// The shutdown steps without their message box, then the end, at once, with status 0.
void EndUnattended(const QString& why);

// Ends the program that way on an end signal, when the session manager commits the session
// at logout and when it says "die"; tells the session manager never to start the program
// again.
void EndOnDesktopRequest(QGuiApplication& app, EndSignals& endSignals);

}  // namespace lt
