/*
 * Builds the main window around the Session it is given and carries messages both ways: menus,
 * buttons and timers call into the session, and a listener brings its changes back into the title,
 * status bar, edit menu and buttons. The constructor makes the pages before the status bar,
 * transfer port and tab order, which use widgets from those pages. Reading, writing, updating and
 * recognizing a device run under a WindowTransferPort::Busy guard, and one timer follows the
 * deadline the session gives for a pending wait. startUp comes after construction: it places the
 * window and starts the delayed device search. The first showing then sizes the splitters.
 */
#include "ui/main_window.h"

#include <chrono>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <iterator>

#include "base/utf8_path.h"
#include "model/printable.h"
#include "model/str_to_int.h"
#include "session/commissioning.h"
#include "slotplan/slot_plan.h"
#include "slotplan/slot_plan_drawing.h"
#include "ui/calibration_windows.h"
#include "ui/check_panel.h"
#include "ui/config_tree_view.h"
#include "ui/connection_check_window.h"
#include "ui/context_menu_window.h"
#include "ui/editor_panels.h"
#include "ui/hex_converter_window.h"
#include "ui/icons.h"
#include "ui/info_window.h"
#include "ui/log_pane.h"
#include "ui/report_pdf.h"
#include "ui/slot_plan_painter.h"
#include "ui/transfer_window.h"
#include "ui/tree_model.h"
#include "ui/window_placement.h"

namespace zr80::ui {

namespace {

// Design sizes; the layouts keep their proportions.
constexpr int kClientWidth = 1067;
// The starting heights are taken from this one: the pages get 908 - 28 - 252 = 628, and tree and
// editor get 908 - 252 - 190 = 466.
constexpr int kClientHeight = 908;
// The starting width of the editor beside the tree; half of it, 204, is the least width its scroll
// area can be pushed to.
constexpr int kEditorWidth = 408;
constexpr int kEditorMargin = 4;
// Both the starting height of the bottom area and the most fitSplittersToWindow gives it.
constexpr int kBottomHeight = 252;
// Used like kBottomHeight: a starting height and later an upper limit.
constexpr int kCheckHeight = 190;
// The least height of the check and of the log on a small screen.
constexpr int kMinPaneHeight = 90;
constexpr int kBottomLeftWidth = 156;
constexpr int kBottomRightWidth = 160;
// The panels inside the bar are at least 6 lower than this, so 22.
constexpr int kStatusHeight = 28;
constexpr int kStatFreeWidth = 100;
constexpr int kStatUsbWidth = 284;

// Default placement without start settings.
constexpr int kTaskbarAllowance = 30;
// Upper limits only: a smaller screen makes the window smaller, see placeByDefault.
constexpr int kDefaultMaxWidth = 1000;
constexpr int kDefaultMaxHeight = 880;

// The time from startUp to the single search for a device that is already connected.
constexpr int kUsbSearchDelayMs = 2000;
constexpr const char* kMsgCloseWhileTransfer =
    "Das Programm kann erst nach dem Ende der laufenden Übertragung zum Gerät geschlossen "
    "werden - ein Abbruch mitten im Schreiben ließe das Gerät mit unvollständigen Daten zurück.";

// The green of the firmware panel while a file is loaded.
constexpr QRgb kLoadedGreen = 0x008000;

// The light yellow of the hint window (red 254, green 252, blue 214).
constexpr QRgb kHintColour = 0xFEFCD6;
constexpr int kFileHintHeight = 70;
// The height the version hint starts from; showVersionHint lets it grow when the lines need more.
constexpr int kVersionHintHeight = 120;

// These indices follow the order of the addTab calls in the constructor. Moving or inserting a
// page there means changing them too, or the wrong tabs are hidden.
constexpr int kTabConfig = 0;
constexpr int kTabUsbTest = 2;
constexpr int kTabEmpty = 3;

// The button gets its parent through the layout, at once or when a row filled beforehand is added
// to a page's layout. The object name is set only when one is given; findChild reaches a button by
// that name.
QPushButton* addButton(QLayout* layout, const QString& caption, const QString& name = {}) {
    auto* b = new QPushButton(caption);
    if (!name.isEmpty()) b->setObjectName(name);
    layout->addWidget(b);
    return b;
}

// The name matters beyond styling: the constructor finds the firmware page's memo again through
// it.
QPlainTextEdit* makeMemo(const QString& name) {
    auto* memo = new QPlainTextEdit;
    memo->setObjectName(name);
    memo->setReadOnly(true);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    return memo;
}

QLabel* makeStatusPanel(const QString& name, const QString& caption) {
    auto* label = new QLabel(caption);
    label->setObjectName(name);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setMinimumHeight(kStatusHeight - 6);
    return label;
}

}  // namespace

// The borderless hint window without a task-bar entry, holding one memo.
class TFZR80::TFmymsg : public QWidget {
  public:
    // The window must not take the activation from its owner: showHint hides the hint as soon as
    // the main window is not the active one.
    explicit TFmymsg(QWidget* owner)
        : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus) {
        setObjectName(QStringLiteral("Fmymsg"));
        setAttribute(Qt::WA_ShowWithoutActivating);
        memo_ = new QPlainTextEdit(this);
        memo_->setObjectName(QStringLiteral("Mmymsg"));
        memo_->setReadOnly(true);
        memo_->setFrameShape(QFrame::NoFrame);
        memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        QPalette pal = memo_->palette();
        // Base colours the memo's text area and Window the margin of 4 around it. The same palette
        // on both makes them look like one surface.
        pal.setColor(QPalette::Base, QColor(kHintColour));
        pal.setColor(QPalette::Window, QColor(kHintColour));
        pal.setColor(QPalette::Text, Qt::black);
        memo_->setPalette(pal);
        setPalette(pal);
        setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(4, 4, 4, 4);
        layout->addWidget(memo_);
    }
    // The lines are kept beside the memo's text because heightFor measures them one by one.
    void setLines(const QStringList& lines) {
        lines_ = lines;
        memo_->setPlainText(lines.join(u'\n'));
    }
    // The height the lines take at `width`, wrapped as the text box wraps
    // them, margins included.
    int heightFor(int width) const {
        // Both sides count the layout's 4, the memo's frame and the document's own margin. With no
        // frame and a document margin of 4 this is 2 * (4 + 0 + 4) = 16, which leaves 268 for the
        // text in a panel 284 wide.
        const int margins = 2 * (4 + memo_->frameWidth() +
                                 static_cast<int>(std::ceil(memo_->document()->documentMargin())));
        const QFontMetrics metrics(memo_->font());
        int height = margins;
        // Each line is wrapped and measured by itself, in a rectangle so high that it sets no
        // limit. An empty line is measured as a blank, so that it still takes one row, and the
        // width is kept at 1 or more for very narrow panels.
        for (const QString& line : lines_)
            height +=
                metrics
                    .boundingRect(QRect(0, 0, std::max(1, width - margins), 100000),
                                  Qt::TextWordWrap, line.isEmpty() ? QStringLiteral(" ") : line)
                    .height();
        return height;
    }

  private:
    QPlainTextEdit* memo_;
    QStringList lines_;
};

