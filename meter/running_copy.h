#pragma once
// Whether start-up warns that another copy runs on this hive.
#include <QString>

namespace lt::meter {

// A live copy holding the hive's instance lock warns, whatever the running-instance
// marker says; a marker of "1" with the lock free only means that the last copy ended
// without its shutdown steps, which is logged. Where no lock could be taken, the marker
// ("1") is all there is to go by.
bool WarnOfAnotherCopy(const QString& marker);

}  // namespace lt::meter
