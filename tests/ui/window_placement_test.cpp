// Where the windows open, and how the main window shares its room on a
// small screen.
#include "ui/window_placement.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTest>

#include "main_window_fixture.h"
#include "ui/check_panel.h"
#include "ui/config_tree_view.h"
#include "ui/transfer_window.h"

namespace zr80::ui {
namespace {

TEST(WindowPlacement, CentredOnTheOwnerAndInsideTheScreen) {
    const QRect screen(0, 0, 1024, 600);
    struct Case {
        const char* name;
        QRect owner;
        QSize size;
        QPoint at;
    };
    const Case cases[] = {
        {"centred", {0, 0, 1000, 560}, {400, 360}, {300, 100}},
        {"an owner at the right edge", {700, 100, 600, 400}, {400, 360}, {624, 120}},
        {"an owner above the screen", {-300, -300, 400, 400}, {400, 360}, {0, 0}},
        {"a window larger than the screen", {0, 0, 1000, 560}, {1200, 700}, {0, 0}},
        {"a second screen to the right", {1100, 0, 800, 600}, {400, 360}, {624, 120}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(centredWithin(c.owner, c.size, screen), c.at) << c.name;
}

class PlacementWindowTest : public testing::EmulatedDeviceWindow {};

TEST_F(PlacementWindowTest, TheTransferWindowOpensOverTheMainWindow) {
    const QRect area = window.screen()->availableGeometry();
    window.move(area.topLeft());
    window.resize(std::min(700, area.width()), std::min(500, area.height()));
    searchNow();
    QWidget* transfer = window.findChild<TFcom*>();
    ASSERT_NE(transfer, nullptr);
    window.findChild<QPushButton*>(QStringLiteral("BWrite"))->click();
    const QPoint expected =
        centredWithin(window.frameGeometry(), transfer->frameGeometry().size(), area);
    EXPECT_TRUE(area.contains(transfer->frameGeometry().topLeft()));
    // Before its first show the window's frame is not known: it may be off
    // by the frame's width.
    const int frame = transfer->frameGeometry().width() - transfer->width();
    EXPECT_LE((transfer->frameGeometry().topLeft() - expected).manhattanLength(), frame);
    settle();
}

// At 1024x600 the tree gets the room first; the check and the log keep a
// few lines each.
using SmallScreenTest = testing::MainWindowFixture;

TEST_F(SmallScreenTest, TheTreeGetsTheRoomFirst) {
    window.startUp();
    window.resize(1000, 540);
    showExposed();
    const int row = window.tree()->sizeHintForRow(0);
    ASSERT_GT(row, 0);
    EXPECT_GE(window.tree()->viewport()->height() / row, 10) << "rows of the tree";
    const QList<int> logSizes = child<QSplitter>("Splitter1")->sizes();
    const QList<int> check = child<QSplitter>("splitterCheck")->sizes();
    EXPECT_GE(logSizes[1], 90);
    EXPECT_LT(logSizes[1], logSizes[0] / 2);
    EXPECT_GE(check[1], 90);
    EXPECT_LT(check[1], check[0]);
}

}  // namespace
}  // namespace zr80::ui