// The caption, the file name or the device changed: the status bar follows.
// A step was taken, undone or redone: title and "Bearbeiten" follow.
class TFZR80::StatusListener : public zr80::ConfigurationListener,
                               public zr80::device::ConnectionListener,
                               public zr80::HistoryListener {
  public:
    // Registers with three sources that call back into the window. It must therefore be made after
    // the status panels, the buttons and the edit actions, which those calls use.
    StatusListener(zr80::Session& session, TFZR80& window) : session_(session), window_(window) {
        session_.cfg.addListener(this);
        session_.addDeviceListener(this);
        session_.history.addListener(this);
    }
    // The three sources were given this object's address, so it has to be withdrawn from each of
    // them before the object goes. Session and window must both still exist at that time.
    ~StatusListener() override {
        session_.history.removeListener(this);
        session_.removeDeviceListener(this);
        session_.cfg.removeListener(this);
    }
    // The sources know one address only: a copy would not be registered, yet its destructor would
    // try to withdraw itself.
    StatusListener(const StatusListener&) = delete;
    StatusListener& operator=(const StatusListener&) = delete;

    // Asks the session to renew its status and paints nothing itself; the painting is done in
    // updateStatus.
    void statusChanged() override { session_.refreshStatus(); }
    // The panels show the new state first. The recognition that may follow is only queued here and
    // does not run inside this notification.
    void connectionStatusChanged() override {
        window_.updateStatus();
        window_.recognizeUpdatedDevice();
    }
    void historyChanged() override { window_.updateHistory(); }

  private:
    zr80::Session& session_;
    TFZR80& window_;
};

// The order of the steps is binding. The config page makes the commissioning pane whose panel the
// status bar takes, the bottom area makes the read and write buttons and the log's memo, and
// findChild sees the pages' widgets only after setCentralWidget has put them under the window. The
// log is attached to its memo here and not kept.
TFZR80::TFZR80(zr80::Session& session, LogPane& log, QWidget* parent)
    : QMainWindow(parent), session_(session) {
    setObjectName(QStringLiteral("FZR80"));
    setWindowIcon(makeAppIcon());

    // The tree and its context menu window do not exist yet. The menu's actions reach them through
    // members when they are triggered, not while the menu is built.
    buildMenu();

    pageControl_ = new QTabWidget;
    pageControl_->setObjectName(QStringLiteral("PageControl1"));
    pageControl_->addTab(buildConfigPage(), QStringLiteral("Konfigurationsdaten"));
    pageControl_->addTab(buildFirmwarePage(), QStringLiteral("Firmware-Update"));
    pageControl_->addTab(buildUsbTestPage(), QStringLiteral("USB Test"));
    pageControl_->addTab(new QWidget, QStringLiteral("-empty-"));
    // A hidden tab keeps its index, so the constants for the tabs stay valid.
    pageControl_->setTabVisible(kTabUsbTest, false);
    pageControl_->setTabVisible(kTabEmpty, false);
    pageControl_->setCurrentIndex(kTabConfig);

    auto* splitter1 = new QSplitter(Qt::Vertical);
    splitterLog_ = splitter1;
    splitter1->setObjectName(QStringLiteral("Splitter1"));
    splitter1->setChildrenCollapsible(false);
    splitter1->addWidget(pageControl_);
    splitter1->addWidget(buildBottomArea());
    // When the window grows, the additional height goes to the pages, and the bottom area keeps
    // its own.
    splitter1->setStretchFactor(0, 1);
    splitter1->setStretchFactor(1, 0);
    splitter1->setSizes({kClientHeight - kStatusHeight - kBottomHeight, kBottomHeight});

    // The window scrolls its content when it is made smaller than the
    // content can shrink.
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("scrollBox"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The splitter follows the size of the window down to its least size; below that the scroll
    // bars appear.
    scroll->setWidgetResizable(true);
    scroll->setWidget(splitter1);
    setCentralWidget(scroll);

    buildStatusBar();

    // Only set up here. startUp starts it, so that no device is searched for before the window has
    // its place.
    timUsbCon_ = new QTimer(this);
    timUsbCon_->setObjectName(QStringLiteral("TimUSBcon"));
    timUsbCon_->setInterval(kUsbSearchDelayMs);
    timUsbCon_->setSingleShot(true);
    connect(timUsbCon_, &QTimer::timeout, this, &TFZR80::TimUSBconTimer);

    fmymsg_ = new TFmymsg(this);
    fmymsg_->hide();

    hexConverter_ = new TFhextohhx(this);
    hexConverter_->hide();
    tfCom_ = new TFcom(this);
    tfCom_->hide();
    // The port works on these widgets by reference, so all of them must exist by now and live as
    // long as the port. The memo is looked up by name and dereferenced at once, which relies on
    // the firmware page being in the window already.
    transferPort_ = std::make_unique<WindowTransferPort>(*tfCom_, *bRead_, *bWrite_, *bStartUpdate_,
                                                         *findChild<QPlainTextEdit*>("Mfirm"));
    // The session holds a plain pointer to the port, which the destructor takes back.
    session_.setTransferWindow(transferPort_.get());
    session_.setCalibrationBeep([] { QApplication::beep(); });
    // The calibration buttons are not made by the page builders here; they are looked up by name,
    // and each one is connected only if it is found.
    if (auto* b = findChild<QPushButton*>(QStringLiteral("Bincal")))
        connect(b, &QPushButton::clicked, this, &TFZR80::BincalClick);
    if (auto* b = findChild<QPushButton*>(QStringLiteral("BCalAnaOut")))
        connect(b, &QPushButton::clicked, this, &TFZR80::BCalAnaOutClick);
    auto* mfirm = findChild<QPlainTextEdit*>("Mfirm");
    // Lines for the firmware memo pass through printableText before they are shown, as the tooltip
    // and the error texts do.
    session_.firmware().setPane([mfirm](const std::string& line) {
        mfirm->appendPlainText(QString::fromStdString(zr80::printableText(line)));
    });
    // The update's waits for the boot loader and the application end at the
    // deadline the transfers give; this timer only wakes the window then.
    deviceWait_ = new QTimer(this);
    deviceWait_->setSingleShot(true);
    connect(deviceWait_, &QTimer::timeout, this, [this] {
        {
            // The inner block ends the guard before the timer is set again, so the port is held
            // busy only while the session works on the expired wait.
            const WindowTransferPort::Busy busy(*transferPort_);
            session_.expireDeviceWait(std::chrono::steady_clock::now());
        }
        armDeviceWaits();
    });
    // The transfer window gets a question to ask, not a value, so its answer is that of the moment
    // it asks.
    tfCom_->setTransferRunning([this] { return session_.transferRunning(); });

    contextTree_ = new TFcontextTree(session_.contextMenu, this);
    contextTree_->hide();
    connect(vtData_, &ConfigTreeView::contextPopupRequested, contextTree_, &TFcontextTree::popup);

    // Runs after the central widget is set, since Qt can order only widgets that are in the same
    // window.
    setTabOrderTreeEditorButtons();

    // The window's fields hand Ctrl+Z and Ctrl+Y to the window (eventFilter).
    for (QLineEdit* field : pageControl_->findChildren<QLineEdit*>())
        field->installEventFilter(this);

    log.attach(minfo_);
    // The listener hears of later changes only. The two updates after it bring in the state the
    // session already has.
    statusListener_ = std::make_unique<StatusListener>(session_, *this);
    updateStatus();
    updateHistory();

    // Arrivals and removals of HID interfaces reach the window from the
    // bus's watch, without polling; they are taken here, in the window's
    // thread. A firmware update goes on from the arrival of the boot loader,
    // so a sequence may run from here too.
    hidEvents_ = session_.watchDeviceEvents([this] {
        // The callback comes in the watch's thread. The queued call puts takeDeviceEvents into the
        // window's event loop; called directly it would touch widgets from the wrong thread.
        QMetaObject::invokeMethod(this, &TFZR80::takeDeviceEvents, Qt::QueuedConnection);
    });

    // The design height counts from below the menu bar, so the bar's height is added. startUp
    // replaces this size with the stored or the default one.
    resize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
    // The arrow keys move through the tree from the start.
    vtData_->setFocus();
}

TFZR80::~TFZR80() {
    // The watch's thread ends before anything it could call goes.
    hidEvents_.reset();
    // The port is a member and goes right after this body, while the session lives on and would
    // keep a pointer to it. The status listener, also a member, withdraws itself when it is
    // destroyed.
    session_.setTransferWindow(nullptr);
}

// Takes what the watch reported, in the window's thread. The session works the events off under
// the guard, then a newly opened device is recognized, and last the timer is set, because any of
// these steps may have begun, changed or ended a wait.
void TFZR80::takeDeviceEvents() {
    if (!hidEvents_) return;
    // Remembered before the events are processed: only the change from closed to open asks for a
    // recognition. Events that leave an open device open do not start another one.
    const bool wasOpen = session_.deviceOpen();
    {
        const WindowTransferPort::Busy busy(*transferPort_);
        session_.processDeviceEvents();
    }
    // The watch is told after the processing, and before a recognition can take its time.
    hidEvents_->taken();
    // A device that came is asked which device of which system it is.
    if (!wasOpen && session_.deviceOpen()) recognizeDevice();
    armDeviceWaits();
}

void TFZR80::buildMenu() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));

    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("mnuFile"));
    // The slot's type is left open, because the entries use members of TFZR80 and also
    // QWidget::close. The text is read as UTF-8 for its umlauts and the ellipsis. Without a key
    // the shortcut stays empty.
    const auto fileAction = [&](const char* text, const char* name, auto slot,
                                QKeySequence key = {}) {
        QAction* a = file->addAction(QString::fromUtf8(text));
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(key);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    fileAction("&new file", "actNewFile", &TFZR80::newFileClick, QKeySequence::New);
    fileAction("&load file", "actLoadFile", &TFZR80::loadFileClick, QKeySequence::Open);
    fileAction("&save file", "actSaveFile", &TFZR80::saveFileClick, QKeySequence::Save);
    fileAction("&Bericht als PDF…", "actReportPdf", &TFZR80::reportPdfClick);
    fileAction("&Verbindung prüfen", "actConnectionCheck", &TFZR80::connectionCheckClick);
    fileAction("Su&pport-Paket speichern...", "actSupportBundle", &TFZR80::supportBundleClick);
    // Leaving through the menu is an ordinary close, so it meets the same questions and the same
    // refusal in closeEvent as the window's own button.
    fileAction("e&xit", "actExit", &QWidget::close, QKeySequence(Qt::CTRL | Qt::Key_Q));

    // The operator's own edit menu; the hidden "Edit" below stays as it was.
    QMenu* steps = bar->addMenu(QStringLiteral("&Bearbeiten"));
    steps->setObjectName(QStringLiteral("mnuBearbeiten"));
    actUndo_ = steps->addAction(QStringLiteral("&Rückgängig"));
    actUndo_->setObjectName(QStringLiteral("actUndo"));
    // A text field would claim this key for its own undo; eventFilter keeps the window's fields
    // from doing so.
    actUndo_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    actUndo_->setEnabled(false);
    connect(actUndo_, &QAction::triggered, this, &TFZR80::undoClick);
    actRedo_ = steps->addAction(QStringLiteral("&Wiederholen"));
    actRedo_->setObjectName(QStringLiteral("actRedo"));
    actRedo_->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    actRedo_->setEnabled(false);
    connect(actRedo_, &QAction::triggered, this, &TFZR80::redoClick);
    // The tree's context menu, for the node in the editor, without the mouse.
    steps->addSeparator();
    // The actions count from 1, as the session's context menu does, while the array counts from 0:
    // action 1 lies in slot 0. The number is captured by value, since the loop variable is gone
    // when the entry is clicked.
    for (int action = 1; action <= kTreeActions; ++action) {
        QAction* a = steps->addAction(QString());
        a->setObjectName(QStringLiteral("actTree%1").arg(action));
        connect(a, &QAction::triggered, this,
                [this, action] { session_.contextMenu.pickAction(action); });
        treeActions_[static_cast<std::size_t>(action - 1)] = a;
    }
    steps->addSeparator();
    QAction* popup = steps->addAction(QStringLiteral("&Kontextmenü des Elements"));
    popup->setObjectName(QStringLiteral("actContextMenu"));
    popup->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10));
    connect(popup, &QAction::triggered, this, [this] {
        // The tree takes the focus first, then the menu opens at the place the tree gives for a
        // call by keyboard.
        vtData_->setFocus();
        contextTree_->popup(vtData_->keyboardPopupPoint());
    });
    // Texts and availability depend on the node and on the number of devices, so they are renewed
    // each time the menu is about to open. The call after this one fills in the texts once, as the
    // entries were made without any.
    connect(steps, &QMenu::aboutToShow, this, &TFZR80::updateTreeActions);
    updateTreeActions();

    QMenu* edit = bar->addMenu(QStringLiteral("Edit"));
    edit->setObjectName(QStringLiteral("mnuEdit"));
    edit->menuAction()->setVisible(false);

    QAction* info = bar->addAction(QStringLiteral("&Info"));
    info->setObjectName(QStringLiteral("actInfo"));
    connect(info, &QAction::triggered, this, [this] {
        TFinfo dialog(this);
        dialog.exec();
    });

    actHexToHhx_ = bar->addAction(QStringLiteral("&hextohhx"));
    actHexToHhx_->setObjectName(QStringLiteral("actHexToHhx"));
    connect(actHexToHhx_, &QAction::triggered, this, [this] {
        // The converter is centred only when it comes up anew. A click while it is open brings it
        // to the front and leaves it where the operator put it.
        if (!hexConverter_->isVisible()) placeCentredOn(*hexConverter_, *this);
        hexConverter_->show();
        hexConverter_->raise();
    });

    // F10 opens the first menu, as it does in other programs.
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    f10->setObjectName(QStringLiteral("shortcutMenuBar"));
    connect(f10, &QShortcut::activated, this,
            [this, file] { menuBar()->setActiveAction(file->menuAction()); });
}

