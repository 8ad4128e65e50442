#include "ui/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace zr80::ui {

QPoint centredWithin(const QRect& owner, const QSize& size, const QRect& screen) {
    QPoint at(owner.x() + (owner.width() - size.width()) / 2,
              owner.y() + (owner.height() - size.height()) / 2);
    at.setX(std::max(screen.left(), std::min(at.x(), screen.right() + 1 - size.width())));
    at.setY(std::max(screen.top(), std::min(at.y(), screen.bottom() + 1 - size.height())));
    return at;
}

void placeCentredOn(QWidget& window, const QWidget& owner) {
    const QWidget& top = *owner.window();
    const QRect ownerFrame = top.frameGeometry();
    const QScreen* screen = QGuiApplication::screenAt(ownerFrame.center());
    if (!screen) screen = top.screen();
    const QRect area = screen ? screen->availableGeometry() : ownerFrame;
    // The frame the window manager adds is known once the window was shown;
    // before that, the window's own size is the best guess. move() places
    // the frame.
    const QSize frame = window.isVisible() ? window.frameGeometry().size() : window.size();
    window.move(centredWithin(ownerFrame, frame, area));
}

}  // namespace zr80::ui
