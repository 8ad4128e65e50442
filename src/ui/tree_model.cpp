/*
 * Presents the configuration's node tree to Qt views, with the node number as each index's
 * internal id. The visible children of a parent are listed on first request and cached, together
 * with the row of each listed node, so most index calls are answered from these lists. The model
 * listens to the configuration: the calls before and after a change open and close the matching Qt
 * reset or row operation, and the cached lists are altered between the two. A text change leaves
 * the lists alone and is only announced, for the rows already listed.
 */
#include "ui/tree_model.h"

#include "model/constants.h"
#include "model/element_texts.h"
#include "model/printable.h"
#include "ui/commission_view.h"
#include "ui/icons.h"

namespace zr80::ui {

namespace {
constexpr int kUnknownRow = -1;

// Names and contents come from the file: shown as the log shows them, so
// that no control character or reordering mark acts in the tree.
QString shown(const std::string& text) {
    return QString::fromStdString(zr80::printableText(text));
}
}  // namespace

// The state icons are looked up by the numeric value of CommissionState, so their order here must
// match the enum's. The list arrays have one slot more than there are nodes, because a parent's
// slot is its number plus one.
TreeModel::TreeModel(zr80::Configuration& cfg, QObject* parent)
    : QAbstractItemModel(parent),
      cfg_(cfg),
      images_(makeTreeImages()),
      stateIcons_{commissionStateIcon(zr80::CommissionState::offen),
                  commissionStateIcon(zr80::CommissionState::geschrieben),
                  commissionStateIcon(zr80::CommissionState::veraltet),
                  commissionStateIcon(zr80::CommissionState::unvollstaendig)},
      children_(zr80::kNodeCount + 1),
      childrenValid_(zr80::kNodeCount + 1, 0),
      row_(zr80::kNodeCount, kUnknownRow) {
    cfg_.addListener(this);
}

TreeModel::~TreeModel() {
    // The configuration is held by reference and would otherwise go on calling a destroyed
    // listener.
    cfg_.removeListener(this);
}

// An invalid index gives kNoTreeNode; index() and rowCount() turn an invalid parent into kTopLevel
// themselves before they get here.
int TreeModel::nodeOf(const QModelIndex& index) {
    return index.isValid() ? static_cast<int>(index.internalId()) : zr80::kNoTreeNode;
}

// Builds the list on first use, although const, and returns a reference into the cache, whose
// contents change when rows come, go or are reset. With children 10, 11 and 12 and 11 hidden, the
// list is {10, 12} and the row of 12 is 1.
const std::vector<int>& TreeModel::visibleChildren(int parentNode) const {
    const auto slot = static_cast<std::size_t>(parentNode + 1);
    if (!childrenValid_[slot]) {
        std::vector<int>& list = children_[slot];
        list.clear();
        for (const int c : cfg_.childrenOf(parentNode)) {
            if (!cfg_.isVisible(c)) continue;
            row_[static_cast<std::size_t>(c)] = static_cast<int>(list.size());
            list.push_back(c);
        }
        childrenValid_[slot] = 1;
        // Remembers which lists exist, so that invalidate() and repaint() need not walk all slots.
        filled_.push_back(parentNode);
    }
    return children_[slot];
}

int TreeModel::rowOf(int node) const {
    if (node < 0 || node >= zr80::kNodeCount || !cfg_.isVisible(node)) return kUnknownRow;
    // Called for its side effect: building the parent's list fills in the row read below.
    visibleChildren(cfg_.parentOf(node));
    return row_[static_cast<std::size_t>(node)];
}

bool TreeModel::listBuilt(int parentNode) const {
    return childrenValid_[static_cast<std::size_t>(parentNode + 1)] != 0;
}

// Forgets the list of a node and the built lists beneath it. The walk uses its own stack and goes
// down only through built lists; the rows of the nodes it passes become unknown again.
void TreeModel::dropList(int parentNode) {
    std::vector<int> pending{parentNode};
    while (!pending.empty()) {
        const auto slot = static_cast<std::size_t>(pending.back() + 1);
        pending.pop_back();
        if (!childrenValid_[slot]) continue;
        for (const int c : children_[slot]) {
            row_[static_cast<std::size_t>(c)] = kUnknownRow;
            pending.push_back(c);
        }
        children_[slot].clear();
        childrenValid_[slot] = 0;
    }
    // Keeps filled_ in step with the valid flags, once for the whole walk.
    std::erase_if(filled_, [this](int p) { return !listBuilt(p); });
}

// The list must already have its new content; rows before fromRow keep their numbers.
void TreeModel::renumber(int parentNode, int fromRow) {
    const std::vector<int>& list = children_[static_cast<std::size_t>(parentNode + 1)];
    for (auto r = static_cast<std::size_t>(fromRow); r < list.size(); ++r)
        row_[static_cast<std::size_t>(list[r])] = static_cast<int>(r);
}

void TreeModel::invalidate() {
    for (const int p : filled_) {
        const auto slot = static_cast<std::size_t>(p + 1);
        for (const int c : children_[slot])
            row_[static_cast<std::size_t>(c)] = kUnknownRow;
        children_[slot].clear();
        childrenValid_[slot] = 0;
    }
    filled_.clear();
}

QModelIndex TreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column >= kColumnCount) return {};
    // Only the first column carries children, as parent() also assumes when it returns an index in
    // that column.
    if (parent.isValid() && parent.column() != kColElement) return {};
    const int parentNode = parent.isValid() ? nodeOf(parent) : zr80::kTopLevel;
    const std::vector<int>& rows = visibleChildren(parentNode);
    if (row >= static_cast<int>(rows.size())) return {};
    return createIndex(row, column, static_cast<quintptr>(rows[static_cast<std::size_t>(row)]));
}

