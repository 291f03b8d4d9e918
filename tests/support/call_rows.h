#pragma once
// Rows of the call history that several tests write.
#include <cstdint>

#include "platform/call_history.h"

namespace lt::test {

// The "CLEAR" row of a bill of cleared pence cleared at the moment at.
inline history::Call Clearing(std::int64_t at, std::int64_t cleared) {
    history::Call c;
    c.ending = history::Ending::Clear;
    c.startUtc = c.endUtc = at;
    c.clearedPence = cleared;
    return c;
}

}  // namespace lt::test
