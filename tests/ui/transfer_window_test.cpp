// "read" and "write" in the window against the emulated ZR80: the transfer
// window, its progress, the log lines, and a window that keeps painting.
#include <gtest/gtest.h>

#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include "base/atomic_file.h"
#include "base/utf8_path.h"
#include "device/protocol.h"
#include "firmware/hhx_file.h"
#include "main_window_fixture.h"
#include "model/constants.h"
#include "model/layout.h"
#include "session/session.h"
#include "sim/emulated_bus.h"
#include "ui/main_window.h"
#include "ui/transfer_window.h"

namespace zr80::ui {
namespace {

class TransferWindowTest : public testing::EmulatedDeviceWindow {
  protected:
    void SetUp() override {
        // The base fixture has to be set up before the search below, which needs its emulated
        // device.
        EmulatedDeviceWindow::SetUp();
        searchNow();
        // Fatal, so no test body runs unless the device was found and can be written to.
        ASSERT_TRUE(button("BWrite")->isEnabled());
    }
    QPushButton* button(const char* name) { return window.findChild<QPushButton*>(name); }
    // A firmware file of type `typ` for the words from 0x400 to `top`, loaded
    // through the tab's button; its name.
    std::string loadFirmware(std::uint32_t top, const char* typ) {
        // Every word is 0xFFFF at first, and those below 0x400 or above `top` stay so.
        firmwareWords.assign(firmware::kFileLastWord + 1, 0xFFFF);
        // Odd addresses hold their own low byte and even ones three times their address: 0x401
        // gets 0x0001 and 0x402 gets 0x0C06. Neighbours thus differ, and a shifted or skipped word
        // shows up in a comparison.
        for (std::uint32_t a = 0x400; a <= top; ++a)
            firmwareWords[a] = static_cast<std::uint16_t>(a % 2 ? a & 0xFF : a * 3);
        const std::string file = workDir.file("fw.hhx").toStdString();
        // Not fatal, since googletest's fatal checks need a function that returns nothing and this
        // one returns the name.
        EXPECT_EQ(writeFileAtomically(
                      file, firmware::hhxText(firmware::buildHhxLines(
                                firmwareWords, top, {typ, "1", "0", "0", "31", "15.12.2026"}, 7))),
                  "");
        // Set before the click, because the button's handler asks `dialogs` for the file while the
        // click is being handled.
        dialogs.firmwareName = file;
        window.findChild<QPushButton*>("BLoadFirmware")->click();
        return file;
    }
    // Kept after loading so that a test can compare the device's flash with it word by word.
    std::vector<std::uint16_t> firmwareWords;
};

TEST_F(TransferWindowTest, WriteThenReadBackThroughTheButtons) {
    // Something to tell the configuration by: the System-ID.
    session.cfg.cfgImage[33] = 77;
    session.cfg.getData(11);
    QList<int> progress;
    QObject::connect(window.transferWindow()->progressBar(), &QProgressBar::valueChanged,
                     [&](int v) { progress << v; });
    button("BWrite")->click();
    settle();
    EXPECT_TRUE(logLines().contains(
        QString::fromUtf8("Gerät wurde mit den Daten für \"Master\" beschrieben")))
        << logLines().join('\n').toStdString();
    EXPECT_FALSE(window.transferWindow()->isVisible()) << "closed at the end";
    EXPECT_GE(progress.size(), 64) << "the bar moved with the requests";
    EXPECT_EQ(bus->device().flashWord(protocol::kConfigurationArea + 33), 77);
    EXPECT_TRUE(button("BRead")->isEnabled());

    // The tool's configuration moves on; the device, the Master of this
    // system, is read back without a question about what it holds.
    const std::int32_t held = session.cfg.cfgImage[kAddrMeldeintervall];
    session.cfg.cfgImage[kAddrMeldeintervall] = held + 1;
    button("BRead")->click();
    settle();
    EXPECT_EQ(session.cfg.cfgImage[kAddrMeldeintervall], held) << "read back from the device";
    EXPECT_TRUE(dialogs.readRoleQuestions.empty());
    EXPECT_TRUE(logLines().contains(QString::fromUtf8(
        "die Daten wurden ausgelesen und als Konfiguration für Gerät \"Master\" übernommen")));
}

TEST_F(TransferWindowTest, TheWindowPaintsWhileASlowWriteRuns) {
    bus->device().settings().latencyMs = 3;  // 133 exchanges, about 0.4 s
    int paints = 0;
    struct PaintCounter : QObject {
        int& n;
        explicit PaintCounter(int& c) : n(c) {}
        // Returning false lets the event go on to the bar, so counting does not keep it from
        // painting.
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++n;
            return false;
        }
    } counter(paints);
    window.transferWindow()->progressBar()->installEventFilter(&counter);
    button("BWrite")->click();
    // Checked before `settle()`, so only paints made during the click itself count; painting after
    // the sequence would be too late.
    EXPECT_GE(paints, 5) << "the progress bar painted while the sequence ran";
    settle();
    EXPECT_TRUE(logLines().contains(
        QString::fromUtf8("Gerät wurde mit den Daten für \"Master\" beschrieben")));
}

// Above the bar, the line of where the whole sequence stands, as the
// operator sees it while a slow write runs: the read of what the device held,
// then erase, write and verify as one sequence whose percent only rises.
TEST_F(TransferWindowTest, TheLineAboveTheBarShowsPhasePercentAndTimeLeft) {
    // At 4 ms each, the 133 exchanges named in the test above take about 0.53 s, enough for the
    // line to be painted in several states.
    bus->device().settings().latencyMs = 4;
    QLabel* figures = window.transferWindow()->figuresLabel();
    QStringList seen;
    struct PaintRecorder : QObject {
        QLabel& label;
        QStringList& texts;
        PaintRecorder(QLabel& l, QStringList& t) : label(l), texts(t) {}
        // Takes the label's text at the moment it is painted, so texts that were set but never
        // reached the screen are not recorded. Repaints of the same text add nothing.
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint && (texts.isEmpty() || texts.back() != label.text()))
                texts << label.text();
            return false;
        }
    } recorder(*figures, seen);
    figures->installEventFilter(&recorder);
    button("BWrite")->click();
    settle();
    ASSERT_TRUE(logLines().contains(
        QString::fromUtf8("Gerät wurde mit den Daten für \"Master\" beschrieben")));

    // Group 1 is the phase, group 2 the percent and group 4 the time left, if any. "Schreiben – 42
    // % – noch etwa 3 s" gives "Schreiben", "42" and "noch etwa 3 s".
    const QRegularExpression line(QString::fromUtf8(
        "^(Lesen|Löschen|Schreiben|Prüfen) – (\\d+) %( – (noch etwa \\d+ s|Restzeit: –))?$"));
    QStringList phases;
    // Starts below zero, so that a first line of 0 % passes the comparison.
    int percent = -1;
    bool estimated = false;
    for (const QString& text : seen) {
        // The label is empty while no sequence is running, and such a paint is no progress line.
        if (text.isEmpty()) continue;
        const QRegularExpressionMatch m = line.match(text);
        ASSERT_TRUE(m.hasMatch()) << text.toStdString();
        const QString phase = m.captured(1);
        if (phases.isEmpty() || phases.back() != phase) phases << phase;
        // The read before the write is a sequence of its own.
        if (phase == QString::fromUtf8("Lesen")) continue;
        // Equal values are allowed, because the line may be painted again with only the time left
        // or the phase changed. The percent is carried over from one phase to the next, so a
        // restart at 0 would fail.
        EXPECT_GE(m.captured(2).toInt(), percent) << text.toStdString();
        percent = m.captured(2).toInt();
        estimated = estimated || m.captured(4).startsWith(QString::fromUtf8("noch etwa"));
    }
    // The phases asked for are those with many requests. "Löschen" is accepted by the pattern but
    // not demanded here.
    EXPECT_TRUE(phases.contains(QString::fromUtf8("Lesen"))) << seen.join('|').toStdString();
    EXPECT_TRUE(phases.contains(QString::fromUtf8("Schreiben"))) << seen.join('|').toStdString();
    EXPECT_TRUE(phases.contains(QString::fromUtf8("Prüfen"))) << seen.join('|').toStdString();
    EXPECT_TRUE(estimated) << "the time left was said: " << seen.join('|').toStdString();
    EXPECT_TRUE(figures->text().isEmpty()) << "cleared with the window at the end";
    EXPECT_FALSE(window.transferWindow()->progressBar()->isTextVisible())
        << "one percent on the screen: the line's";
}

