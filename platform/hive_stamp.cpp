// The hive's change stamp, from the write-ahead index header or PRAGMA data_version.
#include "platform/hive_stamp.h"

#include "platform/hive_file.h"
#include "platform/hive_sql.h"
#include "platform/log.h"

namespace lt {
namespace {

// The connection's own mapping of the index's first region, or null where there is none.
const volatile std::uint32_t* MapWalIndexHeader(sqlite3* db) {
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
        file == nullptr || file->pMethods == nullptr || file->pMethods->iVersion < 2 ||
        file->pMethods->xShmMap == nullptr)
        return nullptr;
    volatile void* region = nullptr;
    if (file->pMethods->xShmMap(file, 0, 32 * 1024, 0, &region) != SQLITE_OK) return nullptr;
    return static_cast<const volatile std::uint32_t*>(region);
}

}  // namespace

hive::Stamp HiveStamp::Read(HiveFile& file) {
    const std::int64_t own = sqlite3_total_changes64(file.Db());
    if (headerOpening_ != file.Opening()) {
        // The mapping is the connection's own and goes with it.
        headerOpening_ = file.Opening();
        header_ = nullptr;
        // A read first, so that the connection has mapped the index.
        if (file.Wal() && file.Prepare("PRAGMA data_version").Step() == SQLITE_ROW)
            header_ = MapWalIndexHeader(file.Db());
        if (header_ == nullptr)
            qCDebug(lcRegistry) << "no write-ahead index to watch; change stamps read the hive";
    }
    if (header_ != nullptr) {
        // Comparing the shared header costs no lock and no system call, where a read
        // transaction costs both.
        bool changed = false;
        for (std::size_t i = 0; i < seen_.size(); ++i) {
            const std::uint32_t word = header_[i];
            changed |= word != seen_[i];
            seen_[i] = word;
        }
        if (changed) ++headerChanges_;
        return hive::Stamp{file.Opening(), headerChanges_, own};
    }
    hive::Statement q = file.Prepare("PRAGMA data_version");
    if (q.Step() != SQLITE_ROW) return Unreadable();
    return hive::Stamp{file.Opening(), q.IntAt(0), own};
}

}  // namespace lt
