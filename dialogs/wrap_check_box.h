#pragma once
// A check box whose caption wraps onto further lines within its width, as a
// two-line-high check box of the original does.
#include <QCheckBox>

namespace lt {

class WrapCheckBox : public QCheckBox {
    Q_OBJECT

  public:
    explicit WrapCheckBox(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    // The whole control, caption lines included, takes the click.
    bool hitButton(const QPoint& pos) const override;

  private:
    QRect TextRect(const QRect& bounds) const;
};

}  // namespace lt