TEST_F(TransferWindowTest, AWriteShowsWhatChangesOnTheDeviceAndWaitsForAgreement) {
    // The first write brings the device to a known 77, so the second one differs from it in this
    // cell.
    session.cfg.cfgImage[33] = 77;
    session.cfg.getData(11);
    button("BWrite")->click();
    settle();
    ASSERT_EQ(bus->device().flashWord(protocol::kConfigurationArea + 33), 77);

    session.cfg.cfgImage[33] = 78;
    session.cfg.getData(11);
    // The answer is set before the click, and the comparisons left from the first write are
    // cleared, so that the count below covers the second write alone.
    dialogs.agreeToChanges = false;
    dialogs.comparisons.clear();
    button("BWrite")->click();
    settle();
    ASSERT_EQ(dialogs.comparisons.size(), 1u);
    // Each comparison is a pair of the heading and the text of the changes.
    EXPECT_EQ(dialogs.comparisons[0].first, "Diese Einstellungen ändern sich im Gerät \"Master\":");
    // A change is named as the operator knows it, with the old and new texts, followed by the
    // image cell and its raw values.
    EXPECT_NE(dialogs.comparisons[0].second.find(
                  "Systemdaten/System-ID: \"ID: 77\" -> \"ID: 78\" [cells 33: 77 -> 78]"),
              std::string::npos)
        << dialogs.comparisons[0].second;
    EXPECT_EQ(bus->device().flashWord(protocol::kConfigurationArea + 33), 77) << "not written";
    EXPECT_TRUE(logLines().contains(
        QString::fromUtf8("Schreiben abgebrochen: das Gerät \"Master\" bleibt, wie es war")))
        << logLines().join('\n').toStdString();
    // Declining ends the sequence as well, so the buttons have to come back.
    EXPECT_TRUE(button("BWrite")->isEnabled());
}