void TFZR80::setTabOrderTreeEditorButtons() {
    // Scroll areas hold the focus without showing it: Tab passes them by.
    for (QScrollArea* area : findChildren<QScrollArea*>())
        area->setFocusPolicy(Qt::NoFocus);
    // Tab goes from the tree through the editor's fields to read and write.
    QWidget* last = vtData_;
    // The focus chain is a ring, so the walk ends when it is back at the tree, and the last widget
    // found inside the editor panels is kept. Without one, the tree itself stays the last and the
    // read button follows it directly.
    for (QWidget* w = vtData_->nextInFocusChain(); w != vtData_; w = w->nextInFocusChain())
        if (editorPanels_->isAncestorOf(w)) last = w;
    // The rest keeps the order it was built in: the check, the log, its
    // button, the page tabs.
    setTabOrder(last, bRead_);
    setTabOrder(bRead_, bWrite_);
}

// Names the entries after the device that holds the editor's current node and asks the session's
// context menu which of them can be used now.
void TFZR80::updateTreeActions() {
    const zr80::Configuration& cfg = session_.cfg;
    const int node = session_.editor.ix_now;
    // Nodes come in blocks of kBlockSize. Block 0 belongs to no device and device d fills block d
    // + 1, so a node in block 3 gives d = 2. A node in block 0, a negative one or one past the
    // last node gives -1.
    const int d =
        node >= zr80::kBlockSize && node < zr80::kNodeCount ? node / zr80::kBlockSize - 1 : -1;
    // A block beyond the present number of devices can be computed but holds no device; the texts
    // then go without a name.
    const bool device = d >= 0 && d < cfg.anzahlGeraete;
    // Ampersands of a device's name are shown, not taken as mnemonics.
    const QString name =
        device ? QString::fromStdString(
                     cfg.nodeValues[static_cast<std::size_t>(zr80::deviceBase(d))].caption)
                     .replace(u'&', QStringLiteral("&&"))
               : QString();
    const QString in = device ? QStringLiteral(" in \"%1\"").arg(name) : QString();
    const QString from = device ? QStringLiteral(" aus \"%1\"").arg(name) : QString();
    // The order is that of the action numbers, action 1 first. Devices count from 0, so with 3 of
    // them the entries offer to add "Slave 3" and to remove "Slave 2".
    const QString texts[kTreeActions] = {
        QStringLiteral("Als aktuelles &USB-Gerät setzen") +
            (device ? QStringLiteral(": \"%1\"").arg(name) : QString()),
        QStringLiteral("&Gerät hinzufügen: \"Slave %1\"").arg(cfg.anzahlGeraete),
        QStringLiteral("Gerä&t entfernen: \"Slave %1\"").arg(cfg.anzahlGeraete - 1),
        QStringLiteral("&Erweiterung (4in4out) hinzufügen") + in,
        QStringLiteral("Erweiterung (4in4out) e&ntfernen") + from,
        QStringLiteral("R&S232/RS485-Modul hinzufügen") + in,
        QStringLiteral("RS232/RS485-&Modul entfernen") + from,
    };
    for (int action = 1; action <= kTreeActions; ++action) {
        QAction* a = treeActions_[static_cast<std::size_t>(action - 1)];
        a->setText(texts[action - 1]);
        // Availability comes from the same numbering that pickAction uses, so text, state and
        // effect of an entry stay together only if all three keep the order.
        a->setEnabled(session_.contextMenu.actionAvailable(action));
    }
}

