/*
 * Reads and changes Qt widgets through plain numbers: packed colours, check values and window
 * states. Colour setters edit a copy of the widget's palette and set it back whole. Greying a
 * check box, pressing on Enter and holding back painting go on working after the call that sets
 * them up, through a connection on the box or an event filter that is a child of the window. They
 * therefore end with their widget, and no state is kept outside the widgets and those filters.
 */
#include "platform/controls.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include "platform/x11_flush.h"

namespace lt {

// For example 0x000080FF gives red 255, green 128, blue 0. Bits above the low 24 are ignored.
QColor ToQColor(std::uint32_t ref) {
    return QColor(static_cast<int>(ref & 0xFF), static_cast<int>((ref >> 8) & 0xFF),
                  static_cast<int>((ref >> 16) & 0xFF));
}

// Alpha is left out and the top byte is 0, so a reference compared with this result has to have a
// zero top byte as well.
std::uint32_t ToColorRef(const QColor& c) {
    const QColor rgb = c.toRgb();
    return static_cast<std::uint32_t>(rgb.red()) | (static_cast<std::uint32_t>(rgb.green()) << 8) |
           (static_cast<std::uint32_t>(rgb.blue()) << 16);
}

std::uint32_t TextColour(const QWidget* w) {
    return ToColorRef(w->palette().color(QPalette::WindowText));
}

// A matching colour counts only if the widget has a palette of its own. An inherited one could
// change with the parent, so the first call sets it even when the colours agree. WindowText stands
// for all three roles in the test.
void SetTextColour(QWidget* w, std::uint32_t ref) {
    // Runs for every label on every colour refresh: compare the packed colours, no conversions.
    if (w->testAttribute(Qt::WA_SetPalette) &&
        w->palette().color(QPalette::WindowText).rgb() == ToQColor(ref).rgb())
        return;
    QPalette p = w->palette();
    const QColor c = ToQColor(ref);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(role, c);
    w->setPalette(p);
}

std::uint32_t BackColour(const QWidget* w) {
    return ToColorRef(w->palette().color(QPalette::Window));
}

void SetBackColour(QWidget* w, std::uint32_t ref) {
    // The colour alone is not enough: without autoFillBackground a child widget does not fill
    // itself with it, so both have to hold before the work is skipped.
    if (w->autoFillBackground() && BackColour(w) == ref) return;
    QPalette p = w->palette();
    p.setColor(QPalette::Window, ToQColor(ref));
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

void SetText(QLabel* w, const QString& text) {
    if (w->text() != text) w->setText(text);
}

void SetText(QAbstractButton* w, const QString& text) {
    if (w->text() != text) w->setText(text);
}

void SetText(QLineEdit* w, const QString& text) {
    // Setting the text of a line edit moves the cursor to the end and drops the selection and undo
    // history, so an equal text must not be set again.
    if (w->text() != text) w->setText(text);
}

void SetCaption(QWidget* window, const QString& caption) {
    if (window->windowTitle() == caption) return;
    window->setWindowTitle(caption);
    // Both halves of the new title at once, so the window manager answers once.
    if (window->windowHandle()) FlushXlibRequests();
}

void SetVisible(QWidget* w, bool visible) {
    // isHidden is the widget's own flag. isVisible would also be false for a shown control whose
    // window is not on screen, and would make each call set it again.
    if (w->isHidden() == visible) w->setVisible(visible);
}

void SetEnabled(QWidget* w, bool enabled) {
    if (w->isEnabled() != enabled) w->setEnabled(enabled);
}

int CheckValue(const QCheckBox* box) {
    switch (box->checkState()) {
        case Qt::Checked:
            return 1;
        case Qt::PartiallyChecked:
            return 2;
        default:
            return 0;
    }
}

namespace {

// Greyed is a state the program shows, never one a click gives: from greyed the next
// click ticks the box, and from then on clicks only tick and clear it.
void GreyUntilClicked(QCheckBox* box) {
    static constexpr char kWatched[] = "lt_greyUntilClicked";
    // Comes before the test below because a click turns it off again, while the property stays for
    // the life of the box and keeps a second handler from being connected.
    box->setTristate(true);
    if (box->property(kWatched).toBool()) return;
    box->setProperty(kWatched, true);
    // The signal arrives after the click has moved the box from greyed to ticked, and
    // setCheckState does not send it, so only a click ends the third state.
    QObject::connect(box, &QAbstractButton::clicked, box, [box] { box->setTristate(false); });
}

}  // namespace

void SetCheckValue(QCheckBox* box, int value) {
    const Qt::CheckState state = value == 1   ? Qt::Checked
                                 : value == 2 ? Qt::PartiallyChecked
                                              : Qt::Unchecked;
    // If the third state stayed on after going from 2 to 0, the next click would grey the box
    // instead of ticking it.
    if (state == Qt::PartiallyChecked)
        GreyUntilClicked(box);
    else if (box->isTristate())
        box->setTristate(false);
    if (box->checkState() != state) box->setCheckState(state);
}

namespace {

class EnterPresses : public QObject {
  public:
    EnterPresses(QWidget* window, QAbstractButton* button) : QObject(window), button_(button) {}

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
        if (button_ && button_->isVisible() && button_->isEnabled()) button_->click();
        // Enter is swallowed even when the button is hidden, disabled or gone, so the window's own
        // handling of the key does not run.
        return true;
    }

  private:
    // Becomes null if the button is deleted before the window, which the filter tests before using
    // it.
    QPointer<QAbstractButton> button_;
};

}  // namespace

// Qt asks the filter installed last first, so a second call for the same window puts its button in
// place of the earlier one.
void PressOnEnter(QWidget* window, QAbstractButton* button) {
    window->installEventFilter(new EnterPresses(window, button));
}

namespace {

class MinimisedPaints : public QObject {
  public:
    // Follows at once, since the window may already be minimised and no state change would then
    // arrive.
    explicit MinimisedPaints(QWidget* window) : QObject(window), window_(window) { Follow(); }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::WindowStateChange) Follow();
        return false;
    }

  private:
    void Follow() {
        const bool shown = !(window_->windowState() & Qt::WindowMinimized);
        // This filter decides the window's updates flag: updates turned off elsewhere come on
        // again at the next state change that leaves the window not minimised.
        if (window_->updatesEnabled() != shown) window_->setUpdatesEnabled(shown);
    }

    QWidget* window_;
};

}  // namespace

void PaintOnlyWhileNotMinimised(QWidget* window) {
    window->installEventFilter(new MinimisedPaints(window));
}

int WindowState(const QWidget* window) {
    const Qt::WindowStates s = window->windowState();
    // Tested first because a window can carry both flags: a maximised one that was then minimised
    // reads as 1.
    if (s & Qt::WindowMinimized) return 1;
    if (s & Qt::WindowMaximized) return 2;
    return 0;
}

void SetWindowState(QWidget* window, int state) {
    if (WindowState(window) == state) return;
    // Both flags go before one is set, so 0 makes a window that is minimised and maximised normal.
    // Other flags, such as full screen, are kept.
    Qt::WindowStates s = window->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    if (state == 1) s |= Qt::WindowMinimized;
    if (state == 2) s |= Qt::WindowMaximized;
    window->setWindowState(s);
}

void ShowInFront(QWidget* window) {
    // Window managers may draw a minimise button whatever the hints say, and a tool
    // window has no taskbar entry to come back from.
    if (window->windowState() & Qt::WindowMinimized)
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    // Showing a window does not clear its minimised flag, so that has to be gone by now. Raising
    // and activating come after, once the window is shown.
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace lt
