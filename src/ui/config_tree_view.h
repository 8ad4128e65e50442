#pragma once

#include <QPoint>
#include <QTreeView>
#include <memory>
#include <vector>

#include "model/configuration.h"

namespace zr80::ui {

class TreeModel;

// The configuration tree beside the editor. It keeps the configuration's
// focus and its own current node in step: a node the operator moves to is
// focused in the configuration (which shows it in the editor), a node the
// program focuses becomes the view's current one.
//
// Which nodes are open is the view's own. It belongs to the node index: after
// the tree is rebuilt (a load) and when a node comes back, the node opens as
// it was; a tree cleared for a new file forgets it. Across a rebuild the rows
// stay where they stood.
class ConfigTreeView : public QTreeView {
    Q_OBJECT

  public:
    explicit ConfigTreeView(zr80::Configuration& cfg, QWidget* parent = nullptr);
    ~ConfigTreeView() override;
    ConfigTreeView(const ConfigTreeView&) = delete;
    ConfigTreeView& operator=(const ConfigTreeView&) = delete;

    TreeModel* treeModel() const { return model_; }

    // Where the context menu of the focused node opens from the keyboard:
    // the bottom left of the node's caption, on the screen (the menu opens
    // a little below and beside it).
    QPoint keyboardPopupPoint() const;

  signals:
    // A right click on a node, or the menu key: the node is focused by now.
    void contextPopupRequested(QPoint globalPos);

  protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void showClickedNode(const QModelIndex& index);
    class CoreListener;

    void showCoreFocus(int node);
    void rememberTopRow();
    // Puts the row that stood at the top before a change there again.
    void keepTopRow();
    // Whether rows below the parent are in the view's rows (it and all above it are open).
    bool rowsShowBelow(const QModelIndex& parent) const;
    void restoreAfterReset();
    // Opens the nodes at and below `index` that were open before.
    void reopenBelow(const QModelIndex& index);
    void reveal(int node);
    void rememberExpanded(const QModelIndex& index, bool expanded);

    zr80::Configuration& cfg_;
    TreeModel* model_;
    std::unique_ptr<CoreListener> listener_;
    // True while the view follows the configuration, so that what it does
    // then is not reported back.
    bool following_ = false;
    // Open nodes by node index, kept when a node leaves the tree.
    std::vector<char> expanded_;
    // The node in the top row and the scroll position before a rebuild.
    int topNode_ = zr80::kNoTreeNode;
    int topScroll_ = 0;
};

}  // namespace zr80::ui