// Builds tree, editor and system check in nested splitters: tree and editor side by side, the
// check below them. It also makes the commissioning pane, so it has to run before buildStatusBar.
QWidget* TFZR80::buildConfigPage() {
    vtData_ = new ConfigTreeView(session_.cfg);
    // The model is given a function and asks the session through it for each device's row, so the
    // window keeps no copy of these rows.
    vtData_->treeModel()->setCommissionRows(
        [this](int device) { return session_.commissionRowOf(device); });
    vtData_->setObjectName(QStringLiteral("vtData"));

    // The editor's group boxes are stacked here, one shown per node kind.
    auto* editorPanel = new QWidget;
    editorPanel->setObjectName(QStringLiteral("editorPanel"));
    auto* editorLayout = new QVBoxLayout(editorPanel);
    editorLayout->setContentsMargins(kEditorMargin, kEditorMargin, kEditorMargin, kEditorMargin);
    editorPanels_ = new EditorPanels(session_.editor);
    editorLayout->addWidget(editorPanels_);
    // The stretch takes the spare height, which keeps the group boxes at the upper edge.
    editorLayout->addStretch(1);
    auto* editorArea = new QScrollArea;
    editorArea->setObjectName(QStringLiteral("editorArea"));
    editorArea->setWidgetResizable(true);
    editorArea->setWidget(editorPanel);
    editorArea->setMinimumWidth(kEditorWidth / 2);

    auto* splitter = new QSplitter(Qt::Horizontal);
    splitterData_ = splitter;
    splitter->setObjectName(QStringLiteral("splitterData"));
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(vtData_);
    splitter->addWidget(editorArea);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    // The tree starts with 1067 - 408 = 659; the stretch factors give it the later gains in width
    // as well.
    splitter->setSizes({kClientWidth - kEditorWidth, kEditorWidth});

    // Below tree and editor: the system check and the slot plan, both
    // following every change.
    commissioning_ = new CommissioningPane(session_);
    connect(commissioning_, &CommissioningPane::nodeActivated, this, [this](int index) {
        zr80::Configuration& cfg = session_.cfg;
        // An index that is not in the tree is ignored, and the focus stays where it was.
        if (!cfg.inTree(index)) return;
        // The node is revealed before it gets the focus. The tree then takes the keyboard, so that
        // the arrow keys go on from the chosen node.
        cfg.revealNode(index);
        cfg.focusNode(index);
        vtData_->setFocus();
    });
    auto* splitterCheck = new QSplitter(Qt::Vertical);
    splitterCheck_ = splitterCheck;
    splitterCheck->setObjectName(QStringLiteral("splitterCheck"));
    splitterCheck->setChildrenCollapsible(false);
    splitterCheck->addWidget(splitter);
    splitterCheck->addWidget(commissioning_);
    splitterCheck->setStretchFactor(0, 1);
    splitterCheck->setStretchFactor(1, 0);
    splitterCheck->setSizes({kClientHeight - kBottomHeight - kCheckHeight, kCheckHeight});

    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabConfig"));
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(splitterCheck);
    return page;
}

// Builds the row with the load and start buttons above the firmware memo. The names given here are
// used again: BloadhhxClick looks up the load panel and the constructor the memo.
QWidget* TFZR80::buildFirmwarePage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabFirmware"));
    auto* layout = new QVBoxLayout(page);
    auto* buttons = new QHBoxLayout;
    // Each button sits in a panel of its own; the load panel turns green
    // while a firmware file is loaded.
    const auto panel = [&buttons](const QString& name) {
        auto* p = new QFrame;
        p->setObjectName(name);
        // Without this the panel would not paint its palette's Window colour, and the green of a
        // loaded file would not show.
        p->setAutoFillBackground(true);
        auto* inner = new QHBoxLayout(p);
        inner->setContentsMargins(4, 4, 4, 4);
        buttons->addWidget(p);
        return inner;
    };
    // Starting needs a loaded file and a connected device.
    QPushButton* load =
        addButton(panel(QStringLiteral("Ploadhhx")), QStringLiteral("l&oad file firmware (*.hhx)"),
                  QStringLiteral("BLoadFirmware"));
    connect(load, &QPushButton::clicked, this, &TFZR80::BloadhhxClick);
    bStartUpdate_ =
        addButton(panel(QStringLiteral("Pupdatefirmware")),
                  QStringLiteral("&start update firmware"), QStringLiteral("BStartUpdate"));
    // Disabled until updateStatus has asked the session, which then decides about this button each
    // time the status changes.
    bStartUpdate_->setEnabled(false);
    connect(bStartUpdate_, &QPushButton::clicked, this, &TFZR80::BstartUpdateFirmwareClick);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addWidget(makeMemo(QStringLiteral("Mfirm")), 1);
    return page;
}

QWidget* TFZR80::buildUsbTestPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabUsbTest"));
    auto* layout = new QVBoxLayout(page);
    auto* buttons = new QHBoxLayout;
    for (const char* caption :
         {"readSYS", "switch App", "switch Boot", "Button6", "Button7", "Button8"})
        addButton(buttons, QString::fromUtf8(caption));
    buttons->addStretch(1);
    layout->addLayout(buttons);
    auto* memos = new QHBoxLayout;
    memos->addWidget(makeMemo(QStringLiteral("MT1")));
    memos->addWidget(makeMemo(QStringLiteral("MT2")));
    layout->addLayout(memos, 1);
    return page;
}

