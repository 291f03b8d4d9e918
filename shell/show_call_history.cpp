// Showing the Call History window.
#include "shell/show_call_history.h"

#include "platform/instances.h"
#include "shell/call_history.h"

namespace lt {

void ShowCallHistory() {
    Instances::The().Open<CallHistory>();
}

}  // namespace lt
