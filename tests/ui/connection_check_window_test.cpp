// "Verbindung prüfen" in the window: the entry, the findings as rows, the
// verdict, a repeat after the device went, and the report on the clipboard.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include "main_window_fixture.h"
#include "ui/connection_check_window.h"

namespace zr80::ui {
namespace {

class ConnectionCheckMenu : public testing::EmulatedDeviceWindow {
  protected:
    // What the window showed: the verdict and the rows "Stand|Befund|Abhilfe".
    struct Seen {
        QString verdict;
        QStringList rows;
    };
    static Seen seen(const ConnectionCheckWindow& w) {
        Seen s;
        s.verdict = w.findChild<QLabel*>(QStringLiteral("Lverdict"))->text();
        const auto* table = w.findChild<QTableWidget*>(QStringLiteral("TFindings"));
        for (int row = 0; row < table->rowCount(); ++row)
            s.rows << table->item(row, 0)->text() + u'|' + table->item(row, 1)->text() + u'|' +
                          table->item(row, 2)->text();
        return s;
    }

    // Opens the entry and runs `look` on the window once it is up, then
    // closes it.
    void withWindow(const std::function<void(ConnectionCheckWindow&)>& look) {
        bool looked = false;
        QTimer::singleShot(0, &window, [&] {
            auto* w = qobject_cast<ConnectionCheckWindow*>(QApplication::activeModalWidget());
            ASSERT_NE(w, nullptr);
            look(*w);
            looked = true;
            w->findChild<QPushButton*>(QStringLiteral("Bclose"))->click();
        });
        trigger("actConnectionCheck");
        EXPECT_TRUE(looked);
    }
};

TEST_F(ConnectionCheckMenu, TheFileMenuShowsTheFindingsAndChecksAgain) {
    QAction* entry = action("actConnectionCheck");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), QStringLiteral("&Verbindung prüfen"));
    EXPECT_TRUE(child<QMenu>("mnuFile")->actions().contains(entry));

    withWindow([this](ConnectionCheckWindow& w) {
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Verbindung prüfen"));
        Seen s = seen(w);
        EXPECT_EQ(s.verdict, QStringLiteral("Das ZR80 ist verbunden und antwortet."));
        ASSERT_EQ(s.rows.size(), 5);
        EXPECT_EQ(s.rows[0], QStringLiteral("ok|Emuliertes ZR80 (--simulate), Geräteart 1.|"));
        EXPECT_TRUE(s.rows[4].startsWith(QStringLiteral("ok|Das Gerät antwortet: ZR80 ver: 00.30")))
            << s.rows[4].toStdString();

        w.findChild<QPushButton*>(QStringLiteral("Bcopy"))->click();
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
                  formatConnectionReport(w.report()));

        // Pulled out while the window is open: asked again, it says so.
        bus->unplugZr80();
        settle();
        w.findChild<QPushButton*>(QStringLiteral("Bagain"))->click();
        s = seen(w);
        EXPECT_EQ(s.verdict, QStringLiteral("Das ZR80 ist nicht verbunden."));
        EXPECT_EQ(s.rows[0], QStringLiteral("Problem|Das emulierte ZR80 ist nicht eingesteckt.|"));
    });
    const QString panel = child<QLabel>("PStatUSB")->text();
    EXPECT_TRUE(panel.contains(QStringLiteral("no device"))) << panel.toStdString();
}

}  // namespace
}  // namespace zr80::ui
