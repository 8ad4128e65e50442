#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <cstddef>
#include <vector>

class QWidget;

namespace zr80::ui {

// The top left of a window of `size` centred on `owner`, moved into
// `screen` (a window larger than the screen starts at its top left).
QPoint centredWithin(const QRect& owner, const QSize& size, const QRect& screen);

// Moves `window` (a top-level window) to the middle of `owner`'s window,
// inside the available area of the screen that shows the owner.
void placeCentredOn(QWidget& window, const QWidget& owner);

// A stored window rectangle (top left and size) brought inside the
// available area of the screen it lands on: of `areas`, the one it overlaps
// most, else the one at `primary`. One larger than that area is made to fit
// it, one that reaches outside is moved in; one that lies inside stays
// exactly as stored. Without areas the rectangle stays as it is.
QRect insideScreens(const QRect& stored, const std::vector<QRect>& areas, std::size_t primary);

// insideScreens() with the available areas of the screens there are now.
QRect insideAvailableScreens(const QRect& stored);

}  // namespace zr80::ui
