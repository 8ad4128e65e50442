// The slot plan in the window: it paints what the layout holds, follows its
// width, and tells a slot's numbers where the mouse rests.
#include "ui/slot_plan_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QTest>
#include <QToolTip>
#include <cmath>

#include "../slotplan/plans.h"
#include "qt_test_support.h"
#include "ui/slot_plan_painter.h"

namespace zr80::ui {
namespace {

using SlotPlanViewTest = testing::AppFixture<>;
using namespace zr80::testing_support;

// Rounding down gives the pixel that contains the centre: x = 10 with a width of 5 has its centre
// at 12.5, so pixel 12 is read.
QPoint centreOf(const SlotPlanRect& r) {
    return QPoint(static_cast<int>(std::floor(r.x + r.width / 2)),
                  static_cast<int>(std::floor(r.y + r.height / 2)));
}

// Takes the first item of that kind for the device. A missing item or one that is not a rectangle
// throws, which fails the test instead of reading a wrong shape.
const SlotPlanRect& rectOf(const SlotPlanDrawing& d, SlotPlanKind kind, int device) {
    return std::get<SlotPlanRect>(d.itemsOf(kind, device).at(0)->shape);
}

QColor qcolor(SlotPlanColor c) {
    return QColor(c.r, c.g, c.b, c.a);
}

TEST_F(SlotPlanViewTest, PaintsTheSlotsOfTwoAndOfThirtyOneDevices) {
    // The builder is kept as a function pointer, so each configuration is made only when its turn
    // comes.
    struct Case {
        const char* what;
        std::unique_ptr<Configuration> (*build)();
        int devices;
    };
    for (const Case& c : {Case{"default system", startedConfiguration, 2},
                          Case{"31 devices", variedFullConfiguration, 31}}) {
        SCOPED_TRACE(c.what);
        SlotPlanView view;
        view.resize(960, 100);
        // The configuration is a temporary that ends with this statement, so all that is painted
        // later has to come from the plan and not from the configuration.
        view.setPlan(computeSlotPlan(*c.build()));
        const SlotPlanDrawing& d = view.drawing();
        // As a scroll area does: the whole picture's height.
        view.resize(960, view.sizeHint().height());
        ASSERT_EQ(d.itemsOf(SlotPlanKind::slot).size(), static_cast<std::size_t>(c.devices));
        // Rounded up so that a fractional last row is not cut off: a height of 120.2 needs 121
        // pixels.
        EXPECT_EQ(view.sizeHint().height(), static_cast<int>(std::ceil(d.height)));
        // With the minimum equal to the hint, a scroll area has to scroll and cannot squeeze the
        // rows together.
        EXPECT_EQ(view.minimumSizeHint().height(), view.sizeHint().height());

        QImage image(view.size(), QImage::Format_ARGB32);
        // Filled with black first, so every white pixel found below must have been painted by the
        // view.
        image.fill(Qt::black);
        view.render(&image);
        // Each device's air time and the rest of its slot show in their colours.
        for (int dev = 0; dev < c.devices; ++dev) {
            SCOPED_TRACE(dev);
            const SlotPlanRect& own = rectOf(d, SlotPlanKind::ownAir, dev);
            EXPECT_EQ(image.pixelColor(centreOf(own)), qcolor(own.fill));
            // Not every device needs to have a guard item, and `rectOf` would throw without one.
            if (!d.itemsOf(SlotPlanKind::guard, dev).empty()) {
                const SlotPlanRect& guard = rectOf(d, SlotPlanKind::guard, dev);
                // Narrow ones blend with their frame.
                if (guard.width >= 4) {
                    EXPECT_EQ(image.pixelColor(centreOf(guard)), qcolor(guard.fill));
                }
            }
        }
        // The sheet is white where nothing is drawn, down to the picture's end.
        EXPECT_EQ(image.pixelColor(2, image.height() - 2), QColor(Qt::white));
    }
}

TEST_F(SlotPlanViewTest, ShowsTheNumbersOfTheSlotUnderTheMouse) {
    SlotPlanView view;
    EXPECT_EQ(view.objectName(), "slotPlanView");
    view.resize(960, 300);
    view.show();
    view.setPlan(computeSlotPlan(*startedConfiguration()));
    const QPoint slave = centreOf(rectOf(view.drawing(), SlotPlanKind::slot, 1));
    const QString expected = view.toolTipAt(slave);
    EXPECT_TRUE(expected.startsWith("Slave 1\n")) << expected.toStdString();
    // Slave 1 starts at 108 ms, which is what comes before it in the cycle, and its own slot is
    // 108 ms long. Of that, 75 ms are air time, which leaves 33 ms.
    EXPECT_TRUE(expected.contains("Beginn im Funkzyklus: 108 ms")) << expected.toStdString();
    EXPECT_TRUE(expected.contains("Zeitschlitz: 108 ms")) << expected.toStdString();
    EXPECT_TRUE(expected.contains("Sendezeit: 75 ms")) << expected.toStdString();

    // The event is sent straight to the view, which avoids moving the real mouse and waiting for
    // the hover delay; it is handled before `sendEvent` returns.
    QHelpEvent help(QEvent::ToolTip, slave, view.mapToGlobal(slave));
    QApplication::sendEvent(&view, &help);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), expected);

    // Where nothing has numbers, no tip stays.
    QHelpEvent nowhere(QEvent::ToolTip, QPoint(2, 2), view.mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(&view, &nowhere);
    EXPECT_TRUE(view.toolTipAt(QPoint(2, 2)).isEmpty());
    // Qt takes a tool tip down with a short delay, so the test waits up to 3 s for it instead of
    // checking at once.
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 3000));
}

TEST_F(SlotPlanViewTest, FollowsItsWidthInsideAScrollArea) {
    QScrollArea area;
    area.setWidgetResizable(true);
    // Created with `new` and without a delete, because the scroll area takes ownership in
    // `setWidget`.
    auto* view = new SlotPlanView;
    area.setWidget(view);
    area.resize(700, 300);
    view->setPlan(computeSlotPlan(*variedFullConfiguration()));
    area.show();
    // The new geometry arrives through posted events; without handling them, the view would still
    // have its old width.
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(view->drawing().width, view->width());
    // The drawing's height decides, not the area's 300 pixels, so the view has to be at least that
    // tall.
    EXPECT_GE(view->height(), static_cast<int>(view->drawing().height))
        << "31 rows are taller than the area: it scrolls";
    area.resize(1100, 300);
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(view->drawing().width, view->width());
    // The frame and a scroll bar take an amount of the 1100 pixels that depends on the style,
    // hence a bound and not an exact width.
    EXPECT_GT(view->drawing().width, 1000);
}

}  // namespace
}  // namespace zr80::ui
