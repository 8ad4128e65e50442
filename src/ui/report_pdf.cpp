#include "ui/report_pdf.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDate>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include "base/atomic_file.h"
#include "base/rounding.h"
#include "base/version.h"
#include "model/printable.h"
#include "session/commissioning.h"

namespace zr80::ui {
namespace {

// The PDF's coordinates in dots per inch. QTextDocument takes some pixel
// lengths of the HTML (cell paddings) as device pixels, so the page is laid
// out at the resolution CSS means by a pixel. Text stays text in the PDF and
// the picture keeps its own resolution, so nothing is lost by it.
constexpr int kResolution = 96;
constexpr double kMarginSideMm = 15;
constexpr double kMarginTopMm = 10;
constexpr double kMarginBottomMm = 10;
// Bands for header and footer inside the printable area, each with its line
// and some air towards the text.
constexpr double kHeaderMm = 10;
constexpr double kFooterMm = 9;
constexpr double kBandTextMm = 5;
constexpr double kBandFontPt = 8;
constexpr double kBodyFontPt = 9;
// The picture is rendered at three times its size, so that it stays sharp
// when printed or zoomed, but never larger than this many pixels.
constexpr double kPictureScale = 3;
constexpr double kMaxPicturePixels = 40e6;
constexpr double kMaxPictureSide = 100000;
// The picture leaves room on its page for the section's heading.
constexpr double kPictureMaxPageShare = 0.8;

double mm(double millimetres) {
    return millimetres * kResolution / 25.4;
}

int pixels(double v) {
    return static_cast<int>(std::max<std::int64_t>(1, roundHalfEven(v)));
}

QString printable(const QString& s) {
    return QString::fromStdString(printableText(s.toStdString()));
}

bool drawable(const QSizeF& size) {
    const auto fine = [](double v) { return std::isfinite(v) && v > 0 && v <= kMaxPictureSide; };
    return fine(size.width()) && fine(size.height());
}

QImage renderPicture(const QSizeF& size, const std::function<void(QPainter&)>& paint) {
    double scale = kPictureScale;
    const double area = size.width() * size.height();
    if (area * scale * scale > kMaxPicturePixels) scale = std::sqrt(kMaxPicturePixels / area);
    const QSize px(pixels(size.width() * scale), pixels(size.height() * scale));
    QImage image(px, QImage::Format_RGB32);
    if (image.isNull()) return image;
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                     QPainter::SmoothPixmapTransform);
    p.scale(px.width() / size.width(), px.height() / size.height());
    paint(p);
    return image;
}

// Gives every occurrence of the picture in the document the size that fits
// the page (CSS pixels), or removes it when there is no picture.
void placePicture(QTextDocument& doc, const QImage& image, const QSizeF& fit) {
    const QString name = QString::fromLatin1(kReportPictureUrl);
    struct Occurrence {
        int position;
        int length;
        QTextImageFormat format;
    };
    std::vector<Occurrence> found;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.isValid() || !f.charFormat().isImageFormat()) continue;
            const QTextImageFormat format = f.charFormat().toImageFormat();
            if (format.name() == name) found.push_back({f.position(), f.length(), format});
        }
    }
    if (!image.isNull()) doc.addResource(QTextDocument::ImageResource, QUrl(name), QVariant(image));
    // From the back, so that removing one leaves the positions of the others.
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
        QTextCursor cursor(&doc);
        cursor.setPosition(it->position);
        cursor.setPosition(it->position + it->length, QTextCursor::KeepAnchor);
        if (image.isNull()) {
            cursor.removeSelectedText();
            continue;
        }
        QTextImageFormat format = it->format;
        format.setWidth(fit.width());
        format.setHeight(fit.height());
        cursor.setCharFormat(format);
    }
}

// The largest size of the picture's shape within the given bounds.
QSizeF fitted(const QSizeF& picture, double maxWidth, double maxHeight) {
    double w = maxWidth;
    double h = w * picture.height() / picture.width();
    if (h > maxHeight) {
        h = maxHeight;
        w = h * picture.width() / picture.height();
    }
    return {w, h};
}

struct Bands {
    QString title;
    QString date;
    QString version;
    QFont font;
    QFont bold;
};

void drawHeader(QPainter& p, const Bands& bands, double width, int page, int pages) {
    p.save();
    p.setPen(QColor(0x30, 0x30, 0x30));
    const double third = width / 3;
    const double h = mm(kBandTextMm);
    const QFontMetricsF metrics(bands.font, p.device());
    p.setFont(bands.font);
    p.drawText(QRectF(0, 0, third, h), Qt::AlignLeft | Qt::AlignVCenter,
               metrics.elidedText(bands.title, Qt::ElideRight, third - mm(2)));
    p.drawText(QRectF(2 * third, 0, third, h), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("Seite %1 von %2").arg(page).arg(pages));
    p.setFont(bands.bold);
    p.drawText(QRectF(third, 0, third, h), Qt::AlignHCenter | Qt::AlignVCenter,
               QStringLiteral("Inbetriebnahmebericht"));
    p.setPen(QPen(QColor(0x80, 0x80, 0x80), mm(0.2)));
    p.drawLine(QPointF(0, h + mm(1)), QPointF(width, h + mm(1)));
    p.restore();
}

