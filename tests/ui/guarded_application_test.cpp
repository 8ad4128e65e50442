/*
 * Checks that an exception escaping an event handler is caught by the application object, reported
 * as text and does not stop event delivery. The fixture's reporter collects the messages in
 * `reports`, while a Receiver throws or counts according to the event type. Events go in directly
 * through sendEvent, whose result is checked, or through the queue.
 */
#include "ui/guarded_application.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QObject>
#include <functional>
#include <stdexcept>

#include "qt_test_support.h"

namespace zr80::ui {
namespace {

// The types must differ, because Receiver::event tells its events apart by type alone.
const QEvent::Type kThrowEvent = static_cast<QEvent::Type>(QEvent::User + 1);
const QEvent::Type kPlainEvent = static_cast<QEvent::Type>(QEvent::User + 2);

// Runs `onThrowEvent` for its throwing event and counts the plain ones.
class Receiver : public QObject {
  public:
    explicit Receiver(std::function<void()> onThrowEvent)
        : onThrowEvent_(std::move(onThrowEvent)) {}

    bool event(QEvent* e) override {
        // A throwing callable leaves event() here, so neither the counter nor the base class is
        // reached.
        if (e->type() == kThrowEvent) onThrowEvent_();
        if (e->type() == kPlainEvent) {
            ++plainEvents;
            return true;
        }
        return QObject::event(e);
    }

    int plainEvents = 0;

  private:
    std::function<void()> onThrowEvent_;
};

class GuardedApplicationTest : public testing::AppFixture<GuardedApplication> {
  protected:
    void SetUp() override {
        app_.setErrorReporter([this](const QString& message) { reports << message; });
    }

    QStringList reports;
};

TEST_F(GuardedApplicationTest, ReportsAnEscapedExceptionAndCountsTheEventUnhandled) {
    struct Case {
        const char* name;
        std::function<void()> thrower;
        const char* report;
    };
    // An int carries no what() text, so the second case expects the fixed message.
    const Case cases[] = {
        {"std", [] { throw std::runtime_error("Gerät antwortet nicht"); }, "Gerät antwortet nicht"},
        {"other", [] { throw 42; }, "Unbekannter Fehler"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture outlives both rounds; without this the second would also see the first one's
        // report.
        reports.clear();
        Receiver receiver(c.thrower);
        QEvent event(kThrowEvent);
        EXPECT_FALSE(QCoreApplication::sendEvent(&receiver, &event));
        EXPECT_EQ(reports, QStringList{QString::fromUtf8(c.report)});
    }
}

TEST_F(GuardedApplicationTest, EventLoopGoesOnAfterAnException) {
    Receiver receiver([] { throw std::logic_error("kaputt"); });
    // The throwing event is queued first, so the count of 1 below proves that delivery went on.
    QCoreApplication::postEvent(&receiver, new QEvent(kThrowEvent));
    QCoreApplication::postEvent(&receiver, new QEvent(kPlainEvent));
    QCoreApplication::processEvents();
    EXPECT_EQ(reports, QStringList{"kaputt"});
    EXPECT_EQ(receiver.plainEvents, 1);
}

TEST_F(GuardedApplicationTest, HandledEventsPassUnreported) {
    Receiver receiver([] {});
    QEvent event(kPlainEvent);
    EXPECT_TRUE(QCoreApplication::sendEvent(&receiver, &event));
    EXPECT_EQ(receiver.plainEvents, 1);
    EXPECT_TRUE(reports.isEmpty());
}

}  // namespace
}  // namespace zr80::ui
