// The report as PDF: a whole system gives a valid file of several pages, and
// a file that cannot be written is reported and leaves nothing behind.
#include "ui/report_pdf.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include "../../bench/full_system.h"
#include "model/configuration.h"
#include "model/layout.h"
#include "qt_test_support.h"
#include "report/report_html.h"
#include "session/commissioning.h"
#include "session/session.h"
#include "slotplan/slot_plan.h"
#include "slotplan/slot_plan_drawing.h"
#include "support/recording_ports.h"
#include "ui/slot_plan_painter.h"

namespace zr80::ui {
namespace {

// The base class creates the application object before the members below, which matters because Qt
// needs one to lay out and draw text.
class ReportPdfTest : public testing::AppFixture<> {
  protected:
    ReportPdfTest() {
        bench::buildFullSystem(cfg);
        // One invented finding is enough to bring umlauts and "ß" through the HTML into the PDF.
        const std::vector<Finding> findings = {
            {Severity::fehler, "x", deviceBase(3), "Slave 3", "Ein Befund mit Umlauten: äöüß"}};
        // The report is built with the picture as an image resource; the drawing itself reaches
        // `writeReportPdf` separately, as a callback.
        html = reportHtml(cfg, computeSlotPlan(cfg), findings, {},
                          {"15.12.2026", "voll.hth", {}, {}}, ReportPicture::imageResource);
    }
    // A stand-in for the slot-plan picture that remembers it was asked.
    std::function<void(QPainter&)> picture() {
        // The callback keeps a pointer to the fixture to count its calls, so it may not be used
        // after the test has ended.
        return [this](QPainter& p) {
            ++painted;
            p.setPen(Qt::black);
            // On the 960 x 400 picture the tests pass, this leaves a margin of 10 on each side: 10
            // + 940 = 950 and 10 + 380 = 390.
            p.drawRect(QRectF(10, 10, 940, 380));
            p.drawText(QRectF(10, 10, 940, 380), Qt::AlignCenter, QStringLiteral("Zeitplan"));
        };
    }

    Configuration cfg;
    std::string html;
    int painted = 0;
    QTemporaryDir dir;
};

// Counts pages by searching the raw bytes for their type entry. The page tree's "/Type /Pages"
// begins with the same text, so a hit followed by "s" is left out: one tree node and three pages
// give four hits and a result of 3. A hit at the very end has nothing after it and counts.
int pageObjects(const QByteArray& pdf) {
    int pages = 0;
    const QByteArray type("/Type /Page");
    for (qsizetype at = pdf.indexOf(type); at >= 0; at = pdf.indexOf(type, at + 1))
        if (pdf.mid(at + type.size(), 1) != "s") ++pages;
    return pages;
}

TEST_F(ReportPdfTest, FullSystemGivesAValidPdfOfSeveralPages) {
    const QString path = dir.filePath(QStringLiteral("bericht.pdf"));
    // An empty string means success; otherwise the result is the reason, which the failure message
    // then prints.
    EXPECT_EQ(writeReportPdf(path, html, QSizeF(960, 400), picture(), QStringLiteral("Anlage")),
              QString());
    // The picture is drawn once for the whole document, however many pages it has.
    EXPECT_EQ(painted, 1);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray pdf = file.readAll();
    EXPECT_TRUE(pdf.startsWith("%PDF-"));
    // Trimmed because a line end may follow the closing marker.
    EXPECT_TRUE(pdf.trimmed().endsWith("%%EOF"));
    // At least a page per device.
    EXPECT_GT(pageObjects(pdf), kMaxTreeDevices);
    // Nothing left over beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("bericht.pdf")});
}

TEST_F(ReportPdfTest, MissingFolderGivesAReasonAndCreatesNothing) {
    // The folder "fehlt" is never created, so the file cannot be opened for writing.
    const QString path = dir.filePath(QStringLiteral("fehlt/bericht.pdf"));
    const QString reason =
        writeReportPdf(path, html, QSizeF(960, 400), picture(), QStringLiteral("Anlage"));
    // Only the beginning is compared, up to and including the path; what follows it is left open.
    EXPECT_TRUE(reason.startsWith(QStringLiteral("Der Bericht \"") + path)) << reason.toStdString();
    EXPECT_FALSE(QFile::exists(path));
    // Listing the whole directory, hidden entries included, also catches a created folder or a
    // leftover temporary file.
    EXPECT_TRUE(QDir(dir.path())
                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                    .isEmpty());
}

// A customer files the report: the example system (a Master and four
// Slaves) fits four A4 pages, its slot plan drawn as the window draws it.
TEST_F(ReportPdfTest, TheExampleSystemFitsFourPages) {
    // One object fills all three port roles. It is declared before the session and so is destroyed
    // after it.
    testing_support::RecordingPorts ports;
    Session session{ports, ports, ports};
    session.startUp();
    std::string error;
    ASSERT_TRUE(session.files.loadConfigFile(
        QT_TESTCASE_SOURCEDIR "/../../docs/examples/beispielanlage.hth", error))
        << error;
    session.cfg.refreshAllNodes();
    const Commissioning c = session.commissioning();
    ASSERT_TRUE(c.timed);
    const SlotPlanDrawing drawing = c.drawing();
    // With the table of what is commissioned: one row a device.
    const ReportInfo info = session.reportInfo();
    // The Master and four Slaves make five rows; the note is printed if the count differs.
    ASSERT_EQ(info.commission.size(), 5u) << info.commissionNote;
    const std::string report =
        commissioningReport(session.cfg, c, info, ReportPicture::imageResource);
    // Both sections have to be in the report, or the page limit below would be met by a shorter
    // one.
    EXPECT_NE(report.find("<h2>Stand der Inbetriebnahme</h2>"), std::string::npos);
    EXPECT_NE(report.find("<h2>Abnahme</h2>"), std::string::npos);
    const QString path = dir.filePath(QStringLiteral("beispiel.pdf"));
    // The picture's size is taken from the drawing itself, so the painter's coordinates match the
    // area reserved for it.
    ASSERT_EQ(writeReportPdf(
                  path, report, QSizeF(drawing.width, drawing.height),
                  [&drawing](QPainter& p) { paintSlotPlan(p, drawing); },
                  QStringLiteral("Beispielanlage")),
              QString());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const int pages = pageObjects(file.readAll());
    // The lower bound keeps the upper one meaningful: a count of 0 pages would otherwise pass.
    EXPECT_GE(pages, 2);
    EXPECT_LE(pages, 4);
}

TEST_F(ReportPdfTest, WithoutPictureTheReportIsStillWritten) {
    const QString path = dir.filePath(QStringLiteral("ohne_bild.pdf"));
    // The same HTML still contains the picture's place; an empty callback and an invalid size say
    // that there is nothing to draw there.
    EXPECT_EQ(writeReportPdf(path, html, QSizeF(), {}, QString()), QString());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("%PDF-"));
}

}  // namespace
}  // namespace zr80::ui
