#pragma once
// A small XSMP session manager for the whole-program tests: it lets clients register,
// asks them to save themselves, and records what they answer.
#include <QString>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace lt::test {

class SessionManager {
  public:
    // What the clients have said so far.
    struct Record {
        int registered = 0;
        int saveDone = 0;                // SaveYourselfDone messages
        bool lastSaveOk = false;         // the last one's success
        int interactRequests = 0;        // a client asked to talk to the user
        int cancels = 0;                 // a client asked to cancel the shutdown
        std::optional<int> restartHint;  // the last RestartStyleHint a client set
        int closed = 0;                  // connections that went away
    };

    SessionManager();
    ~SessionManager();
    SessionManager(const SessionManager&) = delete;
    SessionManager& operator=(const SessionManager&) = delete;

    // Listens for clients; false, with whyNot, where that cannot be done.
    bool Start(std::string* whyNot);

    // SESSION_MANAGER for the clients.
    QString Address() const { return address_; }

    // Sends every registered client a SaveYourself (SmSaveGlobal, SmSaveLocal or SmSaveBoth),
    // letting it interact with the user.
    void SaveYourself(int saveType, bool shutdown);
    // Tells every registered client to end.
    void Die();

    // Waits until the record satisfies done; false when it does not in time.
    bool WaitFor(const std::function<bool(const Record&)>& done, int timeoutMs);
    Record Now();

    struct Ice;  // the libICE side, private to the implementation

  private:
    void Run();

    QString address_;
    std::unique_ptr<Ice> ice_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    Record record_;
    std::optional<std::pair<int, bool>> saveRequest_;
    bool dieRequest_ = false;
    bool stop_ = false;
    int wake_[2] = {-1, -1};
};

}  // namespace lt::test
