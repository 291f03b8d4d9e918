// Showing the Call History window.
#include "shell/show_call_history.h"

#include "platform/log.h"

namespace lt {

// Opens the Call History window.
void ShowCallHistory() {
    qCInfo(lcUi) << "the Call History window is not in this build yet";
}

}  // namespace lt
