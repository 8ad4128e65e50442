#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <stdexcept>
#include <string>

namespace zr80::screenshots {

// A step of the run that did not do what it should; the message is the
// one line the run ends with.
class StepFailed : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// What the screen shows within `area` (screen coordinates), windows on top
// of each other as they stand. Fails when the screen gives no picture.
QImage grabScreen(const QRect& area);

// Fails unless `part` of `image` (the whole image when empty) holds more
// than one colour: a blank or unpainted window is no picture.
void requireContent(const QImage& image, const QRect& part, const std::string& what);

// Without a window manager windows have no frame: a thin line around each
// of `windows` (screen coordinates; `image` shows `area`) shows where it ends.
void outlineWindows(QImage& image, const QRect& area, const QList<QRect>& windows);

// Writes `image` as a PNG, as small as the format allows; the size in bytes.
qint64 savePng(const QImage& image, const QString& path);

}  // namespace zr80::screenshots
