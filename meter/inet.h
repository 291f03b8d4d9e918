#pragma once
// The connection check: is the first dial-up connection the system lists connected?

namespace Inet {
// True when the first listed dial-up connection is in the connected state. Shows the
// message box "ERROR" and answers false when the connections cannot be listed.
bool DialUpConnected();
}  // namespace Inet
