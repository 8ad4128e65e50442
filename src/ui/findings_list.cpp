/*
 * Shows findings as rows of severity, path and text, and emits the node of a row that is
 * activated. setFindings builds the rows anew and stores each finding's node in the severity cell
 * under kNodeRole; the handler set up in the constructor reads it back from there.
 * WrappingDelegate takes row heights from the header's current column widths, so a resized column
 * must trigger a new layout.
 */
#include "ui/findings_list.h"

#include <QHeaderView>
#include <QStyledItemDelegate>

namespace zr80::ui {
namespace {

constexpr int kColSeverity = 0;
constexpr int kColPath = 1;
constexpr int kColText = 2;
constexpr int kNodeRole = Qt::UserRole;

// hinweis, and a value outside the enumeration, end at the blue below. Without a default label,
// compilers can warn when a new severity has no case.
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
    // The view is the parent as well, so it deletes the delegate, and view_ stays valid as long as
    // the delegate is in use.
    explicit WrappingDelegate(QTreeView* view) : QStyledItemDelegate(view), view_(view) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        opt.features |= QStyleOptionViewItem::WrapText;
        // Only the width counts here: the style breaks the text at it and returns the height
        // needed. The height of 1 is a placeholder.
        opt.rect = QRect(0, 0, view_->header()->sectionSize(index.column()), 1);
        return view_->style()->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), view_);
    }

  private:
    QTreeView* view_;
};

}  // namespace

FindingsList::FindingsList(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(3);
    setHeaderLabels({QStringLiteral("Art"), QStringLiteral("Element"), QStringLiteral("Befund")});
    setRootIsDecorated(false);
    // With uniform heights the tree would measure one row and use its height for the others,
    // cutting off longer texts.
    setUniformRowHeights(false);
    setWordWrap(true);
    setAlternatingRowColors(true);
    header()->setStretchLastSection(true);
    setColumnWidth(kColSeverity, 80);
    setColumnWidth(kColPath, 260);
    setToolTip(QString());
    setItemDelegate(new WrappingDelegate(this));
    // A wider or narrower column wraps the texts anew.
    connect(header(), &QHeaderView::sectionResized, this, [this] { doItemsLayout(); });
    const auto activate = [this](QTreeWidgetItem* item) {
        if (!item) return;
        // The row shown for an empty list stores no node, so its QVariant is invalid and no signal
        // goes out.
        const QVariant node = item->data(kColSeverity, kNodeRole);
        if (node.isValid()) emit nodeActivated(node.toInt());
    };
    connect(this, &QTreeWidget::itemDoubleClicked, this,
            [activate](QTreeWidgetItem* item, int) { activate(item); });
    connect(this, &QTreeWidget::itemActivated, this,
            [activate](QTreeWidgetItem* item, int) { activate(item); });
}

void FindingsList::setFindings(const std::vector<zr80::Finding>& findings,
                               const QString& emptyText) {
    // No repaint happens between clearing and refilling; updates must be switched on again at the
    // end.
    setUpdatesEnabled(false);
    clear();
    QList<QTreeWidgetItem*> items;
    for (const zr80::Finding& f : findings) {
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
        item->setText(kColText, emptyText);
        // Enabled but not selectable, so that the message does not behave like a finding.
        item->setFlags(Qt::ItemIsEnabled);
        items.append(item);
    }
    // The items had no parent until now; from here the tree owns them, and the next clear()
    // deletes them.
    addTopLevelItems(items);
    setUpdatesEnabled(true);
}

}  // namespace zr80::ui
