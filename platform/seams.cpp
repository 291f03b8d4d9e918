// The one pointer through which the services reach the current seams.
#include "platform/seams.h"

namespace lt {

namespace {
Seams* g_seams = nullptr;
}

Seams* CurrentSeams() {
    return g_seams;
}

void SetCurrentSeams(Seams* seams) {
    g_seams = seams;
}

}  // namespace lt
