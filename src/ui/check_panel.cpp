#include "ui/check_panel.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidget>

#include "model/configuration.h"
#include "session/session.h"
#include "slotplan/slot_plan.h"
#include "ui/slot_plan_view.h"

namespace zr80::ui {
namespace {

constexpr int kColSeverity = 0;
constexpr int kColPath = 1;
constexpr int kColText = 2;
constexpr int kNodeRole = Qt::UserRole;

QColor severityColour(zr80::Severity s) {
    switch (s) {
        case zr80::Severity::fehler:
            return QColor(0xC6, 0x28, 0x28);
        case zr80::Severity::warnung:
            return QColor(0xB2, 0x6A, 0x00);
        case zr80::Severity::hinweis:
            break;
    }
    return QColor(0x1E, 0x5A, 0x9C);
}

// Rows as tall as their wrapped text. The tree asks its delegate for a row's
// height without the column's width, so the text would never wrap; the
// delegate takes the width from the header.
class WrappingDelegate : public QStyledItemDelegate {
  public:
    explicit WrappingDelegate(QTreeView* view) : QStyledItemDelegate(view), view_(view) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        opt.features |= QStyleOptionViewItem::WrapText;
        opt.rect = QRect(0, 0, view_->header()->sectionSize(index.column()), 1);
        return view_->style()->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), view_);
    }

  private:
    QTreeView* view_;
};

QString plural(int n, const char* one, const char* many) {
    return QString::number(n) + QLatin1Char(' ') + QString::fromUtf8(n == 1 ? one : many);
}

}  // namespace

QString findingCountsText(const zr80::FindingCounts& c) {
    return plural(c.fehler, "Fehler", "Fehler") + QStringLiteral(", ") +
           plural(c.warnung, "Warnung", "Warnungen") + QStringLiteral(", ") +
           plural(c.hinweis, "Hinweis", "Hinweise");
}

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

    list_ = new QTreeWidget;
    list_->setObjectName(QStringLiteral("checkList"));
    list_->setColumnCount(3);
    list_->setHeaderLabels(
        {QStringLiteral("Art"), QStringLiteral("Element"), QStringLiteral("Befund")});
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(false);
    list_->setWordWrap(true);
    list_->setAlternatingRowColors(true);
    list_->header()->setStretchLastSection(true);
    list_->setColumnWidth(kColSeverity, 80);
    list_->setColumnWidth(kColPath, 260);
    list_->setToolTip(QString());
    list_->setItemDelegate(new WrappingDelegate(list_));
    // A wider or narrower column wraps the texts anew.
    connect(list_->header(), &QHeaderView::sectionResized, list_,
            [this] { list_->doItemsLayout(); });
    const auto activate = [this](QTreeWidgetItem* item) {
        if (!item) return;
        const QVariant node = item->data(kColSeverity, kNodeRole);
        if (node.isValid()) emit nodeActivated(node.toInt());
    };
    connect(list_, &QTreeWidget::itemDoubleClicked, this,
            [activate](QTreeWidgetItem* item, int) { activate(item); });
    connect(list_, &QTreeWidget::itemActivated, this,
            [activate](QTreeWidgetItem* item, int) { activate(item); });
    addTab(list_, QStringLiteral("Systemprüfung"));

    slotPlan_ = new SlotPlanView;
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("slotPlanArea"));
    scroll->setWidgetResizable(true);
    scroll->setWidget(slotPlan_);
    addTab(scroll, QStringLiteral("Slot-Plan"));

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

    listener_ = std::make_unique<Listener>(*this);
    refresh();
}

CommissioningPane::~CommissioningPane() {
    // The status panel belongs to the status bar once it is put there.
    if (status_ && !status_->parent()) delete status_;
}

void CommissioningPane::scheduleRefresh() {
    if (!pending_->isActive()) pending_->start();
}

void CommissioningPane::refresh() {
    pending_->stop();
    zr80::Commissioning c = session_.commissioning();
    findings_ = std::move(c.findings);
    slotPlan_->setPlan(c.plan);
    showFindings();
}

void CommissioningPane::showFindings() {
    list_->setUpdatesEnabled(false);
    list_->clear();
    QList<QTreeWidgetItem*> items;
    for (const zr80::Finding& f : findings_) {
        auto* item = new QTreeWidgetItem;
        item->setText(kColSeverity, QString::fromUtf8(zr80::severityText(f.severity)));
        item->setForeground(kColSeverity, severityColour(f.severity));
        QFont bold = item->font(kColSeverity);
        bold.setBold(f.severity == zr80::Severity::fehler);
        item->setFont(kColSeverity, bold);
        item->setData(kColSeverity, kNodeRole, f.node);
        item->setText(kColPath, QString::fromStdString(f.path));
        item->setText(kColText, QString::fromStdString(f.text));
        item->setToolTip(kColText, QString::fromStdString(f.text));
        // Beside a text of several lines, the severity and node stay at its top.
        for (const int col : {kColSeverity, kColPath, kColText})
            item->setTextAlignment(col, Qt::AlignLeft | Qt::AlignTop);
        items.append(item);
    }
    if (items.isEmpty()) {
        auto* item = new QTreeWidgetItem;
        item->setText(kColText, QStringLiteral("Keine Befunde: die Prüfung fand nichts, was im "
                                               "Feld nicht funktionieren wird."));
        item->setFlags(Qt::ItemIsEnabled);
        items.append(item);
    }
    list_->addTopLevelItems(items);
    list_->setUpdatesEnabled(true);

    const zr80::FindingCounts c = zr80::countFindings(findings_);
    setTabText(kTabCheck, c.fehler + c.warnung + c.hinweis == 0
                              ? QStringLiteral("Systemprüfung")
                              : QStringLiteral("Systemprüfung (%1)").arg(findingCountsText(c)));
    if (!status_) return;
    status_->setText(findingCountsText(c));
    QPalette pal = status_->palette();
    const QColor bg = c.fehler    ? QColor(0xF8, 0xD0, 0xD0)
                      : c.warnung ? QColor(0xFB, 0xEB, 0xB5)
                                  : palette().color(QPalette::Window);
    pal.setColor(QPalette::Window, bg);
    status_->setPalette(pal);
}

}  // namespace zr80::ui
