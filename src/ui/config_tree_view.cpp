#include "ui/config_tree_view.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>

#include "ui/tree_model.h"

namespace zr80::ui {

namespace {
constexpr int kWidthElement = 228;
constexpr int kWidthInhalt = 312;
constexpr int kWidthTest = 100;
}  // namespace

class ConfigTreeView::CoreListener : public zr80::ConfigurationListener {
  public:
    CoreListener(zr80::Configuration& cfg, ConfigTreeView& view) : cfg_(cfg), view_(view) {
        cfg_.addListener(this);
    }
    ~CoreListener() override { cfg_.removeListener(this); }
    CoreListener(const CoreListener&) = delete;
    CoreListener& operator=(const CoreListener&) = delete;

    void focusChanged(int index) override { view_.showCoreFocus(index); }
    void nodeRevealed(int index) override { view_.reveal(index); }

  private:
    zr80::Configuration& cfg_;
    ConfigTreeView& view_;
};

ConfigTreeView::ConfigTreeView(zr80::Configuration& cfg, QWidget* parent)
    : QTreeView(parent),
      cfg_(cfg),
      model_(new TreeModel(cfg, this)),
      expanded_(static_cast<std::size_t>(zr80::kNodeCount), 0) {
    setModel(model_);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAllColumnsShowFocus(true);

    QHeaderView* h = header();
    setHeaderHidden(false);
    h->setSectionsMovable(true);
    h->setStretchLastSection(false);
    h->setSectionResizeMode(QHeaderView::Interactive);
    h->resizeSection(TreeModel::kColElement, kWidthElement);
    h->resizeSection(TreeModel::kColInhalt, kWidthInhalt);
    h->resizeSection(TreeModel::kColTest, kWidthTest);
    // "Inhalt" takes whatever width the other columns leave.
    h->setSectionResizeMode(TreeModel::kColInhalt, QHeaderView::Stretch);

    // Connected after the view's own reset handling, so the view is empty
    // and ready when the state is put back.
    connect(model_, &TreeModel::structureAboutToBeRebuilt, this, &ConfigTreeView::rememberTopRow);
    connect(model_, &QAbstractItemModel::modelReset, this, &ConfigTreeView::restoreAfterReset);
    // Rows that come and go in sight leave the others where they stood.
    connect(model_, &TreeModel::rowsAboutToChange, this, [this](const QModelIndex& above) {
        if (rowsShowBelow(above)) rememberTopRow();
    });
    connect(model_, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& above, int first, int last) {
                for (int r = first; r <= last; ++r)
                    reopenBelow(model_->index(r, TreeModel::kColElement, above));
                keepTopRow();
            });
    connect(model_, &QAbstractItemModel::rowsRemoved, this, &ConfigTreeView::keepTopRow);
    connect(this, &QTreeView::expanded, this,
            [this](const QModelIndex& i) { rememberExpanded(i, true); });
    connect(this, &QTreeView::collapsed, this,
            [this](const QModelIndex& i) { rememberExpanded(i, false); });

    listener_ = std::make_unique<CoreListener>(cfg_, *this);
    // A view that comes to a built tree finds it open at the system.
    if (cfg_.inTree(zr80::kNodeSystem)) setExpanded(model_->indexOfNode(zr80::kNodeSystem), true);
    showCoreFocus(cfg_.focusedNode());
}

ConfigTreeView::~ConfigTreeView() = default;

void ConfigTreeView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                 const QList<int>& roles) {
    // After every edit the model names whole lists of siblings (a text may
    // change far from the edited node). All rows have one height, so nothing
    // but the paint follows from a list: the visible rows are painted anew,
    // without the tree view's search for each named row's place.
    if (topLeft.row() != bottomRight.row()) {
        viewport()->update();
        return;
    }
    QTreeView::dataChanged(topLeft, bottomRight, roles);
}

void ConfigTreeView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTreeView::currentChanged(current, previous);
    if (following_ || model_->changingRows() || !current.isValid()) return;
    cfg_.focusNode(TreeModel::nodeOf(current));
}

