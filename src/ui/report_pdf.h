#pragma once

#include <QSizeF>
#include <QString>
#include <functional>
#include <string>

class QPainter;

namespace zr80::ui {

// Writes the report as a paginated A4 PDF: the HTML laid out by QTextDocument, the
// picture drawn by `paintPicture` into an image resource, a header on every page
// (system name, "Inbetriebnahmebericht", "Seite n von m") and the date/version in a footer.
// Returns an empty string on success, else a German reason the window can show.
//
// `html` is a page of reportHtml with ReportPicture::imageResource; the picture,
// `pictureSize` in pixels, is fitted to the page, and left out when there is no
// size or painter. The footer's date is the one the page names. The file is
// written through a temporary file, so a failed write leaves an old file as it was.
QString writeReportPdf(const QString& path, const std::string& html, const QSizeF& pictureSize,
                       const std::function<void(QPainter&)>& paintPicture,
                       const QString& headerTitle);

}  // namespace zr80::ui
