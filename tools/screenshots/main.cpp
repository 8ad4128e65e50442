// zr80-screenshots: takes the README's pictures from the real window, driven
// in-process over the emulated device, and checks each before it is kept.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/main_program.h"
#include "capture.h"
#include "cli/edit.h"
#include "scripted_dialogs.h"
#include "setup/device_options.h"
#include "ui/check_panel.h"
#include "ui/config_tree_view.h"
#include "ui/guarded_application.h"
#include "ui/transfer_window.h"
#include "ui/tree_model.h"
#include "watchdog.h"

namespace zr80::screenshots {
namespace {

// A run takes some 10 to 15 s; this is the most it may take.
constexpr std::chrono::seconds kTimeLimit{90};
// Size of the main window and also the least free screen area startUp accepts; printHelp names the
// same numbers in its text.
constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 860;
// Interval of the timer behind poll(), and the longest time one pass of waitUntil spends on
// events.
constexpr int kPollMs = 20;
// How long a change is given to be painted before a picture is taken.
constexpr int kPaintMs = 400;
// The device search starts 2 s after start-up.
constexpr int kConnectMs = 15000;
constexpr int kTransferMs = 30000;
// The write's picture is taken with the progress bar in this part of its way.
constexpr double kWriteFrom = 0.4;
// Both ends count as inside: with a bar that runs to 200, the picture is taken from 80 up to 160.
constexpr double kWriteTo = 0.8;

// The nodes of the example system the pictures show, named as zr80ctl edit
// names them.
const char* const kOpenNodes[] = {"System", "Master", "Slave 1", "Slave 1/Grundmodul",
                                  "Slave 1/Grundmodul/Kombinationen"};
// The nodes below can only be shown when their parents are open: kEditorNode lies under the last
// entry of kOpenNodes.
constexpr const char* kMainNode = "Slave 1/Grundmodul";
constexpr const char* kEditorNode = "Slave 1/Grundmodul/Kombinationen/Kombination Nr. 1";
constexpr const char* kSlotPlanNode = "Kommunikation/Meldeintervall";
// Heights of the log below the pages and of the system check below the tree:
// the tree gets the room.
constexpr int kLogHeight = 150;
constexpr int kCheckHeight = 150;
// Tab "Inbetriebnahme" with all five devices of the example.
constexpr int kCommissionHeight = 200;
// The tree keeps at least this much beside a tall slot plan.
constexpr int kMinTreeHeight = 150;

// What the command line gives. The two files go to ScriptedDialogs, which answers with them when
// the window asks for a file.
struct Options {
    setup::DeviceOptions device;
    QString outDir;
    std::string configFile;
    std::string firmwareFile;
};

void printHelp() {
    std::cout << "usage: zr80-screenshots --simulate --out DIR --hth FILE.hth --hhx FILE.hhx\n"
                 "                        [DEVICE OPTIONS]\n"
                 "\n"
                 "Builds the main window as zr80-config does, loads FILE.hth, and takes the\n"
                 "README's pictures into DIR: main-window.png, editor.png, slot-plan.png,\n"
                 "compare-before-write.png and write.png (a write into the emulated device, which\n"
                 "must hold a configuration of its own and answer slowly enough, latencyMs, to be\n"
                 "caught on the way), commissioning.png (tab \"Inbetriebnahme\" after the write)\n"
                 "and firmware.png (FILE.hhx loaded). Needs a screen of at\n"
                 "least 1280x860 without a window manager (Xvfb). Exit 0 when every picture was\n"
                 "taken and checked; otherwise 1 with one line on stderr.\n"
                 "\n"
                 "  --out DIR       where the pictures go (created when missing)\n"
                 "  --hth FILE.hth  the system to show\n"
                 "  --hhx FILE.hhx  the firmware file to load\n"
                 "\n"
              << setup::deviceOptionsHelp();
}

// Takes "--name VALUE" out of `args`; false when it is not there.
bool takeValue(std::vector<std::string>& args, const std::string& name, std::string& value) {
    // Names are compared whole and only the first match is taken. Name and value are both erased,
    // so whatever is left in args at the end was not understood.
    const auto at = std::find(args.begin(), args.end(), name);
    if (at == args.end()) return false;
    if (at + 1 == args.end()) throw StepFailed(name + " needs a value");
    value = *(at + 1);
    args.erase(at, at + 2);
    return true;
}

// Each call takes its own options out of args, and the rest must be empty. A second "--out DIR" is
// therefore refused as unknown option '--out', since only the first pair was taken.
Options parseOptions(std::vector<std::string> args) {
    Options o;
    if (const auto bad = setup::takeDeviceOptions(args, o.device)) throw StepFailed(*bad);
    std::string out;
    if (!takeValue(args, "--out", out)) throw StepFailed("--out DIR is missing");
    o.outDir = QString::fromStdString(out);
    if (!takeValue(args, "--hth", o.configFile)) throw StepFailed("--hth FILE is missing");
    if (!takeValue(args, "--hhx", o.firmwareFile)) throw StepFailed("--hhx FILE is missing");
    if (!args.empty()) throw StepFailed("unknown option '" + args.front() + "'");
    // The run writes into the device it finds: never into a real one.
    if (!o.device.simulate)
        throw StepFailed("--simulate is missing: the run writes into the device");
    return o;
}

// A dialog the run expects to come up next, and what it does with it once
// the dialog has been on the screen long enough to be painted.
struct ExpectedDialog {
    // Used in messages only: for the watchdog's step and when the dialog stays away or another
    // comes up in its place.
    std::string name;
    std::function<bool(QWidget*)> matches;
    std::function<void(QWidget*)> handle;
};

// Drives the window through the pictures in a fixed order. The steps run on the caller's stack and
// turn the event loop in waitUntil; the timer's poll() runs inside that loop, or inside the loop
// of a modal dialog, and answers dialogs there. The two sides meet in expected_, watchWrite_,
// writeShot_ and failure_. An error found in poll() is stored in failure_ and thrown later by
// checkFailure, on the steps' side.
class Run {
  public:
    // Keeps references to the session, the window, the dialogs and the watchdog, so all of them
    // must outlive the Run. The timer is only set up here; it starts in execute().
    Run(app::MainProgram& program, ScriptedDialogs& dialogs, Watchdog& watchdog, QDir out)
        : session_(program.session()),
          window_(program.window()),
          dialogs_(dialogs),
          watchdog_(watchdog),
          out_(std::move(out)) {
        poll_.setInterval(kPollMs);
        QObject::connect(&poll_, &QTimer::timeout, [this] { poll(); });
    }

