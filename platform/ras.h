#pragma once
// Dial-up networking: the system's PPP links, as RasApi32 lists them.
#include "platform/win32_types.h"

using HRASCONN = std::uint32_t;

inline constexpr DWORD RASCS_Connected = 0x2000;
inline constexpr DWORD RASCS_Disconnected = 0x2001;

inline constexpr DWORD ERROR_BUFFER_TOO_SMALL = 603;
inline constexpr DWORD ERROR_INVALID_SIZE = 632;
inline constexpr DWORD ERROR_RAS_UNAVAILABLE = 711;  // the link table cannot be read

struct RASCONNA {
    DWORD dwSize;
    HRASCONN hrasconn;
    char szEntryName[257];
    char szDeviceType[17];
    char szDeviceName[129];
};
static_assert(sizeof(RASCONNA) == 412);

struct RASCONNSTATUSA {
    DWORD dwSize;
    DWORD rasconnstate;
    DWORD dwError;
    char szDeviceType[17];
    char szDeviceName[129];
};
static_assert(sizeof(RASCONNSTATUSA) == 160);

DWORD RasEnumConnectionsA(RASCONNA* lprasconn, DWORD* lpcb, DWORD* lpcConnections);
DWORD RasGetConnectStatusA(HRASCONN hrasconn, RASCONNSTATUSA* lprasconnstatus);

namespace lt {
// Closes the layer's link socket, so that the next call reads the links of the calling
// thread's network namespace. For tests that enter a namespace of their own.
void RasResetForTests();
}  // namespace lt