QModelIndex TreeModel::parent(const QModelIndex& child) const {
    if (!child.isValid()) return {};
    const int p = cfg_.parentOf(nodeOf(child));
    if (p == zr80::kTopLevel) return {};
    // The row of the parent within its own siblings, which may build the grandparent's list.
    const int row = rowOf(p);
    if (row == kUnknownRow) return {};
    return createIndex(row, kColElement, static_cast<quintptr>(p));
}

int TreeModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() && parent.column() != kColElement) return 0;
    const int parentNode = parent.isValid() ? nodeOf(parent) : zr80::kTopLevel;
    return static_cast<int>(visibleChildren(parentNode).size());
}

int TreeModel::columnCount(const QModelIndex& /*parent*/) const {
    return kColumnCount;
}

QVariant TreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const int node = nodeOf(index);
    if (node < 0 || node >= zr80::kNodeCount) return {};
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
            case kColElement:
                return shown(cfg_.nodeValues[static_cast<std::size_t>(node)].caption);
            case kColInhalt:
                return shown(zr80::contentText(cfg_, node));
            case kColTest:
                return QString::fromUtf8(zr80::testColumnText(cfg_, node));
            default:
                return {};
        }
    }
    if (index.column() != kColTest && (role == Qt::ToolTipRole || role == Qt::DecorationRole)) {
        // Only a device's base node has a commission row. Where there is none, or for the icon of
        // the element column, control falls through to the general cases below.
        if (const int device = deviceOfRow(node); device >= 0 && commissionRows_) {
            if (const std::optional<zr80::CommissionRow> row = commissionRows_(device)) {
                if (role == Qt::DecorationRole && index.column() == kColInhalt)
                    return stateIcons_[static_cast<std::size_t>(row->state)];
                if (role == Qt::ToolTipRole) {
                    QString tip = commissionTip(*row);
                    if (index.column() == kColInhalt) {
                        const QString text = shown(zr80::contentText(cfg_, node));
                        // The state tip would hide the full content text, so the content goes on a
                        // line above it.
                        if (!text.isEmpty()) tip = text + QLatin1Char('\n') + tip;
                    }
                    return tip;
                }
            }
        }
    }
    // "Inhalt" is often wider than its column: the tip shows it whole.
    if (role == Qt::ToolTipRole && index.column() == kColInhalt) {
        const QString text = shown(zr80::contentText(cfg_, node));
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    // The range of ix_usb is checked before deviceBase() is asked for its node.
    if (role == Qt::DecorationRole && index.column() == kColElement && cfg_.ix_usb >= 0 &&
        cfg_.ix_usb < zr80::kMaxDevices && node == zr80::deviceBase(cfg_.ix_usb)) {
        return images_[kImageUsbDevice];
    }
    return {};
}

int TreeModel::deviceOfRow(int node) const {
    for (int d = 0; d < cfg_.anzahlGeraete && d < zr80::kMaxDevices; ++d)
        if (node == zr80::deviceBase(d)) return d;
    return -1;
}

QVariant TreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
        case kColElement:
            return QStringLiteral("Element");
        case kColInhalt:
            return QStringLiteral("Inhalt");
        case kColTest:
            return QStringLiteral("test");
        default:
            return {};
    }
}

QModelIndex TreeModel::indexOfNode(int node, int column) const {
    if (column < 0 || column >= kColumnCount) return {};
    const int row = rowOf(node);
    if (row == kUnknownRow) return {};
    return createIndex(row, column, static_cast<quintptr>(node));
}

void TreeModel::structureAboutToChange() {
    // Sent before the reset begins, while the old rows can still be read.
    emit structureAboutToBeRebuilt();
    changingRows_ = true;
    beginResetModel();
    invalidate();
}

void TreeModel::structureChanged() {
    // A query during the change may have built lists again; they must be gone before
    // endResetModel() makes the views ask anew.
    invalidate();
    endResetModel();
    changingRows_ = false;
}