    // The order is part of the result: the nodes exist only after loadExample, the commissioning
    // tab shows the Master as written only after write(), and each step starts from the splitters
    // and tabs the one before has left.
    void execute() {
        poll_.start();
        startUp();
        loadExample();
        mainWindow();
        editor();
        slotPlan();
        write();
        commissioningTab();
        firmware();
        poll_.stop();
    }

    // An error that escaped an event handler of the window.
    void windowError(const QString& message) {
        // Called from within event handling, so it only records the error. The first one is kept,
        // as later ones are often its consequence.
        if (!failure_) failure_ = "the window reported an error: " + message.toStdString();
    }

  private:
    // The watchdog learns the new step first, because main prints its step in the error line.
    void step(const std::string& what) {
        watchdog_.setStep(what);
        checkFailure();
    }

    void checkFailure() {
        if (failure_) throw StepFailed(*failure_);
        if (!dialogs_.unexpected().empty()) throw StepFailed(dialogs_.unexpected());
    }

    // Runs the event loop until `done` holds; fails after `timeoutMs`.
    void waitUntil(const std::function<bool()>& done, int timeoutMs, const std::string& what) {
        // The condition is tested before the time limit, so a wait whose condition already holds
        // never times out. Failures recorded by poll() end the wait early; the check after the
        // loop catches one that came up in the same pass that made the condition true.
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            checkFailure();
            if (clock.elapsed() > timeoutMs) throw StepFailed(what);
            // processEvents returns at once when nothing is pending; the short sleep keeps the
            // loop from using a whole processor.
            QCoreApplication::processEvents(QEventLoop::AllEvents, kPollMs);
            QThread::msleep(5);
        }
        checkFailure();
    }

