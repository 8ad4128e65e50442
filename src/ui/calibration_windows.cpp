/*
 * Builds the two calibration dialogs on top of their window models and carries operator input and
 * timer ticks to those models. The derived constructors lay out the widgets, binding them by name
 * to the model's controls through binder_. Input comes back as a name and value for
 * model_.operate(), while timer ticks and the opening of the page go through act(), which syncs
 * the widgets afterwards. The model in turn switches the timer and asks for a sync through the two
 * callbacks it is given. A dialog is run by openFor(), and closing it by any route passes through
 * stopBeforeClosing().
 */
#include "ui/calibration_windows.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/transfer_window.h"

namespace zr80::ui {

namespace {

// Decodes as UTF-8 because captions hold letters such as the "ä" of "Gerät:" and the "µ" of
// "(µA)". The label has no parent yet; the layout it is added to hands it to the dialog.
QLabel* caption(const char* text) {
    return new QLabel(QString::fromUtf8(text));
}

}  // namespace

// The model and the port are kept by reference and must outlive the dialog, since even the
// destructor calls the model. No widgets are laid out here, so a derived constructor has to build
// its layout and then call sync() itself.
CalibrationDialog::CalibrationDialog(calibration::CalibrationWindow& model,
                                     WindowTransferPort& port, bool service,
                                     std::function<void()> tick, QWidget* parent)
    : QDialog(parent),
      model_(model),
      port_(port),
      binder_(this,
              [this](const std::string& name, const std::string& value) {
                  // Held for the whole callback, so the port stays busy through the operation and
                  // the report of a refusal, and is released on return.
                  const WindowTransferPort::Busy busy(port_);
                  if (const auto refused = model_.operate(name, value))
                      qWarning("%s", refused->c_str());
                  // The close is queued, so it runs from the event loop after this callback has
                  // returned and released the port, not in the middle of the model's operation.
                  // Once closing_ is set, no further close is posted.
                  if (model_.closeRequested && !closing_)
                      QMetaObject::invokeMethod(this, "close", Qt::QueuedConnection);
              }),
      timer_(new QTimer(this)) {
    setModal(true);
    // The interval is read once, here; a later change of the model's value does not reach the
    // timer.
    timer_->setInterval(model_.timer.intervalMs);
    // The window's timer follows the model at once, also in the middle of a
    // page write, so that no tick lands between its requests.
    model_.onTimerSwitched = [this](bool running) {
        // Starting a QTimer that already runs begins its interval anew, so a repeated "running"
        // from the model postpones the next tick.
        if (running)
            timer_->start();
        else
            timer_->stop();
    };
    model_.onChanged = [this] { sync(); };
    // The tick goes through act() like the opening of the page, so the port is busy while it runs
    // and the widgets show its result. With the dialog as context object, the connection ends when
    // the dialog does.
    connect(timer_, &QTimer::timeout, this, [this, tick = std::move(tick)] { act(tick); });
    model_.Pdiagnose.visible = service;
}

// FormClose() runs while the callbacks are still set, so a timer switch made in it still reaches
// timer_. Both callbacks capture this dialog and the model lives on, so they must be cleared
// before the dialog is gone.
CalibrationDialog::~CalibrationDialog() {
    model_.FormClose();
    model_.onTimerSwitched = nullptr;
    model_.onChanged = nullptr;
}

// The title is not a bound control, so it is compared and set separately from the binder's
// widgets.
void CalibrationDialog::sync() {
    binder_.syncNow();
    const QString title = QString::fromStdString(model_.caption);
    if (windowTitle() != title) setWindowTitle(title);
}

// The port stays busy through the sync as well, because the guard ends only with this method.
void CalibrationDialog::act(const std::function<void()>& action) {
    const WindowTransferPort::Busy busy(port_);
    action();
    sync();
}

// The zero timer can fire only once exec() runs its event loop, which is after the dialog has been
// shown; FormShow() called directly would do its work before there was a window. closing_ is
// cleared because the same dialog may have been opened and closed before.
int CalibrationDialog::openFor(int ixNow) {
    closing_ = false;
    QTimer::singleShot(0, this, [this, ixNow] { act([this, ixNow] { model_.FormShow(ixNow); }); });
    return exec();
}

// closing_ is set first, so that a control operated from here on posts no second close. The
// explicit stop ends the timer even if FormClose() reports no switch. FormClose() must bear
// repeated calls: QDialog::closeEvent() calls reject() on a visible dialog, and the destructor
// calls it once more.
void CalibrationDialog::stopBeforeClosing() {
    closing_ = true;
    model_.FormClose();
    timer_->stop();
}

void CalibrationDialog::closeEvent(QCloseEvent* event) {
    stopBeforeClosing();
    QDialog::closeEvent(event);
}

// Escape arrives here without a close event, so overriding closeEvent() alone would leave the
// timer running behind a hidden dialog.
void CalibrationDialog::reject() {
    stopBeforeClosing();
    QDialog::reject();
}

// Fills rows 0 and 1, so a caller adding its own fields starts at row 2. The empty third column
// takes the spare width and keeps the fields next to their captions. The grid comes back without a
// parent and the caller must add it to a layout.
QGridLayout* CalibrationDialog::channelGrid(const char* channelCaption, const char* channelName,
                                            const zr80::TextCtl& channel) {
    auto* g = new QGridLayout;
    g->addWidget(caption("Gerät:"), 0, 0);
    g->addWidget(binder_.textLabel("LGeraet", model_.LGeraet), 0, 1);
    g->addWidget(caption(channelCaption), 1, 0);
    g->addWidget(binder_.textLabel(channelName, channel), 1, 1);
    g->setColumnStretch(2, 1);
    return g;
}

void CalibrationDialog::addInfoPane(QVBoxLayout* v) {
    QPlainTextEdit* info = binder_.memo("Minfo", model_.Minfo);
    info->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    info->setMinimumHeight(140);
    v->addWidget(info, 1);
}

// The buttons appear in the order of the list; the stretch after them pushes the cancel button to
// the right edge.
void CalibrationDialog::addButtons(QVBoxLayout* v, std::initializer_list<QPushButton*> own) {
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : own)
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(binder_.button("Bcancel", model_.Bcancel));
    v->addLayout(buttons);
}