// Builds the area under the pages: two columns of fixed width with the log's memo between them,
// which takes all the width that is left. It must run before the transfer port and the log are
// connected, as they need its buttons and its memo.
QWidget* TFZR80::buildBottomArea() {
    auto* bottom = new QWidget;
    bottom->setObjectName(QStringLiteral("PBottom"));
    auto* layout = new QHBoxLayout(bottom);
    layout->setContentsMargins(2, 2, 2, 2);

    auto* left = new QWidget;
    left->setObjectName(QStringLiteral("PLeft"));
    left->setFixedWidth(kBottomLeftWidth);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(4, 4, 4, 4);
    // Reading and writing come with the device link.
    bRead_ = addButton(leftLayout, QStringLiteral("&read"), QStringLiteral("BRead"));
    bWrite_ = addButton(leftLayout, QStringLiteral("&write"), QStringLiteral("BWrite"));
    bRead_->setEnabled(false);
    bWrite_->setEnabled(false);
    connect(bRead_, &QPushButton::clicked, this, &TFZR80::BreadClick);
    connect(bWrite_, &QPushButton::clicked, this, &TFZR80::BwriteClick);
    auto* test = new QWidget;
    test->setObjectName(QStringLiteral("PTest1"));
    auto* testLayout = new QVBoxLayout(test);
    testLayout->setContentsMargins(0, 8, 0, 0);
    for (const char* caption :
         {"readSYS", "buildPattern", "pattern", "adjSlot", "showCD[]", "slots", "showDev"})
        addButton(testLayout, QString::fromUtf8(caption));
    test->setVisible(false);
    leftLayout->addWidget(test);
    leftLayout->addStretch(1);
    layout->addWidget(left);

    minfo_ = makeMemo(QStringLiteral("Minfo"));
    layout->addWidget(minfo_, 1);

    auto* right = new QWidget;
    right->setObjectName(QStringLiteral("PRight"));
    right->setFixedWidth(kBottomRightWidth);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(4, 4, 4, 4);
    QPushButton* clear =
        addButton(rightLayout, QStringLiteral("c&lear info"), QStringLiteral("BClearInfo"));
    connect(clear, &QPushButton::clicked, this, &TFZR80::clearInfoClick);
    rightLayout->addStretch(1);
    layout->addWidget(right);
    return bottom;
}

// Puts the status bar together; it needs the commissioning pane, whose own panel is placed in the
// bar among the others.
void TFZR80::buildStatusBar() {
    auto* status = new QStatusBar;
    status->setObjectName(QStringLiteral("PStatus"));
    status->setFixedHeight(kStatusHeight);
    QLabel* free = makeStatusPanel(QStringLiteral("PStatfree"), QStringLiteral("-"));
    free->setFixedWidth(kStatFreeWidth);
    QLabel* file = makeStatusPanel(QStringLiteral("PStatFile"), QStringLiteral("- no USB -"));
    // Lets the panel paint its background, which updateStatus turns yellow for a warning; a label
    // leaves it out by default.
    file->setAutoFillBackground(true);
    // A long file name is cut at the panel's edge (its hint shows it whole)
    // rather than widening the window past a small screen.
    file->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The panel's enter and leave events reach eventFilter this way, which shows and hides the
    // hint window.
    file->installEventFilter(this);
    pStatFile_ = file;
    QLabel* usb = makeStatusPanel(QStringLiteral("PStatUSB"), QStringLiteral("- no USB -"));
    usb->setFixedWidth(kStatUsbWidth);
    usb->setAutoFillBackground(true);
    usb->installEventFilter(this);
    pStatUsb_ = usb;
    status->addWidget(free);
    status->addWidget(file, 1);
    status->addPermanentWidget(commissioning_->statusPanel());
    status->addPermanentWidget(usb);
    setStatusBar(status);
}

// Finishes what the constructor leaves open. serviceMode_ must be set before this call, since the
// service column and the converter's entry are shown or hidden here.
void TFZR80::startUp() {
    // The service entries stay hidden unless a service technician asked
    // for them (--service).
    vtData_->setColumnHidden(TreeModel::kColTest, !serviceMode_);
    actHexToHhx_->setVisible(serviceMode_);
    // The stored settings are used only when the session reports that it started with them;
    // otherwise the window takes its default place.
    if (session_.startUpWithStartIni())
        applyPlacement(session_.files.startSettings());
    else
        placeByDefault();
    timUsbCon_->start();
}

// Collects state, place and splitter sizes in the form applyPlacement and showEvent take back.
zr80::WindowPlacement TFZR80::placement() const {
    zr80::WindowPlacement p;
    const Qt::WindowStates st = windowState();
    // Window states can be combined, and the first match counts: a window minimized while it was
    // maximized is noted as maximized.
    p.state = st & Qt::WindowFullScreen  ? zr80::kWindowFullScreen
              : st & Qt::WindowMaximized ? zr80::kWindowMaximized
              : st & Qt::WindowMinimized ? zr80::kWindowMinimized
                                         : zr80::kWindowNormal;
    // A maximized window keeps the place it returns to.
    const QRect r = p.state == zr80::kWindowNormal ? QRect(pos(), size()) : normalGeometry();
    // In the normal state the corner is that of the frame, from pos, while the size is that of the
    // content. move and resize take them in just this way, so storing and restoring does not shift
    // the window.
    p.top = r.y();
    p.left = r.x();
    p.height = r.height();
    p.width = r.width();
    // The sizes are stored under the splitter's name, since showEvent looks for them by name and
    // not by position.
    for (const auto& [name, splitter] : splitters()) {
        const QList<int> sizes = splitter->sizes();
        p.splitters.push_back({name, std::vector<int>(sizes.begin(), sizes.end())});
    }
    return p;
}

// The names are keys in the stored settings. After a renaming, sizes stored under the old name
// would no longer be found.
std::vector<std::pair<std::string, QSplitter*>> TFZR80::splitters() const {
    return {{"data", splitterData_}, {"check", splitterCheck_}, {"log", splitterLog_}};
}

void TFZR80::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Only the first showing sets the sizes. Later ones, such as after hiding, leave the splitters
    // as the operator has moved them.
    if (splittersPlaced_) return;
    // The layouts have their sizes now: the splitters take theirs.
    splittersPlaced_ = true;
    // Once shown, the window has its frame and its layout its least size:
    // either may have taken a window placed from the start settings past
    // the screen's edge.
    if (keepInsideAtShow_) QTimer::singleShot(0, this, [this] { keepFrameInsideScreen(); });
    // Stored sizes count only if the name is known and there is one size for each pane. If a name
    // occurs twice, the later entry wins.
    bool restored = false;
    for (const auto& [name, splitter] : splitters())
        for (const zr80::SplitterSizes& kept : keptSplitters_)
            if (kept.name == name && static_cast<int>(kept.sizes.size()) == splitter->count()) {
                splitter->setSizes(QList<int>(kept.sizes.begin(), kept.sizes.end()));
                restored = true;
            }
    // One restored splitter is enough to skip the fitting, which would overwrite the log's and the
    // check's sizes. A splitter without stored sizes then keeps those from its construction.
    if (!restored) fitSplittersToWindow();
}

// Moves and shrinks the shown window until its whole frame is on the screen. It runs from the
// event loop after the first showing.
void TFZR80::keepFrameInsideScreen() {
    // A maximized, minimized or full-screen window is placed by the system, so it is left alone.
    if (windowState() != Qt::WindowNoState) return;
    const QRect frame = frameGeometry();
    const QRect inside = insideAvailableScreens(frame);
    if (inside == frame) return;
    move(inside.topLeft());
    // resize counts without the frame, so only the difference is taken off: a frame 1020 wide that
    // must fit in 1000 makes the content 20 narrower.
    resize(size() - (frame.size() - inside.size()));
}

