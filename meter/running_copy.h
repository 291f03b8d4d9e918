#pragma once
// Whether start-up warns that another copy runs on this hive, and which copy bills.
#include <QString>

namespace lt::meter {

// A live copy holding the hive's instance lock warns, whatever the running-instance
// marker says; a marker of "1" with the lock free only means that the last copy ended
// without its shutdown steps, which is logged. Where no lock could be taken, the marker
// ("1") is all there is to go by.
bool WarnOfAnotherCopy(const QString& marker);

// Whether this copy adds its sessions to the total bill: only the copy holding the
// hive's instance lock does, so that two copies never add one call twice. A copy that
// does not hold it tries to take it over (the first copy may have ended since). Where
// no lock could be taken at all, every copy adds, as it always has.
bool AddsToTheBill();
// The same answer as the lock stands, without trying to take it over: for the checks of
// every tick, which make no system call.
bool AddsToTheBillNow();

}  // namespace lt::meter
