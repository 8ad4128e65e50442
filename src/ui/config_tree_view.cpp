#include "ui/config_tree_view.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <vector>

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
    : QTreeView(parent), cfg_(cfg), model_(new TreeModel(cfg, this)) {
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
    connect(model_, &QAbstractItemModel::modelReset, this, &ConfigTreeView::restoreFromCore);
    connect(this, &QTreeView::expanded, this,
            [this](const QModelIndex& i) { reportExpanded(i, true); });
    connect(this, &QTreeView::collapsed, this,
            [this](const QModelIndex& i) { reportExpanded(i, false); });

    listener_ = std::make_unique<CoreListener>(cfg_, *this);
    restoreFromCore();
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
    if (following_ || !current.isValid()) return;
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

void ConfigTreeView::restoreFromCore() {
    following_ = true;
    std::vector<QModelIndex> pending{QModelIndex()};
    while (!pending.empty()) {
        const QModelIndex parent = pending.back();
        pending.pop_back();
        const int rows = model_->rowCount(parent);
        for (int r = 0; r < rows; ++r) {
            const QModelIndex child = model_->index(r, TreeModel::kColElement, parent);
            if (cfg_.isExpanded(TreeModel::nodeOf(child))) setExpanded(child, true);
            pending.push_back(child);
        }
    }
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
    following_ = false;
    showCoreFocus(cfg_.focusedNode());
}

void ConfigTreeView::reveal(int node) {
    const QModelIndex target = model_->indexOfNode(node);
    if (!target.isValid()) return;
    following_ = true;
    for (QModelIndex i = target; i.isValid(); i = i.parent())
        setExpanded(i, true);
    following_ = false;
    // As much of the new part as fits, its own row first.
    QModelIndex last = target;
    while (isExpanded(last) && model_->rowCount(last) > 0)
        last = model_->index(model_->rowCount(last) - 1, TreeModel::kColElement, last);
    scrollTo(last, QAbstractItemView::EnsureVisible);
    scrollTo(target, QAbstractItemView::EnsureVisible);
}

void ConfigTreeView::reportExpanded(const QModelIndex& index, bool expanded) {
    if (following_) return;
    cfg_.setExpanded(TreeModel::nodeOf(index), expanded);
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

void ConfigTreeView::showClickedNode(const QModelIndex& index) {
    // Refreshing the tree shows the root in the editor while the focus may
    // stay where it was; a click on the focused node then shows it again, so
    // that editor and context menu work on the node the operator sees.
    const int node = TreeModel::nodeOf(index);
    if (node == cfg_.focusedNode() && cfg_.editorNode() != node) cfg_.showInEditor(node);
}

}  // namespace zr80::ui
