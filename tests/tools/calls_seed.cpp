// Writes calls with every kind of awkward field into the hive the environment names, for
// the CSV round trip through Python's csv module (calls_csv_round_trip.py).
#include <cstdio>

#include "platform/call_history.h"
#include "platform/hive.h"
#include "platform/registry.h"

namespace {

using lt::history::Call;
using lt::history::Ending;

Call Weekend() {
    Call c;
    c.ending = Ending::Closed;
    c.startUtc = 1798027200;  // 2026-12-23 12:00 UTC, 07:00 five hours west
    c.startOffset = -5 * 3600;
    c.endUtc = c.startUtc + 61;
    c.endOffset = -5 * 3600;
    c.seconds = 61;
    c.minutes = 1.01666666666667;
    c.callType = "Weekend-Off-Peak";
    c.rate = "1.5";
    c.discount = "12.5";
    c.cost = 0.91666666666667;
    c.byHand = true;
    return c;
}

Call Awkward() {
    Call c = Weekend();
    c.ending = Ending::ProgramEnded;
    c.startUtc += 3600;
    c.endUtc += 3600;
    c.startOffset = c.endOffset = 3600;
    c.callType = "two\r\nlines, \"quoted\"";
    c.rate = "a,b \"c\"";  // a rate text that never parsed
    c.discount.reset();
    c.cost = 12.5;
    c.byHand = false;
    return c;
}

Call Unicode() {
    Call c = Weekend();
    c.startUtc += 7200;
    c.endUtc += 7200;
    c.callType = "Caf\xC3\xA9 \xE2\x80\x93 \xC3\xBC";
    c.rate = "4,0 pence";  // a comma alone is reason enough to quote
    c.discount.reset();
    c.minutes = 2.5;
    c.cost = 1234567.25;
    c.addedPence = 1234567;
    return c;
}

Call Cleared() {
    Call c;
    c.ending = Ending::Clear;
    c.startUtc = c.endUtc = 1798027200 + 10800;
    c.clearedPence = 1234;
    return c;
}

}  // namespace

int main() {
    HKEY key = 0;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Linetick\\History", 0, nullptr, 0, 0x3F,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return 1;
    RegCloseKey(key);
    for (Call c : {Weekend(), Awkward(), Unicode(), Cleared()}) {
        if (const LONG status = lt::history::CallStore().Record(&c); status != ERROR_SUCCESS) {
            std::fprintf(stderr, "calls_seed: cannot record a call, status %d\n", status);
            return 1;
        }
    }
    lt::CloseHive();
    return 0;
}
