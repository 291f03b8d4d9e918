#pragma once
// The running copy's hold on its hive: a lock file that at most one live copy per hive
// holds, taken at start-up and kept until the program ends.
#include <QLockFile>
#include <QString>
#include <functional>
#include <memory>
#include <string>

namespace lt {

class InstanceLock {
  public:
    enum class Holder {
        ThisCopy,
        AnotherCopy,  // a live copy on the same hive
        Unknown,      // not this copy, and nothing is known of others (no lock file could
                      // be made, or this copy let go of it)
    };

    // The lock of the hive the environment names.
    InstanceLock();
    // Takes the lock at path at once (never waits), or finds that a live copy has it. A
    // lock file left by a copy that died is taken over.
    explicit InstanceLock(const QString& path);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    Holder WhoHolds() const { return holder_; }
    bool Held() const { return holder_ == Holder::ThisCopy; }
    const QString& Path() const { return path_; }

    // Lets go of the lock (an end that does not return through main()); Held() is then
    // false.
    void Release();

    // Takes the lock if another copy held it and has ended since. True when this copy
    // holds it now.
    bool TryTakeOver();

    // Told true when this copy takes the lock over, and false just before it lets go, so
    // that what only the holder does starts and stops with the hold. Empty: nobody is.
    void OnHoldChange(std::function<void(bool held)> changed);

    // The lock of the running program, nullptr where none was taken (most tests). The
    // first one made is it, until it goes.
    static InstanceLock* Current();

    // Where the lock of a hive lives: in $XDG_RUNTIME_DIR, else beside the hive, under
    // a name made from the hive's real path, so that copies on other hives never meet.
    static QString PathFor(const std::string& hive);
    // The same place and name with another ending, for the running copy's other files.
    static QString PathFor(const std::string& hive, const QString& ending);

  private:
    QString path_;
    std::unique_ptr<QLockFile> file_;
    Holder holder_ = Holder::Unknown;
    std::function<void(bool)> holdChanged_;
};

}  // namespace lt