// The configuration has the new nodes by now; this list does not yet, so the
// rows are announced before the model shows them.
void TreeModel::nodesInserted(int parent, int first, int last) {
    // An unbuilt list needs no announcement: the first request reads the configuration with the
    // new nodes already in it.
    if (!listBuilt(parent)) return;
    const std::vector<int>& all = cfg_.childrenOf(parent);
    if (first < 0 || last >= static_cast<int>(all.size()) || first > last) return;
    // The position among the children is turned into a row by counting the visible ones before it:
    // with first = 3 and one of the three earlier children hidden, the row is 2.
    int row = 0;
    for (int k = 0; k < first; ++k)
        if (cfg_.isVisible(all[static_cast<std::size_t>(k)])) ++row;
    std::vector<int> added;
    for (int k = first; k <= last; ++k)
        if (cfg_.isVisible(all[static_cast<std::size_t>(k)]))
            added.push_back(all[static_cast<std::size_t>(k)]);
    if (added.empty()) return;

    const QModelIndex parentIndex = parent == zr80::kTopLevel ? QModelIndex() : indexOfNode(parent);
    emit rowsAboutToChange(parentIndex);
    changingRows_ = true;
    // Qt takes the last row inclusively: two nodes added at row 2 are announced as 2 to 3.
    beginInsertRows(parentIndex, row, row + static_cast<int>(added.size()) - 1);
    std::vector<int>& list = children_[static_cast<std::size_t>(parent + 1)];
    list.insert(list.begin() + row, added.begin(), added.end());
    // Numbers the new nodes and shifts those behind them, before the views ask again in
    // endInsertRows().
    renumber(parent, row);
    endInsertRows();
    changingRows_ = false;
}

// The nodes are still in the tree: the views see them while they let go.
void TreeModel::nodesAboutToBeRemoved(int parent, int first, int last) {
    if (!listBuilt(parent)) return;
    const std::vector<int>& all = cfg_.childrenOf(parent);
    if (first < 0 || last >= static_cast<int>(all.size()) || first > last) return;
    // Hidden nodes have no row and are skipped. The visible ones in the range are neighbours in
    // the list, so the first and last row describe them all.
    int firstRow = kUnknownRow;
    int lastRow = kUnknownRow;
    for (int k = first; k <= last; ++k) {
        const int r = rowOf(all[static_cast<std::size_t>(k)]);
        if (r == kUnknownRow) continue;
        if (firstRow == kUnknownRow) firstRow = r;
        lastRow = r;
    }
    if (firstRow == kUnknownRow) return;
    const QModelIndex parentIndex = parent == zr80::kTopLevel ? QModelIndex() : indexOfNode(parent);
    emit rowsAboutToChange(parentIndex);
    // The rows are kept for nodesRemoved(), which can no longer find them through the
    // configuration.
    removing_.push_back({parent, firstRow, lastRow});
    changingRows_ = true;
    beginRemoveRows(parentIndex, firstRow, lastRow);
}

void TreeModel::nodesRemoved(int parent, int /*first*/, int /*last*/) {
    // Nothing was announced if the list was not built or all the nodes were hidden, so there is no
    // removal to end.
    if (removing_.empty() || removing_.back().parent != parent) return;
    const Removal gone = removing_.back();
    removing_.pop_back();
    std::vector<int>& list = children_[static_cast<std::size_t>(parent + 1)];
    const auto from = list.begin() + gone.first;
    const auto to = list.begin() + gone.last + 1;
    for (auto it = from; it != to; ++it) {
        // Lists below a removed node go too, or a later node with the same number would find the
        // old children.
        dropList(*it);
        row_[static_cast<std::size_t>(*it)] = kUnknownRow;
    }
    list.erase(from, to);
    // Closes the gap: after rows 1 to 2 are gone, the former row 3 becomes row 1.
    renumber(parent, gone.first);
    endRemoveRows();
    // Stays set while another announced removal is still open.
    changingRows_ = !removing_.empty();
}

void TreeModel::repaint() {
    // A text may change anywhere (the timing reaches far from the edited
    // node), and a view repaints only the rows a change names: name every row
    // a view can know of, one range per list of siblings it has asked for.
    const std::vector<int> parents = filled_;
    // Runs over a copy, since making an index or a view's answer to the signal can build a list
    // and lengthen filled_.
    for (const int p : parents) {
        const std::vector<int>& rows = children_[static_cast<std::size_t>(p + 1)];
        if (rows.empty()) continue;
        const QModelIndex parent = p == zr80::kTopLevel ? QModelIndex() : indexOfNode(p);
        // A parent that has no row now would give an invalid index, which Qt reads as the top
        // level.
        if (p != zr80::kTopLevel && !parent.isValid()) continue;
        emit dataChanged(index(0, 0, parent),
                         index(static_cast<int>(rows.size()) - 1, kColumnCount - 1, parent));
    }
}

}  // namespace zr80::ui
