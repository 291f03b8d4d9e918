/*
 * Paints a check box in two pieces, the style's indicator and a word-wrapped caption to its right,
 * and asks for more height as the width shrinks. TextRect gives measuring and painting the same
 * caption column, and both use the same text flags, so the lines heightForWidth allows for are the
 * lines paintEvent draws. Layouts ask for that height because the constructor sets it in the size
 * policy.
 */
#include "dialogs/wrap_check_box.h"

#include <QStyleOptionButton>
#include <QStylePainter>
#include <algorithm>

namespace lt {
namespace {
constexpr int kTextFlags =
    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;
}

WrapCheckBox::WrapCheckBox(QWidget* parent) : QCheckBox(parent) {
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QRect WrapCheckBox::TextRect(const QRect& bounds) const {
    const int indent = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this) +
                       style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, this);
    return bounds.adjusted(indent, 0, 0, 0);
}

int WrapCheckBox::heightForWidth(int width) const {
    const QRect text = TextRect(QRect(0, 0, width, 0));
    // A width no larger than the indent would leave no column at all, hence the floor of 1. The
    // tall rectangle leaves the wrapping to the width alone.
    const QRect needed = fontMetrics().boundingRect(QRect(0, 0, std::max(1, text.width()), 100000),
                                                    kTextFlags, this->text());
    const int indicator = style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this);
    return std::max(indicator, needed.height());
}

QSize WrapCheckBox::sizeHint() const {
    const QSize line = QCheckBox::sizeHint();
    // Capped at the present width, so a long caption asks for more lines and not for a wider
    // window.
    const int width = std::max(1, this->width());
    return QSize(std::min(line.width(), width), heightForWidth(width));
}

QSize WrapCheckBox::minimumSizeHint() const {
    return QSize(style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this),
                 style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this));
}

void WrapCheckBox::paintEvent(QPaintEvent* /*event*/) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = option.text;
    option.text.clear();
    // The indicator's place is worked out from the full rectangle still in option, and only then
    // replaces it.
    option.rect = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
    painter.drawPrimitive(QStyle::PE_IndicatorCheckBox, option);

    const QRect text = TextRect(rect());
    painter.drawItemText(text, kTextFlags, palette(), isEnabled(), caption, QPalette::WindowText);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect =
            fontMetrics().boundingRect(text, kTextFlags, caption).adjusted(-1, 0, 1, 0) & rect();
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

bool WrapCheckBox::hitButton(const QPoint& pos) const {
    return rect().contains(pos);
}

}  // namespace lt
