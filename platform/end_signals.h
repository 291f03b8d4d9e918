#pragma once
// The signals that ask the program to end (SIGTERM, SIGHUP, SIGINT), handed to the event
// loop instead of ending the process wherever it stands.
#include <QObject>
#include <array>
#include <csignal>
#include <memory>

class QSocketNotifier;

namespace lt {

class EndSignals : public QObject {
    Q_OBJECT

  public:
    // Catches the end signals from now on (one object at a time; needs the application
    // object). A signal the program was started with ignored (nohup) stays ignored.
    EndSignals();
    // Puts back the actions found.
    ~EndSignals() override;
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

  signals:
    // The first end signal; any later one is logged and dropped, the end being under way.
    void received(int signal);

  private:
    void Drain();

    // The handler writes the signal's number to one end; the event loop reads the other.
    std::array<int, 2> pipe_{-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
    struct Previous {
        int signal;
        struct sigaction action;
    };
    std::array<Previous, 3> previous_{};
    bool ended_ = false;
};

}  // namespace lt