// ------------------------------------------------------------------ input --

TFcalIn::TFcalIn(calibration::CalInWindow& model, WindowTransferPort& port, bool service,
                 QWidget* parent)
    : CalibrationDialog(
          model, port, service, [&model] { model.TimerReadTimer(); }, parent) {
    setObjectName(QStringLiteral("FcalIn"));

    auto* v = new QVBoxLayout(this);
    QGridLayout* g = channelGrid("Eingang:", "Leingang", model.Leingang);
    g->addWidget(caption("Spannung (mV)"), 2, 0);
    g->addWidget(binder_.edit("ME_KalIn_U", model.ME_KalIn_U), 2, 1);
    g->addWidget(caption("Strom  (µA)"), 3, 0);
    g->addWidget(binder_.edit("ME_KalIn_I", model.ME_KalIn_I), 3, 1);
    g->addWidget(binder_.textLabel("Lsoll", model.Lsoll), 4, 1);
    g->addWidget(caption("Roh-Messwert"), 5, 0);
    g->addWidget(caption("kalibrierter Wert"), 5, 1);
    QLabel* raw = binder_.textLabel("LADroh", model.LADroh);
    QLabel* cal = binder_.textLabel("LADcal", model.LADcal);
    // The two readings stand out at double size: a 9 point font becomes 18 point and bold.
    for (QLabel* l : {raw, cal}) {
        QFont f = l->font();
        f.setPointSizeF(f.pointSizeF() * 2);
        f.setBold(true);
        l->setFont(f);
    }
    g->addWidget(raw, 6, 0);
    g->addWidget(cal, 6, 1);
    v->addLayout(g);
    addInfoPane(v);
    addButtons(v, {binder_.button("BOK", model.BOK)});

    // What lay outside the window: the page and all four inputs.
    QWidget* diag = binder_.panel("Pdiagnose", model.Pdiagnose);
    auto* dv = new QGridLayout(diag);
    dv->setContentsMargins(0, 0, 0, 0);
    // Control names count from 1 and the arrays from 0: k = 2 gives the caption "in3", the names
    // "LADroh3" and "LADcal3", and element 2 of both arrays.
    for (int k = 0; k < 4; ++k) {
        const std::string n = std::to_string(k + 1);
        dv->addWidget(new QLabel(QStringLiteral("in") + QString::fromStdString(n)), k, 0);
        dv->addWidget(
            binder_.textLabel(("LADroh" + n).c_str(), model.LADrohN[static_cast<std::size_t>(k)]),
            k, 1);
        dv->addWidget(
            binder_.textLabel(("LADcal" + n).c_str(), model.LADcalN[static_cast<std::size_t>(k)]),
            k, 2);
    }
    dv->addWidget(binder_.button("Bwrite", model.Bwrite), 0, 3);
    QPlainTextEdit* flash = binder_.memo("Mflash", model.Mflash);
    flash->setMinimumHeight(100);
    // Row 4 lies below the four inputs, and the memo spans all four columns, including that of the
    // write button.
    dv->addWidget(flash, 4, 0, 1, 4);
    v->addWidget(diag);
    resize(420, service ? 640 : 460);
    // Comes last, when all the widgets are bound, so that the dialog starts out with the model's
    // state.
    sync();
}

// ----------------------------------------------------------------- output --

