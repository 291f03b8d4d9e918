// The start-up warning of another copy, and which copy adds to the bill, from the instance lock.
#include "meter/running_copy.h"

#include "platform/instance_lock.h"
#include "platform/log.h"

namespace lt::meter {

bool WarnOfAnotherCopy(const QString& marker) {
    const bool markerSet = marker == QLatin1String("1");
    const InstanceLock* lock = InstanceLock::Current();
    // A missing lock and an unknown holder count alike: the marker decides.
    if (!lock || lock->WhoHolds() == InstanceLock::Holder::Unknown) return markerSet;
    if (lock->WhoHolds() == InstanceLock::Holder::AnotherCopy) return true;
    // The lock is known and no other copy holds it, so a set marker is a leftover.
    if (markerSet)
        qCInfo(lcMeter) << "the last copy on this hive ended without its shutdown steps"
                           " (killed, or the power went); no other copy runs";
    return false;
}

bool AddsToTheBill() {
    InstanceLock* lock = InstanceLock::Current();
    if (!lock || lock->WhoHolds() == InstanceLock::Holder::Unknown) return true;
    return lock->TryTakeOver();
}

bool AddsToTheBillNow() {
    const InstanceLock* lock = InstanceLock::Current();
    // A copy without the lock gets false here even after the holder has ended, until AddsToTheBill
    // has taken the lock over.
    return !lock || lock->WhoHolds() == InstanceLock::Holder::Unknown || lock->Held();
}

}  // namespace lt::meter
