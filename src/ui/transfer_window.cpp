#include "ui/transfer_window.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/window_placement.h"

namespace zr80::ui {

namespace {
constexpr int kClientWidth = 398;
constexpr int kClientHeight = 360;
constexpr int kLogWidth = 366;
constexpr int kLogHeight = 288;
constexpr int kBarHeight = 22;
// Paint at least ten times a second while a sequence runs.
constexpr qint64 kPaintIntervalMs = 40;
}  // namespace

TFcom::TFcom(QWidget* owner) : QWidget(owner, Qt::Tool) {
    setObjectName(QStringLiteral("Fcom"));
    setWindowTitle(QStringLiteral("transfer data via USB"));
    resize(kClientWidth, kClientHeight);
    transferLog_ = new QPlainTextEdit;
    transferLog_->setObjectName(QStringLiteral("transferLog"));
    transferLog_->setReadOnly(true);
    transferLog_->setMinimumSize(kLogWidth, kLogHeight);
    transferLog_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    pbCom_ = new QProgressBar;
    pbCom_->setObjectName(QStringLiteral("PBcom"));
    // The bar moves with the running step; the percent of the whole
    // sequence stands in the line above it, so the bar shows no number of
    // its own that could contradict it.
    pbCom_->setTextVisible(false);
    pbCom_->setFixedHeight(kBarHeight);
    pbCom_->setMinimumWidth(kLogWidth);
    figures_ = new QLabel;
    figures_->setObjectName(QStringLiteral("progressFigures"));
    // Its line is kept while empty, so that the window does not grow when
    // the first figures come.
    figures_->setMinimumHeight(figures_->fontMetrics().height());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(transferLog_, 1);
    layout->addWidget(figures_);
    layout->addWidget(pbCom_);
}

void TFcom::closeEvent(QCloseEvent* event) {
    // The operator's close (the window manager's button) is refused while a
    // sequence runs; its end closes the window itself.
    if (!closingAtEnd_ && running_ && running_()) {
        // Stopping a write half-way would leave the device without its data.
        event->ignore();
        transferLog_->appendPlainText(QStringLiteral(
            "Die Übertragung läuft noch - das Fenster schließt sich an ihrem Ende selbst."));
        return;
    }
    transferLog_->clear();
    figures_->clear();
    QWidget::closeEvent(event);
}

void TFcom::closeAtEnd() {
    closingAtEnd_ = true;
    close();
    closingAtEnd_ = false;
}

WindowTransferPort::WindowTransferPort(TFcom& com, QPushButton& read, QPushButton& write,
                                       QPushButton& update, QPlainTextEdit& firmwareLog)
    : com_(com), read_(read), write_(write), update_(update), firmwareLog_(firmwareLog) {
    sincePaint_.start();
}

void WindowTransferPort::show() {
    // Over the main window, where the operator looks, and on the screen.
    if (!com_.isVisible() && com_.parentWidget()) {
        // The size the layout gives it first, then the place for that size.
        com_.ensurePolished();
        if (QLayout* l = com_.layout()) l->activate();
        placeCentredOn(com_, *com_.parentWidget());
    }
    com_.show();
    com_.raise();
}

void WindowTransferPort::close() {
    com_.closeAtEnd();
}

void WindowTransferPort::addLine(const std::string& line) {
    com_.transferLog()->appendPlainText(QString::fromStdString(line));
}

void WindowTransferPort::startProgress(int maximum) {
    QProgressBar* bar = com_.progressBar();
    bar->setRange(0, maximum);
    bar->setValue(0);
    bar->setVisible(true);
}

void WindowTransferPort::setProgress(int position) {
    com_.progressBar()->setValue(std::min(position, com_.progressBar()->maximum()));
}

void WindowTransferPort::hideProgress() {
    com_.progressBar()->setVisible(false);
}

void WindowTransferPort::showFigures(const TransferFigures& figures) {
    com_.figuresLabel()->setText(QString::fromStdString(transferFiguresText(figures)));
}

void WindowTransferPort::setReadWriteEnabled(bool enabled) {
    read_.setEnabled(enabled);
    write_.setEnabled(enabled);
}

void WindowTransferPort::setUpdateEnabled(bool enabled) {
    update_.setEnabled(enabled);
}

void WindowTransferPort::addFirmwareLine(const std::string& line) {
    firmwareLog_.appendPlainText(QString::fromStdString(line));
}

// Drops keys, clicks and wheel turns aimed at anything but the transfer window.
class WindowTransferPort::InputBlocker : public QObject {
  public:
    explicit InputBlocker(const TFcom& com) : com_(com) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::Shortcut:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::Wheel:
            case QEvent::ContextMenu: {
                const auto* w = qobject_cast<const QWidget*>(watched);
                return !(w && w->window() == &com_);
            }
            default:
                return false;
        }
    }

  private:
    const TFcom& com_;
};

WindowTransferPort::Busy::Busy(WindowTransferPort& port) : port_(port), outer_(!port.busy_) {
    port_.busy_ = true;
}

WindowTransferPort::Busy::~Busy() {
    if (outer_) port_.busy_ = false;
}

void WindowTransferPort::keepAlive() {
    if (!busy_ || sincePaint_.elapsed() < kPaintIntervalMs) return;
    sincePaint_.restart();
    // Paint, move and resize; what the operator types or clicks meanwhile
    // is dropped, not kept for later.
    InputBlocker blocker(com_);
    QCoreApplication::instance()->installEventFilter(&blocker);
    QCoreApplication::processEvents();
    QCoreApplication::instance()->removeEventFilter(&blocker);
}

}  // namespace zr80::ui
