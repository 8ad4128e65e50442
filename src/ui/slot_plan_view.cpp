/*
 * Shows a slot plan as a widget whose height follows from its width. Every new plan or width
 * passes through relayout(), which replaces the stored drawing; painting, tooltips and size hints
 * then only read that drawing.
 */
#include "ui/slot_plan_view.h"

#include <QHelpEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QToolTip>
#include <cmath>

#include "base/rounding.h"
#include "ui/slot_plan_painter.h"

namespace zr80::ui {
namespace {

constexpr int kPreferredWidth = 960;
constexpr int kMinimumWidth = 480;

// Rounds up so that a fractional last pixel row is not cut off: 240.2 becomes 241.
int ceilPx(double v) {
    return static_cast<int>(roundHalfEven(std::ceil(v)));
}

}  // namespace

SlotPlanView::SlotPlanView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("slotPlanView"));
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    relayout();
}

void SlotPlanView::setPlan(const SlotPlan& plan) {
    plan_ = plan;
    relayout();
}

void SlotPlanView::relayout() {
    // A widget without a width yet is laid out at the preferred one.
    const double w = width() > 0 ? width() : kPreferredWidth;
    const int oldHeight = ceilPx(drawing_.height);
    drawing_ = layoutSlotPlan(plan_, std::max<double>(w, kMinimumWidth));
    // The parent layout is told only when the whole-pixel height changes; 240.2 to 240.8 is 241
    // both times.
    if (ceilPx(drawing_.height) != oldHeight) updateGeometry();
    update();
}

QString SlotPlanView::toolTipAt(const QPoint& pos) const {
    // Asks at the pixel's centre: pixel (10, 20) looks up (10.5, 20.5).
    const std::string hover = drawing_.hoverAt(pos.x() + 0.5, pos.y() + 0.5);
    return QString::fromUtf8(hover.data(), static_cast<qsizetype>(hover.size()));
}

QSize SlotPlanView::sizeHint() const {
    return {kPreferredWidth, ceilPx(drawing_.height)};
}

QSize SlotPlanView::minimumSizeHint() const {
    return {kMinimumWidth, ceilPx(drawing_.height)};
}

bool SlotPlanView::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const QString text = toolTipAt(help->pos());
        if (text.isEmpty()) {
            QToolTip::hideText();
            e->ignore();
        } else {
            QToolTip::showText(help->globalPos(), text, this);
        }
        return true;
    }
    return QWidget::event(e);
}

void SlotPlanView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    paintSlotPlan(painter, drawing_);
}

void SlotPlanView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // A change of height alone needs no new layout, and skipping it keeps the resize that
    // updateGeometry() may cause from starting another round.
    if (e->size().width() != e->oldSize().width()) relayout();
}

}  // namespace zr80::ui
