/*
 * Takes a piece of the screen as an image, checks that something was painted in it, draws borders
 * around windows and stores the result as PNG. Each check that does not hold throws StepFailed.
 * The content check belongs before the outlines, because a drawn line would itself count as a
 * second colour.
 */
#include "capture.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

namespace zr80::screenshots {

QImage grabScreen(const QRect& area) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) throw StepFailed("no screen to take pictures from");
    const QImage image =
        screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    // The size has to match pixel for pixel, because later steps turn screen coordinates into
    // image coordinates by shifting alone.
    if (image.isNull() || image.size() != area.size())
        throw StepFailed("the screen gave no picture of " + std::to_string(area.width()) + "x" +
                         std::to_string(area.height()) + " pixels");
    return image.convertToFormat(QImage::Format_RGB32);
}

void requireContent(const QImage& image, const QRect& part, const std::string& what) {
    const QRect r = (part.isEmpty() ? image.rect() : part).intersected(image.rect());
    if (r.isEmpty()) throw StepFailed(what + " is not on the screen");
    const QRgb first = image.pixel(r.topLeft());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (image.pixel(x, y) != first) return;
    throw StepFailed(what + " shows a single colour");
}

// A one pixel pen draws a rectangle one pixel wider and higher than its size, hence the -1: a
// window 400 wide gets its right line in column 399, still inside it.
void outlineWindows(QImage& image, const QRect& area, const QList<QRect>& windows) {
    QPainter painter(&image);
    painter.setPen(QColor(0x70, 0x70, 0x70));
    for (const QRect& w : windows)
        painter.drawRect(w.translated(-area.topLeft()).adjusted(0, 0, -1, -1));
}

qint64 savePng(const QImage& image, const QString& path) {
    // Quality 0 is the strongest compression, no loss.
    if (!image.save(path, "PNG", 0)) throw StepFailed("cannot write " + path.toStdString());
    return QFileInfo(path).size();
}

}  // namespace zr80::screenshots
