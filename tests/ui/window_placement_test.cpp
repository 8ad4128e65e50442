// Where the windows open, and how the main window shares its room on a
// small screen.
#include "ui/window_placement.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>
#include <QTest>
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "main_window_fixture.h"
#include "ui/check_panel.h"
#include "ui/config_tree_view.h"
#include "ui/transfer_window.h"

// Rectangles in the failures as x,y width×height.
inline void PrintTo(const QRect& r, std::ostream* out) {
    *out << r.x() << ',' << r.y() << ' ' << r.width() << 'x' << r.height();
}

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

TEST(WindowPlacement, AStoredPlaceIsBroughtInsideTheScreenItLandsOn) {
    // A wide screen with a task bar at the bottom, a second one to its
    // right, and one whose task bar is at the top.
    const QRect wide(0, 0, 1920, 1040);
    const QRect right(1920, 0, 1280, 1024);
    const QRect small(0, 32, 1024, 568);
    struct Case {
        const char* name;
        std::vector<QRect> screens;
        std::size_t primary;
        QRect stored;
        QRect placed;
    };
    const Case cases[] = {
        {"inside: as stored", {wide, right}, 0, {40, 30, 1000, 700}, {40, 30, 1000, 700}},
        {"filling the screen", {wide}, 0, {0, 0, 1920, 1040}, {0, 0, 1920, 1040}},
        {"far too large", {wide, right}, 0, {0, 0, 99999, 99999}, {0, 0, 1920, 1040}},
        {"too large, off its top left", {wide}, 0, {100, 100, 3000, 2000}, {0, 0, 1920, 1040}},
        {"one pixel too wide", {wide}, 0, {0, 0, 1921, 700}, {0, 0, 1920, 700}},
        {"above and left of the screen", {wide}, 0, {-500, -300, 1000, 700}, {0, 0, 1000, 700}},
        {"below the task bar", {wide}, 0, {100, 600, 1000, 700}, {100, 340, 1000, 700}},
        {"far off: onto the primary",
         {wide, right},
         0,
         {30000, 30000, 1000, 700},
         {920, 340, 1000, 700}},
        {"far off, negative", {wide, right}, 0, {-30000, -30000, 1000, 700}, {0, 0, 1000, 700}},
        {"far off, the primary the second",
         {wide, right},
         1,
         {30000, 30000, 1000, 700},
         {2200, 324, 1000, 700}},
        {"inside the second screen",
         {wide, right},
         0,
         {2000, 100, 1000, 700},
         {2000, 100, 1000, 700}},
        {"mostly on the second", {wide, right}, 0, {1800, 100, 1000, 700}, {1920, 100, 1000, 700}},
        {"mostly on the first", {wide, right}, 0, {1300, 100, 1000, 700}, {920, 100, 1000, 700}},
        {"too large for the second",
         {wide, right},
         0,
         {2000, 0, 1500, 1200},
         {1920, 0, 1280, 1024}},
        {"under a task bar at the top", {small}, 0, {0, 0, 800, 500}, {0, 32, 800, 500}},
        {"larger than a small screen", {small}, 0, {0, 0, 1000, 880}, {0, 32, 1000, 568}},
        {"no screen: as stored", {}, 0, {-30000, 5, 99999, 99999}, {-30000, 5, 99999, 99999}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(insideScreens(c.stored, c.screens, c.primary), c.placed) << c.name;
}

// Sets the window lines of a start.ini to the top, left, height and width of
// `r`, as if the last run had closed so.
void setWindowLines(const QString& file, const QRect& r) {
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(in.readAll());
    in.close();
    const std::pair<const char*, int> values[] = {
        {"top", r.y()}, {"left", r.x()}, {"height", r.height()}, {"width", r.width()}};
    for (const auto& [key, value] : values) {
        const QRegularExpression line(
            QStringLiteral("<<<#mainform#%1>>> [^\\r\\n]*").arg(QString::fromLatin1(key)));
        ASSERT_TRUE(text.contains(line)) << key;
        text.replace(
            line, QStringLiteral("<<<#mainform#%1>>> %2").arg(QString::fromLatin1(key)).arg(value));
    }
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(text.toUtf8());
}

class StartPlacementTest : public testing::AppFixture<> {
  protected:
    testing::TemporaryWorkingDirectory workDir;
};

// What the start settings say is brought inside the screen, shown so and
// written back so when the window closes.
TEST_F(StartPlacementTest, AHostilePlaceOpensInsideTheScreenAndIsSavedSo) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QString ini = workDir.file(QStringLiteral("start.ini"));
    {
        testing::ProgramRun first;
        first.window.startUp();
        first.trigger("actExit");
    }
    // A size that fits the screen with the window's frame, and is more than
    // the window's layout needs.
    const int w = area.width() - 20;
    const int h = area.height() - 60;
    // The frame each stored place gives, by what the frame adds to the
    // window's size; an empty one: only that it lies inside the screen.
    struct Case {
        const char* name;
        QRect stored;
        std::function<QRect(QSize)> frame;  // by the frame's size at w × h
    };
    const Case cases[] = {
        {"inside: as stored",
         {area.x() + 10, area.y() + 10, w, h},
         [&](QSize framed) { return QRect(area.topLeft() + QPoint(10, 10), framed); }},
        {"99999 by 99999", {0, 0, 99999, 99999}, [&](QSize) { return area; }},
        {"far above and left",
         {-30000, -30000, w, h},
         [&](QSize framed) { return QRect(area.topLeft(), framed); }},
        {"far below and right",
         {30000, 30000, w, h},
         [&](QSize framed) {
             QRect r(QPoint(), framed);
             r.moveBottomRight(area.bottomRight());
             return r;
         }},
        {"larger and off the screen",
         {-9999, 99999, 99999, h},
         [&](QSize framed) {
             QRect r(QPoint(), QSize(area.width(), framed.height()));
             r.moveBottomLeft(area.bottomLeft());
             return r;
         }},
        // The layout makes it larger than stored, and it stays inside.
        {"small at the bottom right",
         {area.right() - 210, area.bottom() - 160, 210, 160},
         [&](QSize) { return QRect(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setWindowLines(ini, c.stored);
        testing::ProgramRun run;
        run.window.startUp();
        run.window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&run.window));
        testing::waitUntil([&] { return area.contains(run.window.frameGeometry()); });
        const QRect frame = run.window.frameGeometry();
        EXPECT_TRUE(area.contains(frame)) << "the whole window on the screen, its frame too";
        // What the frame adds, and what the layout needs at least.
        const QSize extra = frame.size() - run.window.size();
        const QRect expected = c.frame(QSize(w, h).expandedTo(run.window.minimumSize()) + extra);
        if (!expected.isNull()) {
            EXPECT_EQ(frame, expected);
        }
        const QRect shown(run.window.pos(), run.window.size());
        const zr80::WindowPlacement p = run.window.placement();
        EXPECT_EQ(QRect(p.left, p.top, p.width, p.height), shown);
        run.trigger("actExit");
        testing::ProgramRun next;
        next.window.startUp();
        EXPECT_EQ(QRect(next.window.pos(), next.window.size()), shown)
            << "start.ini holds the place the window had";
    }

    // The state line still counts.
    HthParseResult settings;
    settings.state = 2;
    testing::ProgramRun run;
    run.window.applyPlacement(settings);
    EXPECT_TRUE(run.window.windowState() & Qt::WindowMaximized);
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
