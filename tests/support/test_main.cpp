// Test main: headless Qt, and a fresh per-user folder for every test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>

namespace {

class FreshConfigHome : public testing::EmptyTestEventListener {
    // Runs before the fixture is constructed, so a fixture's constructor already stores into the
    // new folder.
    void OnTestStart(const testing::TestInfo&) override {
        dir_ = std::make_unique<QTemporaryDir>();
        const QByteArray home = dir_->path().toUtf8();
        setenv("HOME", home.constData(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/config").constData(), 1);
    }
    // Deleting the object removes the folder and what the test left in it.
    void OnTestEnd(const testing::TestInfo&) override { dir_.reset(); }

    std::unique_ptr<QTemporaryDir> dir_;
};

}  // namespace

int main(int argc, char** argv) {
    // Set before QApplication, which picks its platform plugin when constructed; a value already
    // there wins.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    // The listener list takes ownership of the object.
    testing::UnitTest::GetInstance()->listeners().Append(new FreshConfigHome);
    return RUN_ALL_TESTS();
}