    // Lets the window paint what changed.
    void settle(int ms = kPaintMs) {
        // The limit lies 1000 ms beyond the wait, 1400 ms for the usual 400, so that the wait ends
        // by its condition. Dialogs and failures are handled meanwhile as in any other wait.
        QElapsedTimer clock;
        clock.start();
        waitUntil([&clock, ms] { return clock.elapsed() >= ms; }, ms + 1000, "settling");
    }

    // Searches all descendants for both type and object name and never returns null, so callers
    // can use the result directly.
    template <typename T>
    T* widget(QObject* parent, const char* name) {
        T* w = parent->findChild<T*>(QString::fromLatin1(name));
        if (!w) throw StepFailed(std::string("no widget '") + name + "' in the window");
        return w;
    }

    int node(const char* path) {
        // findNode reports an unknown path by an exception; it is thrown anew as StepFailed with a
        // text that points to the example file.
        try {
            return cli::findNode(session_.cfg, path);
        } catch (const std::exception& e) {
            throw StepFailed(std::string("the example system lacks a node: ") + e.what());
        }
    }

    QModelIndex nodeIndex(const char* path) {
        const QModelIndex index = window_.tree()->treeModel()->indexOfNode(node(path));
        if (!index.isValid())
            throw StepFailed(std::string("node '") + path + "' is not in the tree");
        return index;
    }

    // Gives the second part of a splitter `height` pixels, as a drag would.
    void split(const char* name, int height) {
        auto* splitter = widget<QSplitter>(&window_, name);
        const QList<int> sizes = splitter->sizes();
        if (sizes.size() != 2)
            throw StepFailed(std::string("splitter '") + name + "' is not in two");
        // The sum stays the same and only the border moves: sizes of 500 and 200 with a height of
        // 150 become 550 and 150. QSplitter still respects the minimum sizes of its parts, so a
        // caller that needs the exact height has to check it.
        const int total = sizes[0] + sizes[1];
        splitter->setSizes({total - height, height});
    }

    // Selects a node in the tree as a click would: the editor shows it.
    void select(const char* path) {
        const int n = node(path);
        const QModelIndex index = nodeIndex(path);
        ui::ConfigTreeView* tree = window_.tree();
        tree->setFocus();
        tree->setCurrentIndex(index);
        // scrollTo moves the view only as far as needed, so its result would depend on where the
        // tree stood before. Starting from the top gives the same picture in each run.
        tree->scrollToTop();
        tree->scrollTo(index);
        // Waits for the configuration's focused node and not for the tree's current row, so that
        // the selection has reached the session before a picture is taken.
        waitUntil([this, n] { return session_.cfg.focusedNode() == n; }, 2000,
                  std::string("the tree did not select '") + path + "'");
    }

    QTabWidget* commissioning() { return widget<QTabWidget>(&window_, "commissioningPane"); }

    QRect windowArea() const { return window_.frameGeometry(); }

    // A picture of what the screen shows over the main window.
    void shoot(const char* file, const QRect& mustShow = {}, const std::string& shown = {}) {
        // mustShow is in screen coordinates and is shifted into the picture: with the window at
        // (10, 20), a part at (110, 70) is looked for at (100, 50). The content is checked before
        // the outlines are drawn, since a line would pass for content in an unpainted window.
        const QRect area = windowArea();
        QImage image = grabScreen(area);
        requireContent(image, {}, file);
        if (!mustShow.isEmpty()) requireContent(image, mustShow.translated(-area.topLeft()), shown);
        QList<QRect> others;
        for (const QWidget* w : QApplication::topLevelWidgets())
            if (w != &window_ && w->isVisible() && w->frameGeometry().intersects(area))
                others.push_back(w->frameGeometry());
        outlineWindows(image, area, others);
        const QString path = out_.filePath(QString::fromLatin1(file));
        // The size is printed in KB rounded up, so 1025 bytes count as 2 KB.
        const qint64 bytes = savePng(image, path);
        std::cout << "zr80-screenshots: " << file << " (" << image.width() << "x" << image.height()
                  << ", " << (bytes + 1023) / 1024 << " KB)" << std::endl;
    }

