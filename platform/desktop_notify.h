#pragma once
// Notices for the user outside the program's windows: a freedesktop notification where
// the session bus has a notification service, else a balloon at the tray icon, else a
// line in the log.
#include <QString>

namespace lt {

// Shows the notice without waiting for the desktop. The session bus is asked only now, so
// a program with nothing to say keeps no more of it than it had.
void ShowNotice(const QString& summary, const QString& body);

}  // namespace lt
