/*
 * Turns a finished slot plan drawing into QPainter calls. The entry point walks the items in list
 * order and sends each shape to its own paint function, which builds pen or font from the shape's
 * own values, so no item depends on what an earlier one left set.
 */
#include "ui/slot_plan_painter.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>
#include <QRectF>
#include <QString>
#include <type_traits>
#include <variant>

#include "base/rounding.h"

namespace zr80::ui {
namespace {

QColor toQColor(SlotPlanColor c) {
    return QColor(c.r, c.g, c.b, c.a);
}

QPen penFor(SlotPlanColor c, double width, bool dashed) {
    // Qt draws a pen of width 0 as a one-pixel line, so a zero width has to become "no pen"
    // explicitly; this also keeps the divisor below above zero.
    if (c.a == 0 || width <= 0) return QPen(Qt::NoPen);
    QPen pen(toQColor(c));
    pen.setWidthF(width);
    // Qt counts dash lengths in pen widths. Dividing keeps them at 4 on and 3 off in drawing
    // units: a width of 2 gives 2 and 1.5, which Qt multiplies back to 4 and 3.
    if (dashed) pen.setDashPattern({4 / width, 3 / width});
    return pen;
}

QFont fontFor(const SlotPlanText& t) {
    QFont font(QStringLiteral("sans-serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(static_cast<int>(roundHalfEven(t.size)));
    font.setBold(t.bold);
    return font;
}

void paintRect(QPainter& p, const SlotPlanRect& r) {
    const QRectF box(r.x, r.y, std::max(r.width, 0.0), std::max(r.height, 0.0));
    if (r.fill.a != 0) p.fillRect(box, toQColor(r.fill));
    // The pattern brush leaves the gaps between its lines unpainted, so the fill below stays
    // visible.
    if (r.hatched) p.fillRect(box, QBrush(toQColor(r.hatchColor), Qt::BDiagPattern));
    const QPen pen = penFor(r.stroke, r.strokeWidth, r.dashed);
    if (pen.style() != Qt::NoPen) {
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(box);
    }
}

void paintLine(QPainter& p, const SlotPlanLine& l) {
    const QPen pen = penFor(l.color, l.width, l.dashed);
    if (pen.style() == Qt::NoPen) return;
    p.setPen(pen);
    p.drawLine(QPointF(l.x1, l.y1), QPointF(l.x2, l.y2));
}

void paintText(QPainter& p, const SlotPlanText& t) {
    const QFont font = fontFor(t);
    // Measured for the painter's own device, so that widths match what is drawn there.
    const QFontMetricsF metrics(font, p.device());
    QString text = QString::fromUtf8(t.text.data(), static_cast<qsizetype>(t.text.size()));
    // Measured, a text too wide for its room ends in an ellipsis.
    if (t.maxWidth > 0) text = metrics.elidedText(text, Qt::ElideRight, t.maxWidth);
    // Taken after shortening, so the anchor refers to the visible text. With x = 100 and a width
    // of 40 the text starts at 80 for middle and at 60 for end.
    const double w = metrics.horizontalAdvance(text);
    double x = t.x;
    if (t.anchor == SlotPlanAnchor::middle) x -= w / 2;
    if (t.anchor == SlotPlanAnchor::end) x -= w;
    p.setFont(font);
    p.setPen(toQColor(t.color));
    p.drawText(QPointF(x, t.y), text);
}

}  // namespace

void paintSlotPlan(QPainter& painter, const SlotPlanDrawing& drawing) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // Later items cover earlier ones, so the list order is the stacking order.
    for (const SlotPlanItem& item : drawing.items) {
        std::visit(
            [&](const auto& shape) {
                using T = std::decay_t<decltype(shape)>;
                if constexpr (std::is_same_v<T, SlotPlanRect>)
                    paintRect(painter, shape);
                else if constexpr (std::is_same_v<T, SlotPlanLine>)
                    paintLine(painter, shape);
                else
                    paintText(painter, shape);
            },
            item.shape);
    }
    painter.restore();
}

}  // namespace zr80::ui
