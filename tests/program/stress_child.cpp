// The program's own windows and store, run as one process that closes sessions and
// saves the call charges as fast as it can, so that a test can kill it at random
// moments. Before each session add it appends "pending <pence>" to the journal
// file given as its argument, and "done" after it; both are flushed to disk first. It
// holds the instance lock, as the program does, so each session add writes its call's row.
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <random>
#include <string>

#include "dialogs/form2.h"
#include "meter/main_window.h"
#include "platform/instance_lock.h"
#include "platform/instances.h"
#include "settings/number_text.h"

namespace {

class Journal {
  public:
    explicit Journal(const char* path) : fd_(open(path, O_WRONLY | O_CREAT | O_APPEND, 0600)) {}
    ~Journal() {
        if (fd_ >= 0) close(fd_);
    }
    void line(const std::string& text) {
        const std::string l = text + "\n";
        if (write(fd_, l.data(), l.size()) != static_cast<ssize_t>(l.size())) _exit(3);
        fdatasync(fd_);
    }

  private:
    int fd_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    Journal journal(argv[1]);
    // As the program holds it: only the lock holder keeps the call history.
    lt::InstanceLock lock;
    lt::Instances owner;
    owner.seams.msgBox = [](const QString&) {};
    bool online = false;
    Form1& main = owner.Get<Form1>();
    main.connectionCheck = [&] { return online; };

    std::mt19937 random(static_cast<unsigned>(getpid()));
    const char* const presets[][3] = {
        {"1", "4", "1.5"}, {"1", "3", "1"}, {"1", "1", "1"}, {"0", "4", "0"}, {"0", "0", "0"}};
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (random() % 2) {
            // A session of a few clock ticks, closed by the watcher.
            online = true;
            main.Timer2_Timer();
            const int ticks = 1 + static_cast<int>(random() % 90);
            for (int i = 0; i < ticks; ++i) main.Timer1_Timer();
            online = false;
            const double pence = lt::Int(lt::Parse(main.Label15->text()).value_or(0));
            journal.line("pending " + std::to_string(static_cast<long long>(pence)));
            main.Timer2_Timer();
            journal.line("done");
        } else {
            Form2& charges = owner.Open<Form2>();
            const auto& p = presets[random() % 5];
            charges.Text1->setText(p[0]);
            charges.Text2->setText(p[1]);
            charges.Text3->setText(p[2]);
            charges.Command1_Click();
        }
    });
    driver.start(5);
    return app.exec();
}
