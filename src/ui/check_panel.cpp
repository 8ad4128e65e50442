/*
 * Keeps the three commissioning tabs and the status panel in step with the configuration. A nested
 * listener turns configuration changes into a request on a zero-interval timer, whose timeout runs
 * refresh(). That takes one result from the session and spreads it over the findings list, the
 * slot plan, the tab titles and the status panel, and has the commission view reload itself.
 */
#include "ui/check_panel.h"

#include <QLabel>
#include <QScrollArea>
#include <QTimer>

#include "model/configuration.h"
#include "session/session.h"
#include "slotplan/slot_plan.h"
#include "ui/commission_view.h"
#include "ui/findings_list.h"
#include "ui/slot_plan_view.h"

namespace zr80::ui {
namespace {

// Only exactly 1 takes the singular, so zero reads "0 Warnungen".
QString plural(int n, const char* one, const char* many) {
    return QString::number(n) + QLatin1Char(' ') + QString::fromUtf8(n == 1 ? one : many);
}

}  // namespace

QString findingCountsText(const zr80::FindingCounts& c) {
    return plural(c.fehler, "Fehler", "Fehler") + QStringLiteral(", ") +
           plural(c.warnung, "Warnung", "Warnungen") + QStringLiteral(", ") +
           plural(c.hinweis, "Hinweis", "Hinweise");
}

// Registers with the configuration for exactly its own lifetime, so destroying it is all the pane
// needs to do to stop the notifications.
class CommissioningPane::Listener : public zr80::ConfigurationListener {
  public:
    explicit Listener(CommissioningPane& pane) : pane_(pane) { pane_.cfg_.addListener(this); }
    ~Listener() override { pane_.cfg_.removeListener(this); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    void structureChanged() override { pane_.scheduleRefresh(); }
    void repaint() override { pane_.scheduleRefresh(); }
    void statusChanged() override { pane_.scheduleRefresh(); }

  private:
    CommissioningPane& pane_;
};

CommissioningPane::CommissioningPane(zr80::Session& session, QWidget* parent)
    : QTabWidget(parent), session_(session), cfg_(session.cfg) {
    setObjectName(QStringLiteral("commissioningPane"));

    // The tabs must be added in the order of kTabCheck, kTabSlotPlan and kTabCommission, because
    // later title changes address them by these indexes.
    list_ = new FindingsList;
    list_->setObjectName(QStringLiteral("checkList"));
    connect(list_, &FindingsList::nodeActivated, this, &CommissioningPane::nodeActivated);
    addTab(list_, QStringLiteral("Systemprüfung"));

    slotPlan_ = new SlotPlanView;
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("slotPlanArea"));
    scroll->setWidgetResizable(true);
    scroll->setWidget(slotPlan_);
    addTab(scroll, QStringLiteral("Slot-Plan"));

    commission_ = new CommissionView(session_);
    connect(commission_, &CommissionView::nodeActivated, this, &CommissioningPane::nodeActivated);
    addTab(commission_, QStringLiteral("Inbetriebnahme"));

    status_ = new QLabel;
    status_->setObjectName(QStringLiteral("PStatCheck"));
    status_->setAlignment(Qt::AlignCenter);
    status_->setFrameShape(QFrame::Panel);
    status_->setFrameShadow(QFrame::Sunken);
    status_->setAutoFillBackground(true);
    status_->setToolTip(QStringLiteral("Systemprüfung: Befunde der Konfiguration"));

    pending_ = new QTimer(this);
    pending_->setSingleShot(true);
    pending_->setInterval(0);
    connect(pending_, &QTimer::timeout, this, &CommissioningPane::refresh);

    // Created after the timer, since a notification would at once use pending_.
    listener_ = std::make_unique<Listener>(*this);
    refresh();
}

// status_ is a QPointer and reads null if the status bar has already deleted the label, so it is
// not deleted twice.
CommissioningPane::~CommissioningPane() {
    // The status panel belongs to the status bar once it is put there.
    if (status_ && !status_->parent()) delete status_;
}

void CommissioningPane::scheduleRefresh() {
    if (!pending_->isActive()) pending_->start();
}

// Stopping the timer drops a request still waiting, as this call already covers it. Only the
// findings are moved out of the result; its plan is still needed. The commission view has to
// refresh before its progress text is read for the tab title, or the title would lag one change
// behind.
void CommissioningPane::refresh() {
    pending_->stop();
    zr80::Commissioning c = session_.commissioning();
    findings_ = std::move(c.findings);
    slotPlan_->setPlan(c.plan);
    showFindings();
    commission_->refresh();
    setTabText(kTabCommission,
               commission_->progressText().isEmpty()
                   ? QStringLiteral("Inbetriebnahme")
                   : QStringLiteral("Inbetriebnahme (%1)").arg(commission_->progressText()));
}

void CommissioningPane::showFindings() {
    list_->setFindings(findings_, QStringLiteral("Keine Befunde: die Prüfung fand nichts, was im "
                                                 "Feld nicht funktionieren wird."));

    const zr80::FindingCounts c = zr80::countFindings(findings_);
    setTabText(kTabCheck, c.fehler + c.warnung + c.hinweis == 0
                              ? QStringLiteral("Systemprüfung")
                              : QStringLiteral("Systemprüfung (%1)").arg(findingCountsText(c)));
    // The label may have gone with the status bar; the list and the tab title are already up to
    // date by then.
    if (!status_) return;
    status_->setText(findingCountsText(c));
    QPalette pal = status_->palette();
    // The gravest kind decides: one error among five warnings gives the red tone, and hints alone
    // leave the panel neutral. The neutral colour comes from the pane's palette, because the
    // label's own may still hold the tone of the previous check.
    const QColor bg = c.fehler    ? QColor(0xF8, 0xD0, 0xD0)
                      : c.warnung ? QColor(0xFB, 0xEB, 0xB5)
                                  : palette().color(QPalette::Window);
    pal.setColor(QPalette::Window, bg);
    status_->setPalette(pal);
}

}  // namespace zr80::ui
