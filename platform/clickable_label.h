#pragma once
// A label or picture that takes clicks, as the original's labels and images did; one
// given a focus policy also presses from the keyboard.
#include <QLabel>

namespace lt {

class ClickableLabel : public QLabel {
    Q_OBJECT
  public:
    explicit ClickableLabel(QWidget* parent = nullptr, Qt::WindowFlags f = {});
    explicit ClickableLabel(const QString& text, QWidget* parent = nullptr, Qt::WindowFlags f = {});

    // Does what a click does.
    void Press();

  signals:
    void clicked();

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace lt
