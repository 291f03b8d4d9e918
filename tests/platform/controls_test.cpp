#include "platform/controls.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QWidget>

namespace {

TEST(Controls, ColourReferencesAreBlueGreenRed) {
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
    lt::SetTextColour(label, 0);
    EXPECT_GT(counter.palette, before);
    EXPECT_EQ(lt::TextColour(label), 0u);
}

}  // namespace
