#pragma once
// The connection check: is the first dial-up connection the system lists connected?
#include <QString>
#include <functional>

namespace Inet {
// True when the first listed dial-up connection is in the connected state. Shows the
// message box "ERROR" and answers false when the connections cannot be listed.
bool DialUpConnected();
// The same, with "ERROR" told to tell instead of a message box of its own.
bool DialUpConnected(const std::function<void(const QString&)>& tell);
}  // namespace Inet
