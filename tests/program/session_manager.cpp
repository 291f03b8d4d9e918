// The test session manager on libSM and libICE, run in a thread of its own.
#include "tests/program/session_manager.h"

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace lt::test {

// The ICE side, touched only on the manager's thread (and in Start before it runs).
struct SessionManager::Ice {
    int listenCount = 0;
    IceListenObj* listen = nullptr;
    // Accepted connections, whether or not a client has registered on them yet.
    std::vector<IceConn> connections;
    std::vector<SmsConn> clients;  // registered
    // Applies a change to the record under the manager's lock and wakes WaitFor; set in Start.
    std::function<void(const std::function<void(Record&)>&)> note;

    // Cleans up the session side first, while the ICE connection it rests on still exists.
    // Negotiation is switched off so that closing does not depend on an answer from a peer that
    // may be gone. A connection that never registered still counts as closed.
    void Forget(IceConn conn) {
        std::erase_if(clients, [conn](SmsConn c) {
            if (SmsGetIceConnection(c) != conn) return false;
            SmsCleanUp(c);
            return true;
        });
        std::erase(connections, conn);
        IceSetShutdownNegotiation(conn, False);
        IceCloseConnection(conn);
        note([](Record& r) { ++r.closed; });
    }
};

namespace {

using Ice = SessionManager::Ice;
using Record = SessionManager::Record;

// libICE's own handlers end the process on an error; a client that vanishes is no error here.
void QuietIoError(IceConn) {}
void QuietError(IceConn, Bool, int, unsigned long, int, int, IcePointer) {}
void QuietSmsError(SmsConn, Bool, int, unsigned long, int, int, SmPointer) {}
// Answers the host check with yes, so a client needs no ICE authority entry.
Bool AnyHost(char*) {
    return True;
}

// The pointer given to SmsInitialize comes back through NewClient as the data of each callback.
Ice& Of(SmPointer data) {
    return *static_cast<Ice*>(data);
}

// Replies with a fresh id even to a client that offers a previous one, which is null for a new
// client and harmless to free. Only from here on do save and die requests reach the client.
Status RegisterClient(SmsConn conn, SmPointer data, char* previousId) {
    std::free(previousId);
    char* id = SmsGenerateClientID(conn);
    const Status ok = SmsRegisterClientReply(conn, id);
    std::free(id);
    Of(data).clients.push_back(conn);
    Of(data).note([](Record& r) { ++r.registered; });
    return ok;
}

// Grants the interaction at once. It is counted first, so a waiting test may see the count before
// the client has its answer.
void InteractRequest(SmsConn conn, SmPointer data, int) {
    Of(data).note([](Record& r) { ++r.interactRequests; });
    SmsInteract(conn);
}

void InteractDone(SmsConn, SmPointer data, Bool cancel) {
    if (cancel) Of(data).note([](Record& r) { ++r.cancels; });
}

void SaveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}

void Phase2Request(SmsConn conn, SmPointer) {
    SmsSaveYourselfPhase2(conn);
}

void SaveYourselfDone(SmsConn, SmPointer data, Bool success) {
    // Both fields change under one lock, so a waiter that sees the new count also sees the result
    // that belongs to it.
    Of(data).note([success](Record& r) {
        ++r.saveDone;
        r.lastSaveOk = success;
    });
}

// Called from within IceProcessMessages. Forget takes the connection off the list, which is how
// Run knows not to forget it a second time.
void CloseConnection(SmsConn conn, SmPointer data, int count, char** reasons) {
    SmFreeReasons(count, reasons);
    Of(data).Forget(SmsGetIceConnection(conn));
}

// The callback owns the array and each property in it, so both are freed here, whatever the
// property was. The restart hint is a single byte: a value byte of 3, SmRestartNever, is recorded
// as 3.
void SetProperties(SmsConn, SmPointer data, int count, SmProp** props) {
    for (int i = 0; i < count; ++i) {
        const SmProp& p = *props[i];
        if (std::strcmp(p.name, SmRestartStyleHint) == 0 && p.num_vals == 1 &&
            p.vals[0].length >= 1) {
            const int hint = *static_cast<const unsigned char*>(p.vals[0].value);
            Of(data).note([hint](Record& r) { r.restartHint = hint; });
        }
        SmFreeProperty(props[i]);
    }
    std::free(props);
}

void DeleteProperties(SmsConn, SmPointer, int count, char** names) {
    for (int i = 0; i < count; ++i) std::free(names[i]);
    std::free(names);
}

// No properties are kept, so the reply is an empty list.
void GetProperties(SmsConn conn, SmPointer) {
    SmsReturnProperties(conn, 0, nullptr);
}

// Called when a client sets up the session protocol, before it registers. The mask must name each
// callback filled in below, so adding a callback means adding its bit too.
Status NewClient(SmsConn, SmPointer data, unsigned long* mask, SmsCallbacks* cb, char**) {
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask |
            SmsSaveYourselfDoneProcMask | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask |
            SmsDeletePropertiesProcMask | SmsGetPropertiesProcMask;
    cb->register_client = {&RegisterClient, data};
    cb->interact_request = {&InteractRequest, data};
    cb->interact_done = {&InteractDone, data};
    cb->save_yourself_request = {&SaveYourselfRequest, data};
    cb->save_yourself_phase2_request = {&Phase2Request, data};
    cb->save_yourself_done = {&SaveYourselfDone, data};
    cb->close_connection = {&CloseConnection, data};
    cb->set_properties = {&SetProperties, data};
    cb->delete_properties = {&DeleteProperties, data};
    cb->get_properties = {&GetProperties, data};
    return 1;
}

}  // namespace

