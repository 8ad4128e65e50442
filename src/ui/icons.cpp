/*
 * Paints icons from vector shapes at run time. A glyph function strokes and fills shapes in its
 * own design units and sets pen and brush itself; drawIcon supplies the scaled, antialiased
 * painter, runs the glyph once per size and gathers the pixmaps in one QIcon. The functions
 * outside the unnamed namespace choose the glyph and keep nothing, so each call paints anew.
 * QPixmap needs the GUI application object, so call them only after it is constructed.
 */
#include "ui/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace zr80::ui {

namespace {

using Glyph = std::function<void(QPainter&)>;

// Draws a glyph designed on a 16x16 grid at 16 and 32 pixels.
QIcon drawIcon(const Glyph& glyph, int designSize = 16) {
    QIcon icon;
    for (const int size : {designSize, 2 * designSize}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // The cast keeps the division out of integers. At size 32 with a 16 grid the factor is 2,
        // so a glyph's 14.5 lands on pixel 29.
        p.scale(size / static_cast<qreal>(designSize), size / static_cast<qreal>(designSize));
        glyph(p);
        // The painter must let go of the pixmap before the icon takes it.
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

void drawGroup(QPainter& p) {
    // A folder.
    p.setPen(QPen(QColor(0x9a, 0x73, 0x1b), 1));
    p.setBrush(QColor(0xf2, 0xc9, 0x4c));
    QPainterPath path;
    // Half coordinates keep the outline sharp: a pen 1 wide centred on 1.5 covers exactly 1 to 2,
    // one whole pixel at size 16.
    path.moveTo(1.5, 3.5);
    path.lineTo(6.5, 3.5);
    path.lineTo(8.0, 5.0);
    path.lineTo(14.5, 5.0);
    path.lineTo(14.5, 13.5);
    path.lineTo(1.5, 13.5);
    path.closeSubpath();
    p.drawPath(path);
}

void drawDevice(QPainter& p) {
    // A small radio box with its antenna.
    p.setPen(QPen(QColor(0x33, 0x33, 0x33), 1));
    p.setBrush(QColor(0xb8, 0xc4, 0xd0));
    p.drawRoundedRect(QRectF(2.5, 6.5, 11, 7), 1.5, 1.5);
    p.drawLine(QPointF(11.5, 6.5), QPointF(11.5, 1.5));
    p.setBrush(QColor(0x2e, 0xa0, 0x43));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(5.5, 10), 1.3, 1.3);
}

void drawModule(QPainter& p) {
    // A plug-in card with contacts.
    p.setPen(QPen(QColor(0x1f, 0x5f, 0x2a), 1));
    p.setBrush(QColor(0x6c, 0xbf, 0x7a));
    p.drawRect(QRectF(2.5, 2.5, 11, 9));
    p.setPen(QPen(QColor(0xc8, 0x9b, 0x2c), 1.2));
    for (int k = 0; k < 4; ++k) {
        // The contacts stand at 4.5, 6.8, 9.1 and 11.4, inside the card's edges at 2.5 and 13.5.
        const qreal x = 4.5 + 2.3 * k;
        p.drawLine(QPointF(x, 11.5), QPointF(x, 14.5));
    }
}

void drawUsbPlug(QPainter& p) {
    // A USB plug seen from the side, cable downwards, on a blue disc so that
    // the mark stands out at a glance.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1c, 0x6e, 0xd8));
    p.drawEllipse(QRectF(0, 0, 16, 16));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(5, 2.5, 6, 4.5));  // metal shell
    p.drawRect(QRectF(4, 7, 8, 4));      // body
    p.drawRect(QRectF(7, 11, 2, 3.5));   // cable
    // The disc's blue again, painted over the white shell so that the windows look like holes;
    // they must come after it.
    p.setBrush(QColor(0x1c, 0x6e, 0xd8));
    p.drawRect(QRectF(6.2, 3.6, 1.2, 1.2));  // contact windows
    p.drawRect(QRectF(8.6, 3.6, 1.2, 1.2));
}

void drawOpen(QPainter& p) {
    p.setPen(QPen(QColor(0x8a, 0x8a, 0x8a), 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
}

void drawWritten(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2e, 0x8b, 0x3e));
    p.drawEllipse(QRectF(1, 1, 14, 14));
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath tick;
    tick.moveTo(4.5, 8.3);
    tick.lineTo(7.0, 10.8);
    tick.lineTo(11.5, 5.5);
    p.drawPath(tick);
}

void drawOutdated(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xe0, 0x8e, 0x0b));
    p.drawEllipse(QRectF(1, 1, 14, 14));
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8, 4), QPointF(8, 9));
    // The round cap turns the point into a dot as wide as the pen, 2.2 units.
    p.drawPoint(QPointF(8, 12));
}

void drawIncomplete(QPainter& p) {
    // A red ring filled only half way: written in part.
    const QColor red(0xc0, 0x1c, 0x1c);
    const QRectF disc(1.8, 1.8, 12.4, 12.4);
    p.setPen(Qt::NoPen);
    p.setBrush(red);
    // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock: from 90
    // degrees over 180 fills the left half.
    p.drawPie(disc, 90 * 16, 180 * 16);
    p.setPen(QPen(red, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(disc);
}

void drawAppIcon(QPainter& p) {
    // Designed on a 64x64 grid.
    QLinearGradient bg(0, 0, 0, 64);
    // The gradient is laid out in design units too, so it stretches with the painter at both
    // sizes.
    bg.setColorAt(0, QColor(0x2b, 0x7b, 0xd6));
    bg.setColorAt(1, QColor(0x12, 0x3f, 0x7a));
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 10, 10);

    QPen pen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Mast and feet.
    p.drawLine(QPointF(32, 26), QPointF(32, 54));
    p.drawLine(QPointF(32, 40), QPointF(22, 54));
    p.drawLine(QPointF(32, 40), QPointF(42, 54));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(32, 22), 3.5, 3.5);
    p.setBrush(Qt::NoBrush);
    // Waves on both sides.
    for (const qreal r : {10.0, 18.0}) {
        // Both circles centre on the mast's ball at (32, 22); radius 10 gives a box from (22, 12)
        // to (42, 32). The arcs span 135 to 225 degrees on the left and -45 to 45 on the right.
        const QRectF box(32 - r, 22 - r, 2 * r, 2 * r);
        p.drawArc(box, 135 * 16, 90 * 16);
        p.drawArc(box, -45 * 16, 90 * 16);
    }
}

}  // namespace

std::vector<QIcon> makeTreeImages() {
    // The count must exceed every index assigned below, or the write runs past the end.
    std::vector<QIcon> images(kTreeImageCount);
    images[kImageGroup] = drawIcon(drawGroup);
    images[kImageDevice] = drawIcon(drawDevice);
    images[kImageModule] = drawIcon(drawModule);
    images[kImageUsbDevice] = drawIcon(drawUsbPlug);
    return images;
}

QIcon commissionStateIcon(zr80::CommissionState state) {
    switch (state) {
        case zr80::CommissionState::geschrieben:
            return drawIcon(drawWritten);
        case zr80::CommissionState::veraltet:
            return drawIcon(drawOutdated);
        case zr80::CommissionState::unvollstaendig:
            return drawIcon(drawIncomplete);
        case zr80::CommissionState::offen:
            // Leaves the switch for the hollow ring, which also serves a value outside the
            // enumerators.
            break;
    }
    return drawIcon(drawOpen);
}

QIcon makeAppIcon() {
    return drawIcon(drawAppIcon, 64);
}

}  // namespace zr80::ui
