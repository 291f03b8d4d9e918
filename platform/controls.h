#pragma once
// The original controls' semantics on Qt widgets. Every setter compares first, so a
// tick that changes nothing repaints nothing.
#include <QColor>
#include <QString>
#include <cstdint>

class QWidget;
class QLabel;
class QAbstractButton;
class QLineEdit;
class QCheckBox;

namespace lt {

// Colour references are 0x00BBGGRR (red in the lowest byte).
QColor ToQColor(std::uint32_t colorRef);
std::uint32_t ToColorRef(const QColor& c);

// Text colour (palette WindowText, and the button/edit text roles) of a control.
std::uint32_t TextColour(const QWidget* w);
void SetTextColour(QWidget* w, std::uint32_t colorRef);
// Background colour of a window (palette Window, filled).
std::uint32_t BackColour(const QWidget* w);
void SetBackColour(QWidget* w, std::uint32_t colorRef);

void SetText(QLabel* w, const QString& text);
void SetText(QAbstractButton* w, const QString& text);
void SetText(QLineEdit* w, const QString& text);
void SetCaption(QWidget* window, const QString& caption);
void SetVisible(QWidget* w, bool visible);
void SetEnabled(QWidget* w, bool enabled);

// Check boxes hold 0 (clear), 1 (ticked) or 2 (greyed).
int CheckValue(const QCheckBox* box);
void SetCheckValue(QCheckBox* box, int value);

// Enter anywhere in the window presses its default button (while it is visible and
// enabled), unless the focused control takes the key itself.
void PressOnEnter(QWidget* window, QAbstractButton* button);

// While the window is minimised nothing of it is seen: its controls' changes are not
// tracked for painting, and it is painted whole when it comes back.
void PaintOnlyWhileNotMinimised(QWidget* window);

// Window state 0 normal, 1 minimised, 2 maximised.
int WindowState(const QWidget* window);
void SetWindowState(QWidget* window, int state);

// Shows the window in front of the others and active: a minimised one comes back to
// the state it had before (a maximised one stays maximised).
void ShowInFront(QWidget* window);

}  // namespace lt