TFCalOut::TFCalOut(calibration::CalOutWindow& model, WindowTransferPort& port, bool service,
                   QWidget* parent)
    : CalibrationDialog(
          model, port, service, [&model] { model.TimerexchangeTimer(); }, parent) {
    setObjectName(QStringLiteral("FCalOut"));

    auto* v = new QVBoxLayout(this);
    v->addLayout(channelGrid("Ausgang:", "Lausgang", model.Lausgang));

    // Two groups keep the choices independent. Radio buttons under one parent exclude each other
    // by default, so without the groups picking "roh" would clear the choice between "U" and "I
    // (20mA)".
    auto* unitGroup = new QButtonGroup(this);
    auto* modeGroup = new QButtonGroup(this);
    auto* choices = new QHBoxLayout;
    choices->addWidget(binder_.radio(unitGroup, "RBU", "U", model.RBU));
    choices->addWidget(binder_.radio(unitGroup, "RBI", "I (20mA)", model.RBI));
    choices->addSpacing(20);
    choices->addWidget(binder_.radio(modeGroup, "RBtyp1", "roh", model.RBtyp1));
    choices->addWidget(binder_.radio(modeGroup, "RBtyp2", "cal", model.RBtyp2));
    choices->addWidget(binder_.radio(modeGroup, "RBtyp3", "cal+par", model.RBtyp3));
    choices->addStretch(1);
    v->addLayout(choices);

    auto* g = new QGridLayout;
    // `unit` indexes both kUnitNames and model.units, so a label's name and its content have to
    // stand at the same position in the two.
    struct Row {
        const char* label;
        const char* name;
        zr80::EditCtl& model;
        std::size_t unit;
    };
    const Row rows[] = {
        {"Sollwert:", "Esollwert", model.Esollwert, 0},
        {"gemessen:", "Emesswert", model.Emesswert, 1},
    };
    int r = 0;
    using calibration::kUnitNames;
    for (const Row& row : rows) {
        g->addWidget(caption(row.label), r, 0);
        g->addWidget(binder_.edit(row.name, row.model), r, 1);
        g->addWidget(binder_.textLabel(kUnitNames[row.unit], model.units[row.unit]), r, 2);
        ++r;
    }
    v->addLayout(g);

    // Builds one box with a max and a min row, each with a unit label of its own. The output
    // range, for example, takes units 4 and 5, following 0 and 1 of the rows above and 2 and 3 of
    // the input range. An index used twice would bind two labels to one name.
    const auto range = [&](const char* title, const char* maxName, zr80::EditCtl& max,
                           std::size_t maxUnit, const char* minName, zr80::EditCtl& min,
                           std::size_t minUnit) {
        auto* box = new QGroupBox(QString::fromUtf8(title));
        auto* bg = new QGridLayout(box);
        bg->addWidget(caption("max"), 0, 0);
        bg->addWidget(binder_.edit(maxName, max), 0, 1);
        bg->addWidget(binder_.textLabel(kUnitNames[maxUnit], model.units[maxUnit]), 0, 2);
        bg->addWidget(caption("min"), 1, 0);
        bg->addWidget(binder_.edit(minName, min), 1, 1);
        bg->addWidget(binder_.textLabel(kUnitNames[minUnit], model.units[minUnit]), 1, 2);
        return box;
    };
    auto* ranges = new QHBoxLayout;
    ranges->addWidget(range("Eingangsbereich", "Ecal_outmax", model.Ecal_outmax, 2, "Ecal_outmin",
                            model.Ecal_outmin, 3));
    ranges->addWidget(range("Ausgangsbereich", "Ecal_out_mymax", model.Ecal_out_mymax, 4,
                            "Ecal_out_mymin", model.Ecal_out_mymin, 5));
    v->addLayout(ranges);
    auto* checks = new QHBoxLayout;
    checks->addWidget(binder_.check("CBinvert", "invertiere Steigung", model.CBinvert));
    checks->addWidget(binder_.check("CBschwellwert", "Schwellwertschalter", model.CBschwellwert));
    checks->addStretch(1);
    v->addLayout(checks);

    addInfoPane(v);
    addButtons(v, {binder_.button("Bcal", model.Bcal), binder_.button("Bpara", model.Bpara)});

    // What lay outside the window: the last answer, the timer switch, the
    // custom scale and offset set by hand, the record's words.
    QWidget* diag = binder_.panel("Pdiagnose", model.Pdiagnose);
    auto* dg = new QGridLayout(diag);
    dg->setContentsMargins(0, 0, 0, 0);
    dg->addWidget(caption("Antwort 22-29:"), 0, 0);
    dg->addWidget(binder_.textLabel("LlastAnswer", model.LlastAnswer), 0, 1, 1, 3);
    dg->addWidget(binder_.check("TimerOnOff", "TimerOnOff", model.TimerOnOff), 1, 0);
    dg->addWidget(caption("cscale"), 2, 0);
    dg->addWidget(binder_.edit("cscale", model.cscale), 2, 1);
    dg->addWidget(caption("coff"), 2, 2);
    dg->addWidget(binder_.edit("coff", model.coff), 2, 3);
    dg->addWidget(binder_.button("Bcoff", model.Bcoff), 2, 4);
    dg->addWidget(caption("Datensatz:"), 3, 0);
    dg->addWidget(binder_.textLabel("Lrecord", model.Lrecord), 3, 1, 1, 4);
    v->addWidget(diag);
    resize(482, service ? 700 : 600);
    sync();
}

}  // namespace zr80::ui