void TFZR80::fitSplittersToWindow() {
    // The tree gets the room first: the log and the check take a share of
    // the height, at most their design heights and at least a few lines.
    const int total = splitterLog_->height();
    // A quarter of the height, within limits: 880 gives 220, 1200 would give 300 and is held at
    // 252, and 300 would give 75 and is raised to 90.
    const int log = std::clamp(total / 4, kMinPaneHeight, kBottomHeight);
    // The least height of the log can exceed a very small total; the other pane then gets 0 and
    // not a negative size.
    splitterLog_->setSizes({std::max(total - log, 0), log});
    const int upper = splitterCheck_->height();
    // A third of the height here: 450 gives 150, while 628 would give 209 and is held at 190.
    const int check = std::clamp(upper / 3, kMinPaneHeight, kCheckHeight);
    splitterCheck_->setSizes({std::max(upper - check, 0), check});
}

// Applies the stored start settings. Each value may be missing, and the window then keeps what it
// has.
void TFZR80::applyPlacement(const zr80::HthParseResult& settings) {
    // The splitters take their sizes when the window is shown.
    keptSplitters_ = settings.splitters;
    // Starts from the present place and size, so that a file with only a width changes only the
    // width.
    QRect r(pos(), size());
    if (settings.top) r.moveTop(*settings.top);
    if (settings.left) r.moveLeft(*settings.left);
    if (settings.height) r.setHeight(*settings.height);
    if (settings.width) r.setWidth(*settings.width);
    // A window too small to work in takes the default place. Any other is
    // brought inside the screen it lands on (the primary one when it lands
    // on none), so that its menus can be reached, even when the settings
    // come from another screen or were edited by hand.
    if (r.width() < 200 || r.height() < 150) {
        // keepInsideAtShow_ stays unset on this way, and the stored window state below is still
        // applied.
        placeByDefault();
    } else {
        // The window never gets smaller than its layout allows.
        r = insideAvailableScreens(r);
        // Place first, then size, both already limited to the screen. The frame is not known
        // before the window is shown, so the flag set below asks for a second look at that time.
        move(r.topLeft());
        resize(r.size());
        keepInsideAtShow_ = true;
    }
    // By the state's number in the file.
    static constexpr Qt::WindowState kStates[] = {Qt::WindowNoState, Qt::WindowMinimized,
                                                  Qt::WindowMaximized, Qt::WindowFullScreen};
    // The table must have one entry for every state number, or the clamped index below could point
    // past its end.
    static_assert(std::size(kStates) == zr80::kWindowFullScreen + 1);
    // The number comes from a file, so it is clamped before it serves as an index: 7 becomes 3,
    // full screen. Without a state the window's present one stays.
    if (settings.state)
        setWindowState(
            kStates[std::clamp(*settings.state, zr80::kWindowNormal, zr80::kWindowFullScreen)]);
}

// Lets the window close only when no transfer runs and the session and its files both agree; each
// refusal ignores the event, which keeps the window open.
void TFZR80::closeEvent(QCloseEvent* event) {
    // The hint is a window of its own and would otherwise stand over the questions that may
    // follow.
    hideHint();
    if (session_.transferRunning()) {
        // Closing would end the program in the middle of the sequence: a
        // device half written or left in its boot loader.
        event->ignore();
        QApplication::beep();
        session_.log.info(kMsgCloseWhileTransfer, true);
        return;
    }
    // mayClose is reached only if the unsaved changes were settled, so a refusal at the first
    // question ends the matter without a second one.
    if (!session_.settleUnsavedChanges(placement()) || !session_.files.mayClose(placement())) {
        event->ignore();
        return;
    }
    event->accept();
}

// Serves two kinds of watched widgets: the text fields, for their undo and redo keys, and the two
// status panels, for showing their hints while the mouse is over them.
bool TFZR80::eventFilter(QObject* watched, QEvent* event) {
    // Ctrl+Z / Ctrl+Y (Ctrl+Shift+Z) in a field of the window are the
    // window's Rückgängig / Wiederholen, not the field's own undo: a field
    // undone on its own could be committed emptied with the next Tab.
    if (event->type() == QEvent::ShortcutOverride) {
        // Null for any watched object that is not a text field, such as the status panels; the
        // test below then lets the event pass.
        auto* field = qobject_cast<QLineEdit*>(watched);
        const auto* key = static_cast<QKeyEvent*>(event);
        // The platform's own keys for undo and redo differ, so the combinations of the menu are
        // also named one by one and work everywhere.
        const bool historyKey =
            key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo) ||
            key->keyCombination() == QKeyCombination(Qt::CTRL, Qt::Key_Y) ||
            key->keyCombination() == QKeyCombination(Qt::CTRL | Qt::SHIFT, Qt::Key_Z);
        // Fields in other windows, such as dialogs, keep their own undo.
        if (field && field->window() == this && historyKey) {
            // What was typed goes with the step the key undoes or redoes.
            field->setModified(false);
            // Qt asks with this event whether the field wants the key for itself. Ignoring it and
            // returning true keeps the field from seeing the question, so the key goes on to the
            // menu's shortcut.
            event->ignore();
            return true;
        }
    }
    if (watched == pStatFile_) {
        // Without any lines there is nothing to show, so entering the panel brings up no empty
        // window.
        if (event->type() == QEvent::Enter && !session_.statusView().fileHint.empty())
            showFileHint();
        if (event->type() == QEvent::Leave) hideHint();
    }
    if (watched == pStatUsb_) {
        if (event->type() == QEvent::Enter && !session_.statusView().deviceHint.empty())
            showVersionHint();
        if (event->type() == QEvent::Leave) hideHint();
    }
    return QMainWindow::eventFilter(watched, event);
}

void TFZR80::showFileHint() {
    // The window's upper edge lies 68 above the lower edge of the main window's frame.
    showHint(*pStatFile_, kFileHintHeight, 68, session_.statusView().fileHint);
}

// Shows the lines in the shared hint window above the given panel. `height` is the height without
// growth, and `aboveBottom` is how far the upper edge then lies above the lower edge of the main
// window's frame.
void TFZR80::showHint(const QLabel& panel, int height, int aboveBottom,
                      const std::vector<std::string>& lines, bool growToFit) {
    // In an inactive window no hint comes up, and one still showing is taken away.
    if (!isActiveWindow()) {
        hideHint();
        return;
    }
    // Only the horizontal position is taken from the panel; the vertical one comes from the frame.
    const QPoint at = panel.mapToGlobal(QPoint(0, 0));
    const QRect frame = frameGeometry();
    QStringList texts;
    for (const std::string& l : lines)
        texts << QString::fromUtf8(l);
    // Must come before heightFor, which measures the lines stored by this call.
    fmymsg_->setLines(texts);
    // More lines than the window was made for (the boot loader's before the
    // versions'): it grows upwards, so that none is cut off.
    const int grow = growToFit ? std::max(0, fmymsg_->heightFor(panel.width()) - height) : 0;
    // If the version hint needs 150 and starts from 120, it grows by 30. Its upper edge moves from
    // 118 to 148 above the frame's lower edge, and its own lower edge stays where it was.
    fmymsg_->setFixedSize(panel.width(), height + grow);
    fmymsg_->move(at.x() + 7, frame.y() + frame.height() - aboveBottom - grow);
    fmymsg_->show();
    fmymsg_->raise();
}

void TFZR80::hideHint() {
    fmymsg_->hide();
}

QWidget* TFZR80::hintWindow() const {
    return fmymsg_;
}

// Puts the window in the upper left corner with the default size or what the screen allows. If
// there is no screen at all, place and size stay as they are.
void TFZR80::placeByDefault() {
    const QScreen* s = screen();
    if (!s) s = QGuiApplication::primaryScreen();
    if (!s) return;
    const int width = std::min(s->availableGeometry().width(), kDefaultMaxWidth);
    // The height is that of the whole screen less an allowance of 30: a screen of 1920 x 1080
    // gives 1000 x 880, one of 800 x 600 without docked bars at its sides gives 800 x 570.
    const int height = std::min(s->geometry().height() - kTaskbarAllowance, kDefaultMaxHeight);
    move(0, 0);
    resize(width, height);
}