    // Modal dialogs run their own event loop; this timer answers them, and
    // takes the write's picture while the transfer runs.
    void poll() {
        // Exceptions must not pass through Qt's event loop, so they end here and are kept for
        // checkFailure. The modal dialog is rejected because the step that opened it is blocked in
        // the dialog's loop and could not see the failure before the dialog closes.
        try {
            answerDialog();
            catchWrite();
        } catch (const std::exception& e) {
            if (!failure_) failure_ = e.what();
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
        }
    }

    void answerDialog() {
        // Looks at one modal dialog per poll and returns without waiting. Dialogs must come in the
        // order of expected_; anything else on the screen ends the run with its title and, for a
        // message box, its text.
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) {
            dialogSeen_.invalidate();
            return;
        }
        if (expected_.empty() || !expected_.front().matches(modal)) {
            QString text = modal->windowTitle();
            if (const auto* box = qobject_cast<QMessageBox*>(modal))
                text += QStringLiteral(": ") + box->text();
            throw StepFailed(
                "unexpected dialog \"" + text.simplified().toStdString() + "\"" +
                (expected_.empty() ? std::string() : " instead of " + expected_.front().name));
        }
        // The first poll that sees the dialog starts the clock, and a later one, at least kPaintMs
        // after it, handles it. Until then the polls return, so the dialog's loop is free to
        // paint.
        if (!dialogSeen_.isValid()) dialogSeen_.start();
        if (dialogSeen_.elapsed() < kPaintMs) return;
        // Copied and removed before handle runs, so the entry is gone even when handle throws, and
        // the next poll compares with the dialog that follows.
        const ExpectedDialog expected = expected_.front();
        expected_.pop_front();
        // One dialog may replace another with no poll in between that finds none. Without this
        // reset the second would inherit the first one's time and be pictured before it is
        // painted.
        dialogSeen_.invalidate();
        // The step is put back only when handle returns. If it throws, "answering ..." stays set
        // and shows up in main's error line.
        const std::string previous = watchdog_.step();
        watchdog_.setStep("answering " + expected.name);
        expected.handle(modal);
        watchdog_.setStep(previous);
    }

    void catchWrite() {
        // Active only from the answer to the compare dialog on, and only until one picture has
        // been taken.
        if (!watchWrite_ || writeShot_) return;
        ui::TFcom* com = window_.transferWindow();
        QProgressBar* bar = com->progressBar();
        // A maximum of 0 is how a QProgressBar shows a busy state without a known end; it would
        // also make the division below meaningless.
        if (!session_.transferWriting() || !com->isVisible() || !bar->isVisible() ||
            bar->maximum() <= 0)
            return;
        const double part = static_cast<double>(bar->value()) / bar->maximum();
        // Too early means another try at the next poll. If the bar jumps past kWriteTo between two
        // polls, no picture is taken and write() reports it.
        if (part < kWriteFrom || part > kWriteTo) return;
        // What the screen shows must be what the window holds now.
        com->repaint();
        window_.repaint();
        shoot("write.png", com->frameGeometry(), "the transfer window");
        // Set only after shoot has returned, so a picture that failed its check does not count as
        // taken.
        writeShot_ = true;
    }