SessionManager::SessionManager() = default;

// The error handlers are process-wide, and go in before any connection exists. The thread starts
// last, so Run finds the listeners and the pipe ready. After a failure the destructor still
// releases whatever was set up.
bool SessionManager::Start(std::string* whyNot) {
    IceSetIOErrorHandler(&QuietIoError);
    IceSetErrorHandler(&QuietError);
    SmsSetErrorHandler(&QuietSmsError);
    ice_ = std::make_unique<Ice>();
    // The lock is released before the notify, so a woken waiter need not block on it. The lambda
    // holds this, so the manager must stay at its address.
    ice_->note = [this](const std::function<void(Record&)>& change) {
        {
            const std::lock_guard lock(mutex_);
            change(record_);
        }
        changed_.notify_all();
    };
    char error[256] = "";
    if (!SmsInitialize("linetick-test", "1.0", &NewClient, ice_.get(), &AnyHost, sizeof error,
                       error)) {
        *whyNot = std::string("no XSMP server: ") + error;
        return false;
    }
    if (!IceListenForConnections(&ice_->listenCount, &ice_->listen, sizeof error, error)) {
        *whyNot = std::string("cannot listen for ICE connections: ") + error;
        return false;
    }
    for (int i = 0; i < ice_->listenCount; ++i) IceSetHostBasedAuthProc(ice_->listen[i], &AnyHost);
    char* ids = IceComposeNetworkIdList(ice_->listenCount, ice_->listen);
    address_ = QString::fromLocal8Bit(ids);
    std::free(ids);
    // Non-blocking lets Run drain the pipe until it is empty and keeps a writer from hanging on a
    // full one; close-on-exec keeps it out of programs the test starts.
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        *whyNot = "no pipe to wake the session manager";
        return false;
    }
    thread_ = std::thread([this] { Run(); });
    return true;
}

SessionManager::~SessionManager() {
    // The thread is joined first, because the ICE state has no lock of its own; only then may this
    // thread call Forget. The mutex must be free by then, since Forget locks it through note.
    if (thread_.joinable()) {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        [[maybe_unused]] const ssize_t n = ::write(wake_[1], "x", 1);
        thread_.join();
    }
    if (ice_) {
        while (!ice_->connections.empty()) ice_->Forget(ice_->connections.front());
        if (ice_->listen) IceFreeListenObjs(ice_->listenCount, ice_->listen);
    }
    for (const int fd : wake_)
        if (fd >= 0) ::close(fd);
}

