#pragma once
// The stand-ins that tests put in for the system's services, and where services find them.
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/local_time.h"
#include "platform/win32_types.h"

class QAction;
class QMenu;
class QUrl;
class QWidget;
struct NOTIFYICONDATAA;

namespace lt {

class LocalClock;
class TimerHub;

struct Seams {
    // A message box: text, OK only. Empty: the real modal box.
    std::function<void(const QString& text)> msgBox;
    // The local clock. Empty: the system clock. A time that leaves its instant unset is
    // read as a local time of the process's time zone.
    std::function<LocalTime()> now;
    // The colour chooser: the chosen colour reference, or nothing on cancel.
    std::function<std::optional<std::uint32_t>(std::uint32_t initial, QWidget* parent)>
        chooseColour;
    // A popup menu at the pointer: the chosen action, or nullptr when dismissed.
    std::function<QAction*(QMenu& menu)> popupMenu;
    // Opening a web address with the desktop's opener.
    std::function<bool(const QUrl& url)> openUrl;
    // Ending the program at once.
    std::function<void(int status)> endProgram;
    // Every call made to the notification area, after it was handled.
    std::function<void(DWORD message, const NOTIFYICONDATAA& data)> shellCall;
    // Whether the desktop has a system tray to show icons in. Empty: Qt's answer.
    std::function<bool()> trayAvailable;
    // A notice for the user outside the windows. Empty: shown on the desktop.
    std::function<void(const QString& summary, const QString& body)> notice;
    // The save dialog: the chosen file's path, or the empty text on cancel.
    std::function<QString(QWidget* parent, const QString& caption, const QString& suggested,
                          const QString& filter)>
        saveFileName;

    // Not stand-ins: what the owner of these seams keeps for the timers and the clock
    // while it runs, the shared short-timer wake-up and the once-a-second local time.
    TimerHub* timerHub = nullptr;
    LocalClock* clock = nullptr;
};

// The running window owner's seams; nullptr before it is made and after it is gone.
Seams* CurrentSeams();
// Only the window owner sets them, when it is made, and clears them when it goes.
void SetCurrentSeams(Seams* seams);

}  // namespace lt