    void click(QAbstractButton* button) {
        // A simulated click on a hidden or disabled button would have no effect and the run would
        // fail later with a misleading message; here the button is named.
        if (!button->isVisible() || !button->isEnabled())
            throw StepFailed("button \"" + button->text().toStdString() + "\" cannot be clicked");
        // Press and release are delivered within this call, so it returns only after the button's
        // handler, including the dialogs that handler runs.
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // ---------------------------------------------------------------- steps

    void startUp() {
        step("starting the window");
        QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen) throw StepFailed("no screen");
        // The free area may be exactly as large as the window; only a smaller one is refused.
        const QRect free = screen->availableGeometry();
        if (free.width() < kWindowWidth || free.height() < kWindowHeight)
            throw StepFailed("the screen is " + std::to_string(free.width()) + "x" +
                             std::to_string(free.height()) + ", the pictures need " +
                             std::to_string(kWindowWidth) + "x" + std::to_string(kWindowHeight));
        window_.setGeometry(QRect(free.topLeft(), QSize(kWindowWidth, kWindowHeight)));
        // The pointer below the window shows no hover texts.
        QCursor::setPos(free.bottomRight());
        window_.activateWindow();
        step("waiting for the emulated device");
        waitUntil([this] { return window_.isVisible() && session_.deviceOpen(); }, kConnectMs,
                  "the emulated device did not connect");
        settle();
        // The splitters are set only once the window is visible and has settled, as their sizes
        // are not final before the layout has run.
        split("Splitter1", kLogHeight);
        split("splitterCheck", kCheckHeight);
        click(widget<QPushButton>(&window_, "BClearInfo"));
    }

    void loadExample() {
        step("loading the example system");
        // An action is a QObject like a widget, so widget() finds it by name too.
        QAction* load = widget<QAction>(&window_, "actLoadFile");
        load->trigger();
        waitUntil([this] { return session_.files.fileName() == dialogs_.configFile(); }, 5000,
                  "the example system " + dialogs_.configFile() + " was not loaded");
        // Parents stand before their children in kOpenNodes. A node missing from the file ends the
        // run here, before the first picture.
        for (const char* path : kOpenNodes)
            window_.tree()->expand(nodeIndex(path));
    }

    void mainWindow() {
        step("main-window.png");
        select(kMainNode);
        // The pane is found as a QTabWidget; the cast is needed for refresh(), which brings the
        // check up to date before the picture.
        auto* pane = qobject_cast<ui::CommissioningPane*>(commissioning());
        if (!pane) throw StepFailed("the commissioning pane is not one");
        pane->setCurrentIndex(ui::CommissioningPane::kTabCheck);
        pane->refresh();
        settle();
        shoot("main-window.png");
    }

    void editor() {
        step("editor.png");
        select(kEditorNode);
        settle();
        shoot("editor.png", widget<QWidget>(&window_, "editorArea")->geometry(), "the editor");
    }

    void slotPlan() {
        step("slot-plan.png");
        select(kSlotPlanNode);
        QTabWidget* pane = commissioning();
        pane->setCurrentIndex(ui::CommissioningPane::kTabSlotPlan);
        settle();
        QWidget* plan = widget<QWidget>(&window_, "slotPlanView");
        // Everything in the pane that is not plan, such as the tab bar and the frames. With a pane
        // of 200 and a viewport of 160 that is 40, so a plan 300 high needs a pane of 340.
        auto* area = widget<QScrollArea>(&window_, "slotPlanArea");
        // The pane as high as the whole plan.
        const int around = pane->height() - area->viewport()->height();
        split("splitterCheck", plan->sizeHint().height() + around);
        settle();
        if (!plan->isVisible()) throw StepFailed("the slot plan is not visible");
        // The splitter may give less than asked for. A visible scroll bar means that the plan is
        // cut off, and a low tree that it has taken too much room; either way there is no picture.
        if (area->verticalScrollBar()->isVisible() ||
            widget<QWidget>(&window_, "vtData")->height() < kMinTreeHeight)
            throw StepFailed("the slot plan does not fit into the window");
        // The plan's position is relative to its parent, so it is mapped to the screen, as shoot
        // expects.
        shoot("slot-plan.png", QRect(plan->mapToGlobal(QPoint(0, 0)), plan->size()),
              "the slot plan");
    }

