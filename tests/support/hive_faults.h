#pragma once
// Real faults of the hive for tests, made and cleared while the program runs: the hive
// held past the busy timeout by sqlite3 (BEGIN IMMEDIATE), a full disk (a small tmpfs
// in a private mount namespace), an immutable hive (the file, its write-ahead file and
// its folder).
#include <QProcess>
#include <memory>
#include <ostream>
#include <string>

namespace lt::test {

enum class HiveFault { kHeld, kDiskFull, kImmutable };

const char* FaultName(HiveFault kind);
inline void PrintTo(HiveFault kind, std::ostream* os) {
    *os << FaultName(kind);
}

class FaultyHive {
  public:
    // Gets the fault ready before the hive is first opened (the full disk puts the hive's
    // folder on a file system of its own). Nothing, with why, where the machine cannot
    // make the fault.
    static std::unique_ptr<FaultyHive> Prepare(HiveFault kind, std::string* whyNot);
    // Clears the fault and takes the small file system away again.
    ~FaultyHive();
    FaultyHive(const FaultyHive&) = delete;
    FaultyHive& operator=(const FaultyHive&) = delete;

    // The fault begins; false, with why, when it could not be made.
    bool Start(std::string* error);
    // The fault ends.
    void Clear();

  private:
    explicit FaultyHive(HiveFault kind) : kind_(kind) {}
    bool SetImmutable(bool on, std::string* error);

    HiveFault kind_;
    std::string folder_;  // the hive's folder
    QProcess holder_;     // sqlite3, holding the write lock
    bool mounted_ = false;
    bool started_ = false;
};

}  // namespace lt::test