TEST_F(TransferWindowTest, ANoAnswerWriteSaysWhatHappened) {
    sim::SimFault drop;
    drop.kind = sim::SimFault::Kind::drop;
    // Past the 65 requests that read what the device holds before the write.
    drop.request = bus->requestCount() + 65 + 10;
    // The fault's number counts all requests on the bus, so the offset is added to those already
    // made: after 20 requests, 20 + 65 + 10 = 95 is the one dropped, ten past the read.
    bus->setFaults({drop});
    button("BWrite")->click();
    settle();
    const QString all = logLines().join('\n');
    // The success message contains this word, so its absence means that no success was claimed.
    EXPECT_FALSE(all.contains(QString::fromUtf8("beschrieben"))) << all.toStdString();
    EXPECT_TRUE(all.contains("0x128")) << "names the flash address: " << all.toStdString();
    EXPECT_TRUE(button("BWrite")->isEnabled()) << "the buttons follow the connection again";
}

TEST_F(TransferWindowTest, FirmwareUpdateThroughTheBootLoader) {
    const std::string file = loadFirmware(0xBFF, "ZR80");
    const QString pane = window.findChild<QPlainTextEdit*>("Mfirm")->toPlainText();
    EXPECT_TRUE(pane.contains(QString::fromUtf8("Firmwaredatei \"") +
                              QString::fromStdString(displayPath(file)) +
                              QString::fromUtf8("\" erfolgreich geladen.")))
        << pane.toStdString();
    ASSERT_TRUE(button("BStartUpdate")->isEnabled());
    const auto* panel = window.findChild<QFrame*>("Ploadhhx");
    EXPECT_EQ(panel->palette().color(QPalette::Window), QColor(0, 128, 0)) << "the loaded mark";

    button("BStartUpdate")->click();
    // The update goes on from the boot loader's arrival, in the window's event loop.
    testing::waitUntil([&] { return logLines().join('\n').contains("Firmware erfolgreich"); });
    EXPECT_TRUE(
        logLines().join('\n').contains(QString::fromUtf8("Firmware erfolgreich übertragen")))
        << logLines().join('\n').toStdString();
    for (std::uint32_t a = 0x400; a < 0xC00; ++a)
        ASSERT_EQ(bus->device().flashWord(a), firmwareWords[a]) << a;
    const auto* usb = window.findChild<QLabel*>("PStatUSB");
    testing::waitUntil([&] { return usb->text() == "connected:  ZR80 ver: 00.30 (emuliert)"; });
    EXPECT_EQ(usb->text(), "connected:  ZR80 ver: 00.30 (emuliert)") << "back in its application";
    // How it ended shows in the firmware tab as well.
    const QString after = window.findChild<QPlainTextEdit*>("Mfirm")->toPlainText();
    EXPECT_TRUE(after.contains(QString::fromUtf8("Firmware erfolgreich übertragen")))
        << after.toStdString();
    EXPECT_TRUE(after.contains(QString::fromUtf8("Das Gerät arbeitet wieder mit seiner Anwendung")))
        << after.toStdString();

    // A file that fails to load takes the mark and the start button away.
    dialogs.firmwareName = workDir.file("missing.hhx").toStdString();
    window.findChild<QPushButton*>("BLoadFirmware")->click();
    EXPECT_NE(panel->palette().color(QPalette::Window), QColor(0, 128, 0));
    EXPECT_FALSE(button("BStartUpdate")->isEnabled());
}

