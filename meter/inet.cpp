#include "meter/inet.h"

#include <memory>

#include "platform/msgbox.h"
#include "platform/ras.h"

namespace Inet {

bool DialUpConnected() {
    return DialUpConnected([](const QString& text) { lt::MsgBox(text); });
}

bool DialUpConnected(const std::function<void(const QString&)>& tell) {
    constexpr DWORD kEntries = 256;
    // Room for 256 entries on the heap: too big for a comfortable stack frame. Only the
    // first entry is ever read, so only it is zero-filled; clearing all 105 KB twice a
    // tick was most of the program's idle cost.
    const auto entries = std::make_unique_for_overwrite<RASCONNA[]>(kEntries);
    entries[0] = RASCONNA{};
    entries[0].dwSize = 412;
    DWORD size = kEntries * 412;
    DWORD count = 0;
    if (RasEnumConnectionsA(entries.get(), &size, &count) != 0) {
        tell(QStringLiteral("ERROR"));
        return false;
    }
    // Only the first entry counts. With none listed its handle is 0, the status call fails
    // and the state stays 0.
    RASCONNSTATUSA status{};
    status.dwSize = 160;
    RasGetConnectStatusA(entries[0].hrasconn, &status);
    return status.rasconnstate == RASCS_Connected;
}

}  // namespace Inet