    void write() {
        step("writing the emulated device");
        commissioning()->setCurrentIndex(ui::CommissioningPane::kTabCheck);
        split("splitterCheck", kCheckHeight);
        // Without a window manager nobody places the transfer window: it
        // comes up over the middle of the main window, as one would put it.
        ui::TFcom* com = window_.transferWindow();
        com->move(window_.geometry().center() - QPoint(com->width() / 2, com->height() / 2));
        // Both dialogs must be queued before BWrite is clicked: the click blocks until the write
        // is over, and only poll() runs meanwhile.
        expected_.push_back(
            {"the compare dialog", [](QWidget* w) { return w->objectName() == "compareDialog"; },
             [this](QWidget* w) {
                 shoot("compare-before-write.png", w->frameGeometry(), "the compare dialog");
                 // Set between the picture and the click, so that catchWrite is ready before the
                 // transfer can start.
                 watchWrite_ = true;
                 click(widget<QPushButton>(w, "BSchreiben"));
             }});
        expected_.push_back({"the question before the write",
                             [](QWidget* w) {
                                 // Matched by a word of its text, so that a message box about
                                 // something else is reported as unexpected and not answered with
                                 // Yes.
                                 const auto* box = qobject_cast<QMessageBox*>(w);
                                 return box && box->text().contains(QStringLiteral("übertragen"));
                             },
                             [this](QWidget* w) {
                                 // The entry's matches has already found w to be a QMessageBox, so
                                 // a static cast is enough.
                                 auto* box = static_cast<QMessageBox*>(w);
                                 QAbstractButton* yes = box->button(QMessageBox::Yes);
                                 if (!yes) throw StepFailed("the question has no Yes");
                                 click(yes);
                             }});
        click(widget<QPushButton>(&window_, "BWrite"));
        // The click returns when the write has ended; the device's restart
        // and the status may follow.
        waitUntil([this] { return !session_.transferRunning(); }, kTransferMs,
                  "the write did not end");
        checkFailure();
        // A dialog still in the queue means that the window wrote without asking for it, or did
        // not get that far.
        if (!expected_.empty()) throw StepFailed(expected_.front().name + " did not come up");
        if (!writeShot_)
            throw StepFailed(
                "the write ended before its picture was taken (is latencyMs in device.json "
                "large enough?)");
        // The end of the transfer says nothing about its outcome, so the result is asked for
        // separately; anything but success ends the run.
        if (session_.lastTransferResult() != device::TransferResult::success)
            throw StepFailed("the write did not end verified (result " +
                             std::to_string(static_cast<int>(session_.lastTransferResult())) + ")");
        watchWrite_ = false;
        waitUntil([this] { return !window_.transferWindow()->isVisible(); }, 5000,
                  "the transfer window stayed open");
    }

    void commissioningTab() {
        step("commissioning.png");
        // The device restarts after the write; when it is back, the window
        // reads which device it holds.
        waitUntil(
            [this] {
                // The text is looked up anew in each pass, and the wait ends as soon as the log
                // holds the line.
                return widget<QPlainTextEdit>(&window_, "Minfo")
                    ->toPlainText()
                    .contains(QStringLiteral("Am USB-Port: "));
            },
            kConnectMs, "the device that came back after the write was not recognized");
        waitUntil(
            [this] {
                // The log line can appear while the read is still going on, so a second wait makes
                // sure that the device is open, nothing is being transferred and the transfer
                // window no longer covers the picture.
                return session_.deviceOpen() && !session_.transferRunning() &&
                       !window_.transferWindow()->isVisible();
            },
            kConnectMs, "the read of the device that came back did not end");
        select("Master");
        QTabWidget* pane = commissioning();
        pane->setCurrentIndex(ui::CommissioningPane::kTabCommission);
        split("splitterCheck", kCommissionHeight);
        settle();
        auto* table = widget<QTreeWidget>(&window_, "commissionTable");
        // One row per device of the loaded system: a missing row would otherwise go unnoticed in
        // the picture.
        if (table->topLevelItemCount() != session_.cfg.anzahlGeraete)
            throw StepFailed("the commissioning tab does not list every device");
        // Row 0 is the Master, the device just written, and column 1 its state.
        if (table->topLevelItem(0)->text(1) != QStringLiteral("geschrieben"))
            throw StepFailed("the Master is not shown as written after the write");
        if (table->verticalScrollBar()->isVisible())
            throw StepFailed("the commissioning tab does not show every device");
        shoot("commissioning.png");
        // Puts the splitter and the tab back, so that the next picture shows the window in its
        // usual layout.
        split("splitterCheck", kCheckHeight);
        pane->setCurrentIndex(ui::CommissioningPane::kTabCheck);
    }