void drawFooter(QPainter& p, const Bands& bands, double width, double top) {
    p.save();
    p.setPen(QPen(QColor(0x80, 0x80, 0x80), mm(0.2)));
    const double lineY = top + (mm(kFooterMm) - mm(kBandTextMm)) - mm(1);
    p.drawLine(QPointF(0, lineY), QPointF(width, lineY));
    p.setPen(QColor(0x30, 0x30, 0x30));
    p.setFont(bands.font);
    const QRectF text(0, lineY + mm(1), width, mm(kBandTextMm));
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, bands.date);
    p.drawText(text, Qt::AlignRight | Qt::AlignVCenter, bands.version);
    p.restore();
}

QString reasonFor(const QString& path, const QString& why) {
    return QStringLiteral("Der Bericht \"%1\" konnte nicht gespeichert werden (%2).")
        .arg(printable(path), why);
}

// Lays out and paints the whole report into `buffer`; a reason when it could not.
QString renderPdf(QBuffer& buffer, const std::string& html, const QSizeF& pictureSize,
                  const std::function<void(QPainter&)>& paintPicture, const Bands& bands) {
    QPdfWriter writer(&buffer);
    writer.setResolution(kResolution);
    writer.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                    QMarginsF(kMarginSideMm, kMarginTopMm, kMarginSideMm, kMarginBottomMm),
                    QPageLayout::Millimeter));
    writer.setTitle((QStringLiteral("Inbetriebnahmebericht ") + bands.title).trimmed());
    writer.setCreator(bands.version);

    QPainter painter;
    if (!painter.begin(&writer)) return QStringLiteral("das PDF lässt sich nicht anlegen");

    // The painter's origin is the top-left corner of the printable area.
    const double width = writer.width();
    const QRectF body(0, mm(kHeaderMm), width, writer.height() - mm(kHeaderMm) - mm(kFooterMm));

    QTextDocument doc;
    doc.documentLayout()->setPaintDevice(&writer);
    doc.setDocumentMargin(0);
    QFont font = doc.defaultFont();
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(kBodyFontPt);
    doc.setDefaultFont(font);
    // The page's style sheet tells paper from screen.
    doc.setMetaInformation(QTextDocument::CssMedia, QStringLiteral("print"));
    doc.setHtml(QString::fromUtf8(html.data(), static_cast<qsizetype>(html.size())));

    QImage picture;
    if (paintPicture && drawable(pictureSize)) picture = renderPicture(pictureSize, paintPicture);
    placePicture(doc, picture,
                 picture.isNull()
                     ? QSizeF()
                     : fitted(pictureSize, body.width(), body.height() * kPictureMaxPageShare));
    doc.setPageSize(body.size());

    const int pages = doc.pageCount();
    for (int page = 0; page < pages; ++page) {
        if (page > 0 && !writer.newPage()) return QStringLiteral("eine neue Seite fehlt");
        drawHeader(painter, bands, width, page + 1, pages);
        painter.save();
        const QRectF visible(0, page * body.height(), body.width(), body.height());
        painter.translate(body.left(), body.top() - visible.top());
        doc.drawContents(&painter, visible);
        painter.restore();
        drawFooter(painter, bands, width, body.bottom());
    }
    if (!painter.end()) return QStringLiteral("das PDF ist unvollständig");
    return {};
}

}  // namespace

QString writeReportPdf(const QString& path, const std::string& html, const QSizeF& pictureSize,
                       const std::function<void(QPainter&)>& paintPicture,
                       const QString& headerTitle) {
    try {
        Bands bands;
        bands.title = printable(headerTitle);
        const std::string date = reportDateOf(html);
        bands.date = date.empty() ? QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))
                                  : QString::fromStdString(printableText(date));
        bands.version = QStringLiteral("zr80-config ") + QString::fromLatin1(toolVersion());
        bands.font.setStyleHint(QFont::SansSerif);
        bands.font.setPointSizeF(kBandFontPt);
        bands.bold = bands.font;
        bands.bold.setBold(true);

        // The PDF is built in memory and saved in one go, so that a failure on
        // the way leaves an older report in its place untouched.
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        if (const QString why = renderPdf(buffer, html, pictureSize, paintPicture, bands);
            !why.isEmpty())
            return reasonFor(path, why);
        const QByteArray& data = buffer.data();
        const FileWriteResult written =
            writeFileSafely(QFile::encodeName(path).toStdString(),
                            std::string(data.constData(), static_cast<std::size_t>(data.size())));
        if (!written.ok())
            return reasonFor(path, QString::fromStdString(printableText(written.error)));
        return {};
    } catch (const std::exception& e) {
        return reasonFor(path, QString::fromStdString(printableText(e.what())));
    }
}

}  // namespace zr80::ui