// An update waits for the boot loader that never comes: neither window may
// be closed meanwhile, and the question named device and file first.
TEST_F(TransferWindowTest, AnUpdateIsAskedForAndNoWindowClosesWhileItRuns) {
    loadFirmware(0x7FF, "ZR80G");
    ASSERT_TRUE(button("BStartUpdate")->isEnabled());
    // With this fault the device does not come back after the switch, which keeps the update in
    // its waiting state while the checks below run.
    bus->setFaults({sim::SimFault{sim::SimFault::Kind::noReturn, 0, false, 0}});
    // Emptied so that the first entry below is the question about the update and not an earlier
    // one.
    dialogs.asked.clear();
    button("BStartUpdate")->click();
    // Fatal because `front()` on an empty list is undefined.
    ASSERT_FALSE(dialogs.asked.empty());
    const std::string& question = dialogs.asked.front().first;
    EXPECT_NE(question.find("Gerät: ZR80 ver: 00.30 (Geräteart 1)"), std::string::npos) << question;
    EXPECT_NE(question.find("Firmware im Gerät: 00.30"), std::string::npos) << question;
    EXPECT_NE(question.find("Gerätetyp: ZR80G, Firmware-Version: 0.31, Datum: 15.12.2026"),
              std::string::npos)
        << question;
    // The wait has to be under way here: the checks on closing below and the deadline used at the
    // end depend on it.
    ASSERT_TRUE(session.awaitingBootLoader());
    // The wait shows in the transfer window, with a bar that moves.
    TFcom* com = window.transferWindow();
    EXPECT_TRUE(com->isVisible());
    EXPECT_TRUE(
        com->transferLog()->toPlainText().contains(QStringLiteral("Warte auf Bootloader...")));
    EXPECT_EQ(com->figuresLabel()->text(), QStringLiteral("Warte auf Bootloader..."));
    auto* bar = com->progressBar();
    // The bar moves by a timer, which needs a running event loop, so its value is awaited and not
    // read at once.
    testing::waitUntil([&] { return bar->value() > 0; });
    EXPECT_GT(bar->value(), 0) << "the window's timer moves the bar while it waits";

    // Shown again first, so that the check after `close()` really tells a refused close from a
    // window that was hidden anyway.
    com->show();
    com->close();
    EXPECT_TRUE(com->isVisible()) << "the operator cannot close it while the update runs";
    // `close()` returns false when the window refuses the close event; the reason then appears in
    // the log.
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(logLines().join('\n').contains(
        QString::fromUtf8("Das Programm kann erst nach dem Ende der laufenden Übertragung")));

    // Ends the wait by handing over its own deadline instead of letting the time pass. The
    // deadline is dereferenced, so a wait must be active, as was asserted above.
    session.expireDeviceWait(*session.deviceWaitDeadline());
    EXPECT_FALSE(session.transferRunning());
    EXPECT_FALSE(com->isVisible()) << "closed by the end of the sequence";
}

// A device plugged in while a file is loaded says which device of which
// system it holds: one of this system becomes the USB device.
TEST_F(TransferWindowTest, ADevicePluggedInBecomesTheUsbDeviceItHolds) {
    zr80::Configuration& cfg = session.cfg;
    session.files.setFileName(workDir.file("anlage.hth").toStdString());
    // Chooses the device whose data the write below puts on the hardware, here Slave 1.
    cfg.ix_usb = 1;
    // Written through the session and not by the button; without these data on the device,
    // plugging it in could not tell which one it is.
    ASSERT_EQ(session.writeToDevice(), device::TransferResult::success);
    settle();
    // Lets the window settle between unplugging and plugging in, so that it notices the loss
    // before the device returns, and then waits until the connection is open.
    const auto replug = [this] {
        bus->unplugZr80();
        settle();
        bus->plugZr80();
        settle();
        testing::waitUntil([this] { return session.deviceOpen(); });
    };
    // Set to another device, so that the 1 expected after plugging in must come from what the
    // hardware holds.
    cfg.ix_usb = 0;
    replug();
    EXPECT_EQ(cfg.ix_usb, 1) << logLines().join('\n').toStdString();
    EXPECT_TRUE(logLines().contains(
        QString::fromUtf8("Am USB-Port: \"Slave 1\" dieser Anlage; es ist das aktuelle Gerät")))
        << logLines().join('\n').toStdString();
    // Another System-ID: another system, named in the log; the USB device stays.
    cfg.ix_usb = 0;
    // The device still holds System-ID 0 from the write above, so with 17 here the two no longer
    // match.
    cfg.cfgImage[kAddrSystemId] = 17;
    replug();
    // The device still says it is Slave 1, but of another system, so the index must not move to 1.
    EXPECT_EQ(cfg.ix_usb, 0);
    EXPECT_TRUE(logLines().contains(QString::fromUtf8(
        "Am USB-Port: ein Gerät mit \"Slave 1\" der Anlage \"new system\" (System-ID 0), nicht aus "
        "dieser Anlage")))
        << logLines().join('\n').toStdString();
}

}  // namespace
}  // namespace zr80::ui