// Brings title, both panels and the device buttons in line with one status view of the session. It
// only shows and enables; what is allowed has been decided in that view.
void TFZR80::updateStatus() {
    using Panels = zr80::device::StatusPanels;
    const zr80::StatusView view = session_.statusView();
    const Panels& p = view.device;
    setWindowTitle(titleText());
    // Starts from a fresh palette every time, so that the yellow of an earlier warning goes when
    // the warning does.
    const auto paint = [](QLabel* panel, Panels::Colour colour) {
        QPalette pal;
        if (colour == Panels::Colour::warning) pal.setColor(QPalette::Window, QColor(kHintColour));
        panel->setPalette(pal);
    };
    pStatFile_->setText(QString::fromUtf8(view.fileCaption));
    paint(pStatFile_, view.fileColour);
    pStatUsb_->setText(QString::fromUtf8(p.usbCaption));
    paint(pStatUsb_, p.usbColour);
    // Taken from the palette just painted, so that the text colour is added and a warning's
    // background stays. If the text is neither connected nor disconnected, the colour of the text
    // stays the default.
    QPalette usb = pStatUsb_->palette();
    if (p.usbText == Panels::Text::connected) usb.setColor(QPalette::WindowText, QColor(0, 128, 0));
    if (p.usbText == Panels::Text::disconnected)
        usb.setColor(QPalette::WindowText, QColor(255, 0, 0));
    pStatUsb_->setPalette(usb);
    QFont font = pStatUsb_->font();
    font.setBold(p.usbText == Panels::Text::connected);
    pStatUsb_->setFont(font);
    bRead_->setEnabled(p.readEnabled);
    bWrite_->setEnabled(p.writeEnabled);
    bStartUpdate_->setEnabled(p.updateEnabled);
    // Says why an update cannot start; an empty reason leaves the button without a tooltip.
    bStartUpdate_->setToolTip(QString::fromStdString(zr80::printableText(p.updateBlockedReason)));
}

void TFZR80::showVersionHint() {
    showHint(*pStatUsb_, kVersionHintHeight, 118, session_.statusView().deviceHint, true);
}

// Joins the caption with its marks, so that emulated devices and unsaved changes together end it
// with " [Emulation] *". updateStatus and updateHistory both use it, so neither overwrites the
// other's mark.
QString TFZR80::titleText() const {
    QString title = QString::fromUtf8(zr80::kWindowCaption);
    if (session_.devicesEmulated()) title += QStringLiteral(" [Emulation]");
    if (session_.history.modified()) title += QStringLiteral(" *");
    return title;
}

void TFZR80::updateHistory() {
    setWindowTitle(titleText());
    const zr80::History& h = session_.history;
    // A step without a name gives the bare verb. A step named "A & B" gives "&Rückgängig: A && B",
    // where only the first ampersand marks a key.
    const auto named = [](const char* verb, const std::string& name) {
        QString text = QString::fromUtf8(verb);
        // An ampersand of the step's name shows; it is no mnemonic.
        if (!name.empty())
            text +=
                QStringLiteral(": ") + QString::fromUtf8(name).replace(u'&', QStringLiteral("&&"));
        return text;
    };
    actUndo_->setText(named("&Rückgängig", h.undoName()));
    actUndo_->setEnabled(h.canUndo());
    actRedo_->setText(named("&Wiederholen", h.redoName()));
    actRedo_->setEnabled(h.canRedo());
}

void TFZR80::dropTyping() {
    // What was typed and not committed goes with the step: the field shows
    // the restored value, and leaving it commits nothing.
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    // No focused widget, or one that is not a text field, gives null and is passed over; fields of
    // other windows keep what was typed in them.
    if (field && field->window() == this) field->setModified(false);
}

void TFZR80::undoClick() {
    // Comes before the step, while the field with the uncommitted text still has the focus. The
    // shortcuts clear the mark in eventFilter already, but a click in the menu arrives here
    // without that.
    dropTyping();
    session_.history.undo();
}

void TFZR80::redoClick() {
    dropTyping();
    session_.history.redo();
}

void TFZR80::newFileClick() {
    // The placement is read at the click, so the session gets the window as it stands at that
    // moment.
    session_.newFile(placement());
}

void TFZR80::loadFileClick() {
    session_.loadFile(placement());
}

void TFZR80::saveFileClick() {
    session_.files.saveHthFile(placement());
}

void TFZR80::clearInfoClick() {
    minfo_->clear();
}

QWidget* TFZR80::hexConverter() const {
    return hexConverter_;
}

// Loads a firmware file and colours the panel by the result. The start button is not touched here;
// its state comes with updateStatus.
void TFZR80::BloadhhxClick() {
    auto* panel = findChild<QFrame*>(QStringLiteral("Ploadhhx"));
    const bool loaded = session_.firmware().loadHhxFile();
    // A fresh palette brings back the normal colour, so the green goes when a later load does not
    // succeed.
    QPalette pal;
    if (loaded) pal.setColor(QPalette::Window, QColor(kLoadedGreen));
    panel->setPalette(pal);
}

void TFZR80::BstartUpdateFirmwareClick() {
    // The guard needs a name: it is to last until the end of the method, and an unnamed object
    // would be gone before the next line.
    const WindowTransferPort::Busy busy(*transferPort_);
    session_.startFirmwareUpdate();
    // The update does not end with the call above. It goes on from device events or from a
    // deadline, and the timer has to be set for the latter.
    armDeviceWaits();
}

// Sets the one timer to the session's present deadline. It is called after each step that may
// change the wait, and starting a running timer again simply replaces the earlier time.
void TFZR80::armDeviceWaits() {
    const auto deadline = session_.deviceWaitDeadline();
    // Nothing is awaited any more, so a time still running from before must not wake the window.
    if (!deadline) {
        deviceWait_->stop();
        return;
    }
    long long left = std::chrono::duration_cast<std::chrono::milliseconds>(
                         *deadline - std::chrono::steady_clock::now())
                         .count();
    // While the boot loader is awaited the transfer window's bar moves.
    if (session_.awaitingBootLoader()) left = std::min(left, zr80::Session::kBootLoaderWaitTickMs);
    // A deadline already past gives a negative rest, which is raised to 0 and fires at the next
    // turn of the event loop. Waking early does no harm: the handler passes the actual time to the
    // session and then sets the timer again for what is left.
    deviceWait_->start(static_cast<int>(std::max<long long>(0, left)));
}

void TFZR80::BreadClick() {
    const WindowTransferPort::Busy busy(*transferPort_);
    session_.readFromDevice();
}

void TFZR80::BwriteClick() {
    const WindowTransferPort::Busy busy(*transferPort_);
    session_.writeToDevice();
}

void TFZR80::BincalClick() {
    // The button is not to stay pressed in after the click, whether a calibration follows or not.
    if (auto* b = findChild<QPushButton*>(QStringLiteral("Bincal"))) b->setChecked(false);
    // Without a channel to calibrate the session returns nothing, and the click ends with a beep.
    const std::optional<int> node = session_.calibrationTarget(calibration::ChannelKind::input);
    if (!node) {
        QApplication::beep();
        return;
    }
    // The window lives only as long as this method, so openFor has to do its whole work before it
    // returns.
    TFcalIn window(session_.inputCalibration(), *transferPort_, serviceMode_, this);
    window.openFor(*node);
}

