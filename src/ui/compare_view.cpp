/*
 * Turns a ConfigDiff into two flat tables, one for the configuration and one for the file headers,
 * and puts them in a dialog that asks whether to write. setDiff does all the filling: it empties
 * both tables, builds the rows anew and then decides from the diff which widgets show, so it can
 * be called again at any time. Node rows, stamped ones included, are built by addNodeRow, and
 * paintRow colours them afterwards. The dialog fills its view once, in its constructor, and adds
 * the findings and the buttons below it.
 */
#include "ui/compare_view.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "model/printable.h"
#include "ui/findings_list.h"
#include "ui/safe_answer_buttons.h"

namespace zr80::ui {
namespace {

// Texts of a device can hold any bytes: they are shown escaped, as the tree
// and the log show them.
QString fromUtf8(const std::string& s) {
    // Escaping comes before decoding, on the raw bytes. The named string keeps them alive while
    // data() is read.
    const std::string shown = zr80::printableText(s);
    return QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
}

const QColor kAddedBackground(0xDF, 0xF2, 0xDF);
const QColor kRemovedBackground(0xF8, 0xDD, 0xDD);
const QColor kGreyText(0x80, 0x80, 0x80);
// The lower limit is also the column's starting width; setDiff holds the fitted width between the
// two.
constexpr int kElementMinWidth = 260;
constexpr int kElementMaxWidth = 420;

// The table is returned without a parent; it gets one when the caller adds it to a layout, which
// then settles who deletes it.
QTreeWidget* newTable(const QString& objectName, const QStringList& labels) {
    auto* t = new QTreeWidget;
    t->setObjectName(objectName);
    t->setColumnCount(static_cast<int>(labels.size()));
    t->setHeaderLabels(labels);
    t->setRootIsDecorated(false);
    t->setWordWrap(true);
    // Wrapped texts make rows of different heights, so each row has to be measured for itself.
    t->setUniformRowHeights(false);
    t->setSelectionMode(QAbstractItemView::NoSelection);
    t->header()->setStretchLastSection(true);
    return t;
}

// An invalid QColor means "leave this one as it is", so a caller can set text and background
// separately. The item's columnCount() counts the columns it holds data for, not those of the
// table: 1 for a caption row, 4 for a node row.
void paintRow(QTreeWidgetItem* item, const QColor& background, const QColor& text) {
    for (int c = 0; c < item->columnCount(); ++c) {
        if (background.isValid()) item->setBackground(c, background);
        if (text.isValid()) item->setForeground(c, text);
    }
}

// A caption row across the table, grey: the rows below it are of another kind.
void addCaptionRow(QTreeWidget* table, const char* caption) {
    // The item has to be in the table before it is spanned, as the view keeps the span and not the
    // item.
    auto* item = new QTreeWidgetItem(table, {QString::fromUtf8(caption)});
    item->setFirstColumnSpanned(true);
    paintRow(item, QColor(), kGreyText);
}

// The recomputed cells, grey: each its name, its raw values before and after.
void addDerivedRows(QTreeWidget* table, const std::vector<zr80::CellDiff>& cells) {
    for (const zr80::CellDiff& c : cells) {
        // A cell without a name is shown by its address, 12 as "Zelle 12". The last column is
        // worded by cellsText, as in the node rows, here from a list of just this one cell.
        auto* item = new QTreeWidgetItem(
            table, {c.name.empty() ? QStringLiteral("Zelle %1").arg(c.address) : fromUtf8(c.name),
                    QString::number(c.before), QString::number(c.after),
                    fromUtf8(zr80::cellsText({{c.address, c.before, c.after, {}}}))});
        paintRow(item, QColor(), kGreyText);
    }
}

}  // namespace

CompareView::CompareView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("compareView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    empty_ = new QLabel(QStringLiteral("Keine Unterschiede"));
    empty_->setObjectName(QStringLiteral("compareEmpty"));
    layout->addWidget(empty_);

    table_ = newTable(QStringLiteral("compareTable"),
                      {QStringLiteral("Element"), QStringLiteral("vorher"),
                       QStringLiteral("nachher"), QStringLiteral("Zellen")});
    table_->setColumnWidth(kColElement, kElementMinWidth);
    table_->setColumnWidth(kColBefore, 240);
    table_->setColumnWidth(kColAfter, 240);
    // Spare height is shared 3 to 1 with the header table, whose own maximum height limits it
    // further.
    layout->addWidget(table_, 3);

    headerCaption_ = new QLabel(QString::fromUtf8(zr80::kHeaderCaption));
    headerCaption_->setObjectName(QStringLiteral("compareHeaderCaption"));
    headerCaption_->setStyleSheet(QStringLiteral("color: #808080"));
    layout->addWidget(headerCaption_);
    header_ = newTable(
        QStringLiteral("compareHeader"),
        {QStringLiteral("Kopfzeile"), QStringLiteral("vorher"), QStringLiteral("nachher")});
    header_->setColumnWidth(0, 260);
    header_->setColumnWidth(1, 240);
    // A handful of lines at most; the room goes to what counts.
    header_->setMaximumHeight(150);
    layout->addWidget(header_, 1);

    // setDiff touches all four widgets, so this has to come after the last of them is made. The
    // empty diff applies the visibility rules once, so that the header table is hidden until there
    // are rows for it.
    setDiff({});
}

// Rows are appended in reading order: differing nodes, unnamed cells, recomputed cells, stamped
// nodes. clear() deletes the old items but keeps the column titles; item pointers taken from
// table() before the call are no longer valid after it.
void CompareView::setDiff(const zr80::ConfigDiff& diff) {
    table_->clear();
    header_->clear();
    for (const zr80::NodeDiff& n : diff.nodes)
        addNodeRow(n);
    // The cells nothing names make one row of address ranges.
    if (!diff.otherCells.empty()) {
        const QString line = fromUtf8(zr80::otherCellsLine(diff.otherCells));
        auto* item = new QTreeWidgetItem(table_, {line});
        item->setFirstColumnSpanned(true);
        item->setToolTip(kColElement, line);
    }
    if (!diff.derivedCells.empty()) {
        addCaptionRow(table_, zr80::kDerivedCaption);
        addDerivedRows(table_, diff.derivedCells);
    }
    if (!diff.stamped.empty()) {
        addCaptionRow(table_, zr80::kStampedCaption);
        // Only the text turns grey here: a stamped node that was added or removed keeps the green
        // or red background addNodeRow gave it.
        for (const zr80::NodeDiff& n : diff.stamped)
            paintRow(addNodeRow(n), QColor(), kGreyText);
    }
    for (const zr80::HeaderDiff& h : diff.header) {
        auto* item =
            new QTreeWidgetItem(header_, {fromUtf8(h.what), fromUtf8(h.before), fromUtf8(h.after)});
        paintRow(item, QColor(), kGreyText);
    }
    // The element paths decide the first column's width, within limits that
    // leave the values their room.
    table_->resizeColumnToContents(kColElement);
    // Contents 500 wide give a column of 420, contents 100 wide one of 260.
    table_->setColumnWidth(kColElement, std::clamp(table_->columnWidth(kColElement),
                                                   kElementMinWidth, kElementMaxWidth));
    // Equal, the stamps a write leaves still show below the line that says so.
    const bool equal = diff.equal();
    // Three cases: with differences only the table shows; equal without stamps only the label;
    // equal with stamps both.
    empty_->setVisible(equal);
    table_->setVisible(!equal || !diff.stamped.empty());
    // The header part goes by its own rows alone, whatever the table above it shows.
    headerCaption_->setVisible(!diff.header.empty());
    header_->setVisible(!diff.header.empty());
}

// Appends at the end of the table, so the order of the calls is the order of the rows. The item is
// returned so that setDiff can repaint it.
QTreeWidgetItem* CompareView::addNodeRow(const zr80::NodeDiff& n) {
    auto* item = new QTreeWidgetItem(
        table_, {fromUtf8(n.path), fromUtf8(n.before), fromUtf8(n.after), QString()});
    // The node's index travels with the row, so that a row can be traced back to its node. Caption
    // rows and rows of cells carry none.
    item->setData(kColElement, Qt::UserRole, n.node);
    // Long texts are cut by the column: the whole text on hover.
    item->setToolTip(kColElement, item->text(kColElement));
    item->setToolTip(kColBefore, item->text(kColBefore));
    item->setToolTip(kColAfter, item->text(kColAfter));
    // Added and removed nodes get a word in the last column in place of their cells; a changed
    // node lists its cells and keeps the normal background. There is no default branch: a new kind
    // would leave the column empty until it gets a case here.
    switch (n.kind) {
        case zr80::NodeDiff::Kind::added:
            item->setText(kColCells, QStringLiteral("neu"));
            paintRow(item, kAddedBackground, QColor());
            break;
        case zr80::NodeDiff::Kind::removed:
            item->setText(kColCells, QStringLiteral("entfällt"));
            paintRow(item, kRemovedBackground, QColor());
            break;
        case zr80::NodeDiff::Kind::changed:
            item->setText(kColCells, fromUtf8(zr80::cellsText(n.cells)));
            item->setToolTip(kColCells, item->text(kColCells));
            break;
    }
    return item;
}

// The diff and the findings are read only while the constructor runs; later changes to them do not
// reach the dialog.
CompareDialog::CompareDialog(const QString& caption, const zr80::ConfigDiff& diff, QWidget* parent,
                             const std::vector<zr80::Finding>& findings)
    : QDialog(parent) {
    setObjectName(QStringLiteral("compareDialog"));
    setWindowTitle(QStringLiteral("Vergleich"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(caption);
    label->setObjectName(QStringLiteral("compareCaption"));
    label->setWordWrap(true);
    layout->addWidget(label);
    view_ = new CompareView;
    view_->setDiff(diff);
    layout->addWidget(view_, 1);
    if (!findings.empty()) {
        auto* note = new QLabel(QStringLiteral("Die Systemprüfung meldet außerdem:"));
        layout->addWidget(note);
        auto* list = new FindingsList;
        list->setObjectName(QStringLiteral("compareFindings"));
        list->setFindings(findings, QString());
        // The limit keeps a long list of findings from taking the room of the comparison.
        list->setMaximumHeight(140);
        note->setBuddy(list);
        layout->addWidget(list);
    }
    // Writing is what the operator came for, but not without a look: Enter
    // and the focus rest on the safe answer.
    const SafeAnswerButtons b = addSafeAnswerButtons(*this, *layout, QStringLiteral("&Schreiben"),
                                                     QStringLiteral("BSchreiben"));
    write_ = b.yes;
    cancel_ = b.cancel;
    resize(1000, 520);
}

}  // namespace zr80::ui
