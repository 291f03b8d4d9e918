#pragma once
// A label or picture that takes clicks, as the original's labels and images did.
#include <QLabel>

namespace lt {

class ClickableLabel : public QLabel {
    Q_OBJECT
  public:
    using QLabel::QLabel;

  signals:
    void clicked();

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace lt
