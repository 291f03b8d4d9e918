// A label or picture that takes clicks, from the mouse, the keyboard or a screen reader.
#include "platform/clickable_label.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QTextDocumentFragment>

namespace lt {

namespace {

constexpr int kFocusLine = 2;  // pixels

class ClickableLabelAccessible : public QAccessibleWidget {
  public:
    explicit ClickableLabelAccessible(ClickableLabel* label) : QAccessibleWidget(label) {}

    // A label shown in the link colour opens a link; any other acts as a button.
    QAccessible::Role role() const override {
        return widget()->foregroundRole() == QPalette::Link ? QAccessible::Link
                                                            : QAccessible::Button;
    }

    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name) return QAccessibleWidget::text(t);
        // The pictures carry their words in the accessible name.
        const QString name = widget()->accessibleName();
        if (!name.isEmpty()) return name;
        const auto* label = static_cast<const QLabel*>(widget());
        return Qt::mightBeRichText(label->text())
                   ? QTextDocumentFragment::fromHtml(label->text()).toPlainText()
                   : label->text();
    }

    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        if (action != pressAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        // Later, from the event loop: what a press opens (a menu, a box) must not keep
        // the screen reader's call waiting.
        QMetaObject::invokeMethod(static_cast<ClickableLabel*>(widget()), &ClickableLabel::Press,
                                  Qt::QueuedConnection);
    }
};

QAccessibleInterface* Make(const QString& className, QObject* object) {
    if (className != QLatin1String(ClickableLabel::staticMetaObject.className())) return nullptr;
    auto* label = qobject_cast<ClickableLabel*>(object);
    return label ? new ClickableLabelAccessible(label) : nullptr;
}

// Tells Qt's accessibility how to present clickable labels, once.
void InstallAccess() {
    static const bool installed = [] {
        QAccessible::installFactory(&Make);
        return true;
    }();
    static_cast<void>(installed);
}

}  // namespace

ClickableLabel::ClickableLabel(QWidget* parent, Qt::WindowFlags f) : QLabel(parent, f) {
    InstallAccess();
}

ClickableLabel::ClickableLabel(const QString& text, QWidget* parent, Qt::WindowFlags f)
    : QLabel(text, parent, f) {
    InstallAccess();
}

void ClickableLabel::Press() {
    emit clicked();
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Press();
}

void ClickableLabel::keyPressEvent(QKeyEvent* event) {
    // Space and Enter press it, as they press a button; a held key presses it once.
    const int key = event->key();
    if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
        event->accept();
        if (!event->isAutoRepeat()) Press();
        return;
    }
    QLabel::keyPressEvent(event);
}

void ClickableLabel::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    // Drawn, as the style draws it on buttons, once the keyboard has moved the focus; as
    // an outline in the highlight colour, since the style's faint tint is lost on a picture.
    if (!hasFocus() || !window()->testAttribute(Qt::WA_KeyboardFocusChange)) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Highlight), kFocusLine));
    painter.setBrush(Qt::NoBrush);
    const qreal inset = kFocusLine / 2.0;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 3, 3);
}

}  // namespace lt
