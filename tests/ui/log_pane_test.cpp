/*
 * Tests the pane that writes messages to a text box, and the time line it can put before them. The
 * format functions are checked on fixed locales and times, without the application fixture. The
 * pane's tests attach a memo before or after logging, since entries made without one are kept
 * until attach().
 */
#include "ui/log_pane.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <memory>

#include "qt_test_support.h"

namespace zr80::ui {
namespace {

using testing::AppFixture;

// The zone may stand before or after the time; its brackets go too, while quoted letters such as
// 'h' stay.
TEST(TimeFormatWithoutZone, DropsTheZoneAndItsBlanks) {
    struct Case {
        const char* locale;
        const char* expected;
    };
    // Long formats of these locales: "HH:mm:ss t", "h:mm:ss AP t", "t HH:mm:ss",
    // "HH 'h' mm 'min' ss 's' t" and "H:mm:ss (t)".
    const Case cases[] = {
        {"C", "HH:mm:ss"},     {"en_US", "h:mm:ss AP"},
        {"zh_CN", "HH:mm:ss"}, {"fr_CA", "HH 'h' mm 'min' ss 's'"},
        {"fa_IR", "H:mm:ss"},
    };
    for (const Case& c : cases) {
        const QLocale locale(QString::fromUtf8(c.locale));
        SCOPED_TRACE(locale.timeFormat(QLocale::LongFormat).toStdString());
        EXPECT_EQ(longTimeFormatWithoutZone(locale), QString::fromUtf8(c.expected));
    }
}

TEST(TimeFormatWithoutZone, TimeLineEndsWithAColon) {
    EXPECT_EQ(timeLine(QTime(14, 5, 9), QLocale::c()), "14:05:09:");
    EXPECT_EQ(timeLine(QTime(7, 0, 0), QLocale::c()), "07:00:00:");
}

class LogPaneTest : public AppFixture<> {
  protected:
    LogPane log;
    // Held by pointer so that a test can destroy the memo while the pane lives on.
    std::unique_ptr<QPlainTextEdit> memo = std::make_unique<QPlainTextEdit>();
};

TEST_F(LogPaneTest, WritesMessageAndBlankLineAfterOptionalTime) {
    log.attach(memo.get());
    log.info("ohne Zeit", false);
    log.info("mit Zeit", true);
    const QStringList lines = memo->toPlainText().split(u'\n');
    // Two lines for the first entry, three for the timed one.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], "ohne Zeit");
    EXPECT_EQ(lines[1], " ");
    EXPECT_TRUE(lines[2].endsWith(u':'));
    // The clock's value is unknown, so the line without its colon is parsed back instead.
    EXPECT_TRUE(QTime::fromString(lines[2].chopped(1), longTimeFormatWithoutZone(QLocale::system()))
                    .isValid())
        << lines[2].toStdString();
    EXPECT_EQ(lines[3], "mit Zeit");
    EXPECT_EQ(lines[4], " ");
}

TEST_F(LogPaneTest, KeepsEntriesUntilTheMemoIsThere) {
    log.info("Eintrag", false);
    log.attach(memo.get());
    EXPECT_EQ(memo->toPlainText(), "Eintrag\n ");

    // Entries after the memo is gone wait for the next one.
    memo.reset();
    // Nothing told the pane that its memo was destroyed; it has to notice by itself.
    log.info("danach", false);
    QPlainTextEdit next;
    log.attach(&next);
    EXPECT_EQ(next.toPlainText(), "danach\n ");
}

}  // namespace
}  // namespace zr80::ui