    void firmware() {
        step("firmware.png");
        // The device restarts after the write and comes back.
        waitUntil([this] { return session_.deviceOpen(); }, kConnectMs,
                  "the emulated device did not come back after the write");
        auto* pages = widget<QTabWidget>(&window_, "PageControl1");
        // The page has to be in front before the click, because click() refuses a button that is
        // not visible.
        pages->setCurrentWidget(widget<QWidget>(&window_, "TabFirmware"));
        click(widget<QPushButton>(&window_, "BLoadFirmware"));
        waitUntil([this] { return session_.firmware().loaded(); }, 5000,
                  "the firmware file " + dialogs_.firmwareFile() + " was not loaded");
        // A loaded file alone is not enough: the tab must also show some text about it.
        if (widget<QPlainTextEdit>(&window_, "Mfirm")->toPlainText().isEmpty())
            throw StepFailed("the firmware tab shows nothing of the file");
        settle();
        shoot("firmware.png");
    }

    Session& session_;
    ui::TFZR80& window_;
    ScriptedDialogs& dialogs_;
    Watchdog& watchdog_;
    QDir out_;
    QTimer poll_;
    // The front is the next dialog to come; answerDialog takes entries off, and write() requires
    // the queue to be empty at the end.
    std::deque<ExpectedDialog> expected_;
    // Runs while an expected dialog waits to be painted, and is invalid when there is none.
    QElapsedTimer dialogSeen_;
    bool watchWrite_ = false;
    bool writeShot_ = false;
    // The first error from poll() or from an event handler of the window. It is never cleared, so
    // each later checkFailure throws as well.
    std::optional<std::string> failure_;
};

}  // namespace
}  // namespace zr80::screenshots

// Returns 0 when all steps went through, 2 for a bad command line and 1 for a failure during the
// run. No exec() is called on the application: the event loop turns inside the waits of Run.
int main(int argc, char* argv[]) {
    using namespace zr80::screenshots;
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Looked for before parsing, so that --help works without the options that are otherwise
    // required.
    if (std::find(args.begin(), args.end(), "--help") != args.end()) {
        printHelp();
        return 0;
    }
    Options options;
    try {
        options = parseOptions(args);
    } catch (const StepFailed& e) {
        std::cerr << "zr80-screenshots: " << e.what() << " (see zr80-screenshots --help)\n";
        return 2;
    }
    // Started only after the options are accepted, and before Qt, so that the time limit covers
    // the start of the application too.
    Watchdog watchdog(kTimeLimit);
    // Qt takes no options of its own here: the pictures need the screen as it is.
    int qtArgc = 1;
    // QApplication keeps a reference to the count, so qtArgc has to live as long as app. With a
    // count of 1 Qt sees the program's name only.
    zr80::ui::GuardedApplication app(qtArgc, argv);
    const bool german = zr80::app::prepareApplication(app);
    try {
        if (!german)
            throw StepFailed("Qt's German translations are missing (qt6-translations-l10n)");
        QDir out(options.outDir);
        // Creates the directory itself together with missing parents, and also succeeds when it
        // already exists.
        if (!out.mkpath(QStringLiteral(".")))
            throw StepFailed("cannot create " + options.outDir.toStdString());
        // The order of these three matters: each uses the ones before it and is destroyed ahead of
        // them, so Run's references stay valid for its whole life.
        ScriptedDialogs dialogs(options.configFile, options.firmwareFile);
        zr80::app::MainProgram program(options.device, false, &dialogs);
        Run run(program, dialogs, watchdog, out);
        // Set before start(), so that an error during the start-up of the window already reaches
        // the run.
        app.setErrorReporter([&run](const QString& message) { run.windowError(message); });
        program.start(german);
        run.execute();
        return 0;
    } catch (const std::exception& e) {
        // The watchdog still holds the step that was under way, which tells where in the run the
        // error came up.
        std::cerr << "zr80-screenshots: " << e.what() << " (while: " << watchdog.step() << ")\n";
    }
    return 1;
}