void TFZR80::BCalAnaOutClick() {
    // As for the inputs, but asking for an output channel; the same beep answers when there is
    // none.
    const std::optional<int> node = session_.calibrationTarget(calibration::ChannelKind::output);
    if (!node) {
        QApplication::beep();
        return;
    }
    TFCalOut window(session_.outputCalibration(), *transferPort_, serviceMode_, this);
    window.openFor(*node);
}

void TFZR80::TimUSBconTimer() {
    // Once per run; later connections come with arrivals.
    timUsbCon_->stop();
    if (session_.findDevice()) recognizeDevice();
}

// Asks the session to recognize the connected device, under a guard of its own. The callers have
// none active at this point, as takeDeviceEvents ends its guard before.
void TFZR80::recognizeDevice() {
    const WindowTransferPort::Busy busy(*transferPort_);
    session_.recognizePluggedDevice();
}

void TFZR80::recognizeUpdatedDevice() {
    // Two conditions: the session is waiting for the device it has updated, and no transfer is
    // running that a recognition would disturb.
    if (!session_.updatedDeviceAwaited() || session_.transferRunning()) return;
    // This is called from within a notification of the session. The delay of 0 lets that call
    // finish first and starts the recognition from the event loop.
    QTimer::singleShot(0, this, [this] {
        // Asked again, since the device may have been recognized or a transfer begun between
        // queuing and running.
        if (session_.updatedDeviceAwaited() && !session_.transferRunning()) recognizeDevice();
    });
}

void TFZR80::reportPdfClick() {
    // Named after the system and the day, in the folder of the configuration
    // file (or the home folder while none is known).
    const std::string file = session_.files.fileName();
    // A name without a slash tells no folder and is treated like a missing one, so the home folder
    // is offered.
    const QString folder = file.find('/') != std::string::npos
                               ? QFileInfo(QString::fromStdString(file)).absolutePath()
                               : QDir::homePath();
    const QString preset = QDir(folder).filePath(QString::fromStdString(zr80::reportFileName(
        session_.cfg.nodeValues[zr80::kNodeSystem].text, session_.clock.today())));
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Bericht als PDF speichern"),
                                                preset, QStringLiteral("PDF-Dateien (*.pdf)"));
    if (path.isEmpty()) return;
    // The name "Plan" becomes "Plan.pdf", while "Plan.PDF" stays as it is.
    if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) path += QStringLiteral(".pdf");
    const QString error = writeReport(path);
    if (!error.isEmpty()) QMessageBox::warning(this, QStringLiteral("Bericht als PDF"), error);
}

// Writes the report to the given path and returns an empty text on success, otherwise the message
// for the operator. It shows no dialog itself.
QString TFZR80::writeReport(const QString& path) {
    const zr80::Configuration& cfg = session_.cfg;
    // Text and drawing are both taken from this one result, so they describe the same state of the
    // configuration.
    const zr80::Commissioning c = session_.commissioning();
    // Without a time slot plan there is nothing to draw; the reason is returned before any file is
    // written.
    if (!c.timed)
        return QStringLiteral("Der Bericht braucht den Zeitschlitzplan: %1")
            .arg(QString::fromStdString(zr80::printableText(c.noTiming)));
    const zr80::SlotPlanDrawing drawing = c.drawing();
    // The text refers to the drawing as an image resource; the picture for it is painted by the
    // function handed to writeReportPdf.
    const std::string html = zr80::commissioningReport(cfg, c, session_.reportInfo(),
                                                       zr80::ReportPicture::imageResource);
    const QString title = QString::fromStdString(
        zr80::printableText(zr80::trim(cfg.nodeValues[zr80::kNodeSystem].text)));
    // The painter function holds the drawing by reference, which must therefore live until this
    // call returns.
    const QString error = writeReportPdf(
        path, html, QSizeF(drawing.width, drawing.height),
        [&drawing](QPainter& p) { paintSlotPlan(p, drawing); }, title);
    if (error.isEmpty())
        session_.log.info(
            "Bericht \"" + zr80::displayPath(path.toStdString()) + "\" wurde gespeichert", true);
    return error;
}

void TFZR80::setSupportBundle(zr80::SupportFacts facts, zr80::ConnectionReportText report) {
    // Kept for later: facts and report function are used each time a support bundle is written.
    supportFacts_ = std::move(facts);
    connectionReport_ = std::move(report);
}

void TFZR80::connectionCheckClick() {
    ConnectionCheckWindow window([this] { return session_.checkConnection(); }, this);
    window.exec();
    // The check may have changed what is known of the connection, so the panels are renewed once
    // its window is closed.
    updateStatus();
}

void TFZR80::supportBundleClick() {
    QFileDialog dialog(this, QStringLiteral("Support-Paket speichern"),
                       QDir::home().filePath(QStringLiteral("zr80-support.tar.gz")),
                       QStringLiteral("Support-Pakete (*.tar.gz)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("tar.gz"));
    // The check box needs the dialog's own layout; it asks before it
    // replaces a file.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Starts unticked, so configuration and transfer logs go into the bundle only when the
    // operator asks for them.
    auto* withConfig =
        new QCheckBox(QStringLiteral("mit Konfiguration und Protokollen der Übertragungen"));
    withConfig->setObjectName(QStringLiteral("cbSupportWithConfig"));
    withConfig->setToolTip(
        QStringLiteral("Die geöffnete Konfigurationsdatei und die Übertragungen der letzten "
                       "Sitzungen mit einem Gerät (mit Konfigurations- und Kalibrierdaten)"));
    // Qt's own file dialog uses a grid; the box goes into a new row under the last one, across all
    // columns.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addWidget(withConfig, grid->rowCount(), 0, 1, grid->columnCount());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    // Overwriting is allowed here because the dialog has already asked about an existing file.
    const QString error =
        writeSupportBundle(dialog.selectedFiles().front(), withConfig->isChecked(), true);
    if (!error.isEmpty()) QMessageBox::warning(this, QStringLiteral("Support-Paket"), error);
}

// Gathers the request, writes the bundle and logs the result. An empty return value means success;
// a failure returns its message and logs nothing.
QString TFZR80::writeSupportBundle(const QString& path, bool withConfiguration, bool overwrite) {
    zr80::SupportBundleRequest request;
    request.facts = supportFacts_;
    // The report function is optional, and calling an empty one would throw, so the session's own
    // report stands in for it.
    request.connectionReport =
        connectionReport_ ? connectionReport_() : zr80::connectionReportText(session_);
    request.withConfiguration = withConfiguration;
    // The file as it was last loaded or saved; unsaved changes are not in it.
    const std::string file = session_.files.fileName();
    // The file is named only if it was asked for, has a name and is on the disk; a new
    // configuration that was never saved leaves the field unset.
    if (withConfiguration && !file.empty() && QFileInfo::exists(QString::fromStdString(file)))
        request.configurationFile = file;
    std::vector<std::string> notes;
    zr80::SupportBundleHeld held;
    // The namespace is needed here: without it the name would find this member and not the free
    // function that writes the archive.
    const std::string error = zr80::writeSupportBundle(path.toStdString(), request, overwrite,
                                                       notes, zr80::systemWallClock, &held);
    if (!error.empty()) return QString::fromStdString(zr80::printableText(error));
    std::string text = "Support-Paket \"" + zr80::displayPath(path.toStdString()) +
                       "\" wurde gespeichert" + zr80::supportBundleHeldText(held);
    // Parts that could not be included do not make the bundle fail; each is listed in the log
    // under the success message.
    for (const std::string& n : notes)
        text += "\nnicht aufgenommen: " + n;
    session_.log.info(text, true);
    return {};
}

}  // namespace zr80::ui
