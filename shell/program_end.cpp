// The desktop's ends: end signals and the session manager, onto the unattended
// shutdown.
#include "shell/program_end.h"

#include <cstring>

#include "meter/main_window.h"
#include "platform/end_signals.h"
#include "platform/instances.h"
#include "platform/log.h"
#include "platform/program.h"

namespace lt {

void ShutdownUnattended() {
    if (Instances* owner = Instances::current()) {
        if (Form1* main = owner->find<Form1>()) main->ShutdownUnattended();
    }
}

void EndUnattended(const QString& why) {
    qCInfo(lcShell).noquote() << "ending:" << why;
    ShutdownUnattended();
    EndAtOnce(0);
}

void EndOnDesktopRequest(EndSignals& endSignals) {
    QObject::connect(&endSignals, &EndSignals::received, &endSignals,
                     [](int signal) { EndUnattended(QString::fromLocal8Bit(strsignal(signal))); });
}

}  // namespace lt
