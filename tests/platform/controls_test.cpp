/*
 * Checks the helpers that turn plain numbers into Qt widget state and back: colours, check boxes,
 * window states, text and visibility. Most checks set a value through a helper and read it back
 * through its partner, in an order that also covers leaving each state. An event filter counts
 * what a label receives, which shows that repeated settings cost nothing and that a minimised
 * window is not painted.
 */
#include "platform/controls.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QWidget>
#include <string>
#include <vector>

namespace {

TEST(Controls, ColourReferencesAreBlueGreenRed) {
    // Red is the lowest byte, then green, then blue: 33023 is 255 + 128 * 256, so red 255 and
    // green 128, while 4194432 is 128 + 64 * 65536, so red 128 and blue 64. Both directions are
    // checked.
    const struct {
        std::uint32_t ref;
        int r, g, b;
    } cases[] = {{0, 0, 0, 0},          {255, 255, 0, 0},          {65280, 0, 255, 0},
                 {16711680, 0, 0, 255}, {12632256, 192, 192, 192}, {33023, 255, 128, 0},
                 {4194432, 128, 0, 64}, {16777215, 255, 255, 255}};
    for (const auto& c : cases) {
        EXPECT_EQ(lt::ToQColor(c.ref), QColor(c.r, c.g, c.b)) << c.ref;
        EXPECT_EQ(lt::ToColorRef(QColor(c.r, c.g, c.b)), c.ref);
    }
}

TEST(Controls, CheckBoxValuesAreZeroOneTwo) {
    QCheckBox box;
    for (int v : {1, 2, 0, 1}) {
        lt::SetCheckValue(&box, v);
        EXPECT_EQ(lt::CheckValue(&box), v);
    }
    box.setCheckState(Qt::PartiallyChecked);
    EXPECT_EQ(lt::CheckValue(&box), 2);  // greyed, although Qt numbers it 1
}

// A user's click on a box, by mouse or by the space bar.
struct ClickCase {
    const char* name;
    void (*click)(QCheckBox& box);
};

const ClickCase kClicks[] = {
    {"Mouse", [](QCheckBox& box) { box.click(); }},
    {"SpaceBar",
     [](QCheckBox& box) {
         // Qt clicks a button when the space bar is released, so both events are needed. sendEvent
         // delivers at once and takes no ownership, which lets them live on the stack.
         QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
         QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ");
         QCoreApplication::sendEvent(&box, &press);
         QCoreApplication::sendEvent(&box, &release);
     }},
};

// Only the program may grey a box. Qt's own three-state cycle would go from greyed to ticked,
// clear and then greyed again on the third click; here the third click has to tick.
TEST(Controls, AClickNeverGreysABox) {
    struct Case {
        const char* name;
        std::vector<int> set;     // values the program gives the box, in turn
        std::vector<int> clicks;  // the value after each click
    };
    const Case cases[] = {
        {"LoadedGreyed", {2}, {1, 0, 1, 0}},
        {"GreyedThenTicked", {2, 1}, {0, 1, 0}},
        {"GreyedThenClear", {2, 0}, {1, 0, 1}},
    };
    for (const ClickCase& how : kClicks) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(how.name) + ' ' + c.name);
            QCheckBox box;
            for (int v : c.set) lt::SetCheckValue(&box, v);
            std::vector<int> after;
            for (std::size_t i = 0; i < c.clicks.size(); ++i) {
                how.click(box);
                after.push_back(lt::CheckValue(&box));
            }
            EXPECT_EQ(after, c.clicks);
        }
    }
    // Greyed by the program a second time: the next click ticks it again.
    QCheckBox box;
    lt::SetCheckValue(&box, 2);
    box.click();
    // Greying again after a click must work as it did the first time, so the earlier click may not
    // have switched the third state off for good.
    lt::SetCheckValue(&box, 2);
    EXPECT_EQ(lt::CheckValue(&box), 2);
    std::vector<int> after;
    for (int i = 0; i < 3; ++i) {
        box.click();
        after.push_back(lt::CheckValue(&box));
    }
    EXPECT_EQ(after, (std::vector<int>{1, 0, 1}));
}

TEST(Controls, WindowStateNumbers) {
    QWidget w;
    for (int s : {1, 0, 2, 1}) {
        lt::SetWindowState(&w, s);
        EXPECT_EQ(lt::WindowState(&w), s);
    }
}

// Counts the events a label gets, to see that setting what it already shows does nothing.
class EventCounter : public QObject {
  public:
    int palette = 0, update = 0;
    // Returning false lets each event go on to the widget, so counting does not change what is
    // counted.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::PaletteChange) ++palette;
        if (e->type() == QEvent::UpdateRequest || e->type() == QEvent::Paint) ++update;
        return false;
    }
};

TEST(Controls, SettingTheSameValueAgainChangesNothing) {
    QWidget window;
    auto* label = new QLabel("0", &window);
    window.show();
    EventCounter counter;
    lt::SetTextColour(label, 255);
    lt::SetBackColour(&window, 12632256);
    // Installed after the first settings, so the palette changes they cause are not counted.
    label->installEventFilter(&counter);
    const int before = counter.palette;
    for (int i = 0; i < 5; ++i) {
        lt::SetTextColour(label, 255);
        lt::SetText(label, "0");
        lt::SetVisible(label, true);
        lt::SetBackColour(&window, 12632256);
    }
    EXPECT_EQ(counter.palette, before);
    EXPECT_EQ(lt::TextColour(label), 255u);
    EXPECT_EQ(lt::BackColour(&window), 12632256u);
    // A real change must raise the count, which proves that the filter would have seen a needless
    // one in the loop.
    lt::SetTextColour(label, 0);
    EXPECT_GT(counter.palette, before);
    EXPECT_EQ(lt::TextColour(label), 0u);
}

TEST(Controls, AMinimisedWindowIsPaintedOnlyOnceItComesBack) {
    QWidget window;
    auto* label = new QLabel("0", &window);
    lt::PaintOnlyWhileNotMinimised(&window);
    window.show();
    // Lets the first painting finish before the counter is installed, or it could be counted as
    // painting while minimised.
    QCoreApplication::processEvents();
    EventCounter counter;
    label->installEventFilter(&counter);
    window.installEventFilter(&counter);

    lt::SetWindowState(&window, 1);
    for (const char* text : {"1", "2", "3"}) {
        lt::SetText(label, text);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(counter.update, 0) << "painted while minimised";

    lt::SetWindowState(&window, 0);
    QCoreApplication::processEvents();
    EXPECT_GT(counter.update, 0) << "not painted again when restored";
    EXPECT_EQ(label->text(), "3");
}

}  // namespace