void ConfigTreeView::showCoreFocus(int node) {
    const QModelIndex target = model_->indexOfNode(node);
    if (target == currentIndex()) return;
    // The program moves the highlight, not the rows: the operator keeps the
    // part of the tree he was looking at.
    following_ = true;
    const bool scrolls = hasAutoScroll();
    setAutoScroll(false);
    if (target.isValid()) {
        selectionModel()->setCurrentIndex(
            target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else if (node == zr80::kNoTreeNode) {
        selectionModel()->clear();
    }
    setAutoScroll(scrolls);
    following_ = false;
}

void ConfigTreeView::rememberTopRow() {
    topNode_ = TreeModel::nodeOf(indexAt(QPoint(1, 1)));
    topScroll_ = verticalScrollBar()->value();
}

void ConfigTreeView::restoreAfterReset() {
    // A cleared tree starts afresh.
    if (model_->rowCount() == 0) std::fill(expanded_.begin(), expanded_.end(), 0);
    for (int r = 0; r < model_->rowCount(); ++r)
        reopenBelow(model_->index(r, TreeModel::kColElement));
    keepTopRow();
    showCoreFocus(cfg_.focusedNode());
}

bool ConfigTreeView::rowsShowBelow(const QModelIndex& parent) const {
    for (QModelIndex i = parent; i.isValid(); i = i.parent())
        if (!isExpanded(i)) return false;
    return true;
}

void ConfigTreeView::keepTopRow() {
    // The rows stay where the operator had them: the node that stood at the
    // top stands there again; where it went, the scroll position is kept.
    if (topNode_ != zr80::kNoTreeNode) {
        const QModelIndex top = model_->indexOfNode(topNode_);
        if (top.isValid()) {
            scrollTo(top, QAbstractItemView::PositionAtTop);
        } else {
            executeDelayedItemsLayout();
            verticalScrollBar()->setValue(topScroll_);
        }
        topNode_ = zr80::kNoTreeNode;
    }
}

void ConfigTreeView::reopenBelow(const QModelIndex& index) {
    // Also below a closed node: opening it later shows them as they were.
    following_ = true;
    std::vector<QModelIndex> pending{index};
    while (!pending.empty()) {
        const QModelIndex i = pending.back();
        pending.pop_back();
        const int node = TreeModel::nodeOf(i);
        if (node >= 0 && node < zr80::kNodeCount && expanded_[static_cast<std::size_t>(node)])
            setExpanded(i, true);
        const int rows = model_->rowCount(i);
        for (int r = 0; r < rows; ++r)
            pending.push_back(model_->index(r, TreeModel::kColElement, i));
    }
    following_ = false;
}

void ConfigTreeView::reveal(int node) {
    const QModelIndex target = model_->indexOfNode(node);
    if (!target.isValid()) return;
    for (QModelIndex i = target; i.isValid(); i = i.parent())
        setExpanded(i, true);
    // As much of the new part as fits, its own row first.
    QModelIndex last = target;
    while (isExpanded(last) && model_->rowCount(last) > 0)
        last = model_->index(model_->rowCount(last) - 1, TreeModel::kColElement, last);
    scrollTo(last, QAbstractItemView::EnsureVisible);
    scrollTo(target, QAbstractItemView::EnsureVisible);
}

void ConfigTreeView::rememberExpanded(const QModelIndex& index, bool expanded) {
    if (following_) return;
    const int node = TreeModel::nodeOf(index);
    if (node >= 0 && node < zr80::kNodeCount)
        expanded_[static_cast<std::size_t>(node)] = expanded ? 1 : 0;
}

void ConfigTreeView::mousePressEvent(QMouseEvent* event) {
    const QModelIndex hit = indexAt(event->position().toPoint());
    if (event->button() != Qt::RightButton) {
        QTreeView::mousePressEvent(event);
        if (hit.isValid()) showClickedNode(hit);
        return;
    }
    // A right click makes the node under the mouse the focused one before
    // the popup for it is asked for; a click beside the nodes does nothing.
    event->accept();
    if (!hit.isValid()) return;
    const QModelIndex row = hit.siblingAtColumn(TreeModel::kColElement);
    selectionModel()->setCurrentIndex(
        row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    showClickedNode(row);
    emit contextPopupRequested(event->globalPosition().toPoint());
}

QPoint ConfigTreeView::keyboardPopupPoint() const {
    const QRect r = visualRect(currentIndex().siblingAtColumn(TreeModel::kColElement));
    const QPoint local = r.isValid() ? r.bottomLeft() : QPoint(0, 0);
    return viewport()->mapToGlobal(local);
}

void ConfigTreeView::contextMenuEvent(QContextMenuEvent* event) {
    // The menu key (a right click comes through mousePressEvent): the menu
    // of the focused node, below its caption.
    event->accept();
    if (event->reason() != QContextMenuEvent::Keyboard || !currentIndex().isValid()) return;
    showClickedNode(currentIndex().siblingAtColumn(TreeModel::kColElement));
    emit contextPopupRequested(keyboardPopupPoint());
}

void ConfigTreeView::showClickedNode(const QModelIndex& index) {
    // Refreshing the tree shows the root in the editor while the focus may
    // stay where it was; a click on the focused node then shows it again, so
    // that editor and context menu work on the node the operator sees.
    const int node = TreeModel::nodeOf(index);
    if (node == cfg_.focusedNode() && cfg_.editorNode() != node) cfg_.showInEditor(node);
}

}  // namespace zr80::ui
