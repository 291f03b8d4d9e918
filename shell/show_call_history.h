#pragma once
// Showing the Call History window, for the command line and for a later start's request.

namespace lt {

void ShowCallHistory();

}  // namespace lt
