/*
 * Fits window rectangles to screens with plain rectangle arithmetic, apart from the two functions
 * that ask Qt for the live screens. insideAvailableScreens() collects the available areas and
 * hands them to insideScreens(); placeCentredOn() picks one area and moves the window to the point
 * centredWithin() gives.
 */
#include "ui/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cstdint>

namespace zr80::ui {

QPoint centredWithin(const QRect& owner, const QSize& size, const QRect& screen) {
    QPoint at(owner.x() + (owner.width() - size.width()) / 2,
              owner.y() + (owner.height() - size.height()) / 2);
    // QRect::right() is left + width - 1, hence the + 1. The outer max lets the left edge win: on
    // a screen 0 to 1919, a window 2000 wide gets min(-40, -80) = -80, then 0.
    at.setX(std::max(screen.left(), std::min(at.x(), screen.right() + 1 - size.width())));
    at.setY(std::max(screen.top(), std::min(at.y(), screen.bottom() + 1 - size.height())));
    return at;
}

QRect insideScreens(const QRect& stored, const std::vector<QRect>& areas, std::size_t primary) {
    if (areas.empty()) return stored;
    // Sizes up to the file's five digits, so the product fits in 64 bits.
    const auto overlap = [&](const QRect& area) {
        const QRect common = area.intersected(stored);
        return common.isEmpty() ? std::int64_t{0}
                                : std::int64_t{common.width()} * std::int64_t{common.height()};
    };
    // The min keeps the index valid. This choice stands when nothing overlaps, since the loop
    // replaces it only for an overlap above 0; on equal overlaps the earlier area wins.
    std::size_t best = std::min(primary, areas.size() - 1);
    std::int64_t most = 0;
    for (std::size_t i = 0; i < areas.size(); ++i)
        if (const std::int64_t o = overlap(areas[i]); o > most) {
            most = o;
            best = i;
        }
    const QRect& area = areas[best];
    QRect r = stored;
    r.setWidth(std::min(r.width(), area.width()));
    r.setHeight(std::min(r.height(), area.height()));
    // The size must be cut first: std::clamp needs its lower bound not above its upper one.
    r.moveLeft(std::clamp(r.left(), area.left(), area.left() + area.width() - r.width()));
    r.moveTop(std::clamp(r.top(), area.top(), area.top() + area.height() - r.height()));
    return r;
}

QRect insideAvailableScreens(const QRect& stored) {
    std::vector<QRect> areas;
    std::size_t primary = 0;
    const QScreen* first = QGuiApplication::primaryScreen();
    for (const QScreen* s : QGuiApplication::screens()) {
        // Taken before the push_back, the size is the index this screen's area is about to get.
        if (s == first) primary = areas.size();
        areas.push_back(s->availableGeometry());
    }
    return insideScreens(stored, areas, primary);
}

void placeCentredOn(QWidget& window, const QWidget& owner) {
    const QWidget& top = *owner.window();
    const QRect ownerFrame = top.frameGeometry();
    const QScreen* screen = QGuiApplication::screenAt(ownerFrame.center());
    // screenAt() gives null when the frame's centre lies on no screen.
    if (!screen) screen = top.screen();
    const QRect area = screen ? screen->availableGeometry() : ownerFrame;
    // The frame the window manager adds is known once the window was shown;
    // before that, the window's own size is the best guess. move() places
    // the frame.
    const QSize frame = window.isVisible() ? window.frameGeometry().size() : window.size();
    window.move(centredWithin(ownerFrame, frame, area));
}

}  // namespace zr80::ui
