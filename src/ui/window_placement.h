#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace zr80::ui {

// The top left of a window of `size` centred on `owner`, moved into
// `screen` (a window larger than the screen starts at its top left).
QPoint centredWithin(const QRect& owner, const QSize& size, const QRect& screen);

// Moves `window` (a top-level window) to the middle of `owner`'s window,
// inside the available area of the screen that shows the owner.
void placeCentredOn(QWidget& window, const QWidget& owner);

}  // namespace zr80::ui