// Only leaves a request for the manager's thread, which alone talks to libSM. A second request
// made before the first is picked up replaces it.
void SessionManager::SaveYourself(int saveType, bool shutdown) {
    {
        const std::lock_guard lock(mutex_);
        saveRequest_ = {saveType, shutdown};
    }
    // The result can be ignored: the poll in Run times out after a second, so the request is
    // picked up even without this wake.
    [[maybe_unused]] const ssize_t n = ::write(wake_[1], "s", 1);
}

void SessionManager::Die() {
    {
        const std::lock_guard lock(mutex_);
        dieRequest_ = true;
    }
    [[maybe_unused]] const ssize_t n = ::write(wake_[1], "d", 1);
}

// The predicate runs with the mutex held, so it must not call Now or any other method that locks
// it. It is checked before waiting, so a change already recorded is not missed.
bool SessionManager::WaitFor(const std::function<bool(const Record&)>& done, int timeoutMs) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return done(record_); });
}

SessionManager::Record SessionManager::Now() {
    const std::lock_guard lock(mutex_);
    return record_;
}

void SessionManager::Run() {
    for (;;) {
        // The order matters below: the pipe is entry 0, then the listeners, then the connections.
        // With one listener, the first connection is entry 2.
        std::vector<pollfd> fds{{wake_[0], POLLIN, 0}};
        for (int i = 0; i < ice_->listenCount; ++i)
            fds.push_back({IceGetListenConnectionNumber(ice_->listen[i]), POLLIN, 0});
        // A copy, because accepting and forgetting change the real list during the round while the
        // indexes into fds must keep matching.
        const std::vector<IceConn> connections = ice_->connections;
        for (IceConn c : connections) fds.push_back({IceConnectionNumber(c), POLLIN, 0});
        ::poll(fds.data(), fds.size(), 1000);

        std::optional<std::pair<int, bool>> save;
        bool die = false;
        {
            // Requests are taken under the lock but carried out after it is released, since
            // callbacks run further down lock the same mutex through note.
            const std::lock_guard lock(mutex_);
            if (stop_) return;
            save.swap(saveRequest_);
            std::swap(die, dieRequest_);
        }
        char drain[16];
        while (::read(wake_[0], drain, sizeof drain) > 0) {
        }
        for (int i = 0; i < ice_->listenCount; ++i) {
            if (!(fds[1 + i].revents & POLLIN)) continue;
            IceAcceptStatus status;
            // The handshake is not finished here; later rounds carry it on through
            // IceProcessMessages, once the connection is in the poll list.
            if (IceConn conn = IceAcceptConnection(ice_->listen[i], &status))
                ice_->connections.push_back(conn);
        }
        for (std::size_t i = 0; i < connections.size(); ++i) {
            // Hang-ups and errors count too, so that a vanished client is processed and then
            // forgotten.
            if (!(fds[1 + ice_->listenCount + i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            // A connection closed by its client's own close message is gone already.
            if (std::find(ice_->connections.begin(), ice_->connections.end(), connections[i]) ==
                ice_->connections.end())
                continue;
            if (IceProcessMessages(connections[i], nullptr, nullptr) == IceProcessMessagesSuccess)
                continue;
            // Gone without a word (ended at once), unless its close message was handled.
            if (std::find(ice_->connections.begin(), ice_->connections.end(), connections[i]) !=
                ice_->connections.end())
                ice_->Forget(connections[i]);
        }
        // Sent after the messages, so a client that registered in this same round is included.
        if (save) {
            for (SmsConn c : ice_->clients)
                SmsSaveYourself(c, save->first, save->second ? True : False, SmInteractStyleAny,
                                False);
        }
        // When both requests are waiting, the save goes out before the die. Clients stay listed
        // until their connection closes.
        if (die) {
            for (SmsConn c : ice_->clients) SmsDie(c);
        }
    }
}

}  // namespace lt::test
