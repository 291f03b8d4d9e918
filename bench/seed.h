#pragma once
#include "tests/support/seed.h"

namespace lt::bench {

// The usual hive, with no box at a session's end (nobody is there to close it), and
// the same rate for every band when one is given (60 makes every second cost a penny).
inline void SeedBenchHive(const QString& rate = {}) {
    std::map<Setting, QString> extra{{keys::kShowCost, "0"}};
    if (!rate.isEmpty())
        for (const Setting& band : {keys::kWE, keys::kWDP, keys::kWDO}) extra[band] = rate;
    lt::test::SeedNormalStart(extra);
}

}  // namespace lt::bench
