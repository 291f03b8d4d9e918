/*
 * Answers the two dial-up calls from the system's network links: a link of PPP hardware type
 * counts as a connection, and its interface index serves as the connection handle. Both calls
 * check their arguments, refresh the one shared link table and then read it. A handle from an
 * earlier listing is thus looked up in fresh data and may no longer be found.
 */
#include "platform/ras.h"

#include <net/if.h>
#include <net/if_arp.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/link_table.h"

namespace {

// The system's link table as this process sees it: module state of the dial-up service,
// standing for what the system itself keeps.
lt::LinkTable& Links() {
    static lt::LinkTable table;
    return table;
}

constexpr const char* DeviceType = "ppp";

bool IsDialUp(const lt::Link& link) {
    return link.type == ARPHRD_PPP;
}

DWORD StateOf(const lt::Link& link) {
    // Both bits must be set: a link that is up but not running counts as disconnected.
    constexpr unsigned kConnected = IFF_UP | IFF_RUNNING;
    return (link.flags & kConnected) == kConnected ? RASCS_Connected : RASCS_Disconnected;
}

template <std::size_t N>
void CopyText(char (&to)[N], const std::string& from) {
    // N is the size of the destination array, so a 17-byte field takes at most 16 bytes of text
    // and the NUL still fits; longer text is cut.
    const std::size_t n = std::min(from.size(), N - 1);
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
}

}  // namespace

// Every PPP link is listed, up or not, in interface-index order.
DWORD RasEnumConnectionsA(RASCONNA* lprasconn, DWORD* lpcb, DWORD* lpcConnections) {
    if (!lpcb || !lpcConnections) return ERROR_INVALID_PARAMETER;
    if (lprasconn && lprasconn->dwSize != sizeof(RASCONNA)) return ERROR_INVALID_SIZE;

    lt::LinkTable& table = Links();
    // Where the link table cannot be had at all, there is simply no dial-up line.
    if (table.Refresh() == lt::LinkTable::Status::Failed) return ERROR_RAS_UNAVAILABLE;

    const auto& links = table.links();
    const auto count = static_cast<DWORD>(std::count_if(
        links.begin(), links.end(), [](const auto& l) { return IsDialUp(l.second); }));
    // Whole records only: 1000 bytes hold two of 412, so three links ask for 1236. A null buffer
    // has no room, which makes it a size query, yet it succeeds when there are no links.
    const DWORD room = lprasconn ? *lpcb / DWORD{sizeof(RASCONNA)} : 0;
    *lpcConnections = count;
    if (count > room) {
        *lpcb = count * DWORD{sizeof(RASCONNA)};
        return ERROR_BUFFER_TOO_SMALL;
    }
    RASCONNA* out = lprasconn;
    // The same test on the same unrefreshed links gave count, so out stays within room and a null
    // buffer is never written to.
    for (const auto& [index, link] : links) {
        if (!IsDialUp(link)) continue;
        RASCONNA entry{};
        entry.dwSize = sizeof(RASCONNA);
        entry.hrasconn = static_cast<HRASCONN>(index);
        CopyText(entry.szEntryName, link.name);
        CopyText(entry.szDeviceType, DeviceType);
        CopyText(entry.szDeviceName, link.name);
        *out++ = entry;
    }
    *lpcb = count * DWORD{sizeof(RASCONNA)};
    return ERROR_SUCCESS;
}

DWORD RasGetConnectStatusA(HRASCONN hrasconn, RASCONNSTATUSA* lprasconnstatus) {
    if (!lprasconnstatus) return ERROR_INVALID_PARAMETER;
    if (lprasconnstatus->dwSize != sizeof(RASCONNSTATUSA)) return ERROR_INVALID_SIZE;

    lt::LinkTable& table = Links();
    if (table.Refresh() == lt::LinkTable::Status::Failed) return ERROR_RAS_UNAVAILABLE;
    const auto& links = table.links();
    // Zero is refused without a lookup.
    const auto it = hrasconn == 0 ? links.end() : links.find(static_cast<int>(hrasconn));
    if (it == links.end() || !IsDialUp(it->second)) return ERROR_INVALID_HANDLE;

    lprasconnstatus->rasconnstate = StateOf(it->second);
    lprasconnstatus->dwError = 0;
    CopyText(lprasconnstatus->szDeviceType, DeviceType);
    CopyText(lprasconnstatus->szDeviceName, it->second.name);
    return ERROR_SUCCESS;
}

namespace lt {
void RasResetForTests() {
    Links().Close();
}
}  // namespace lt
