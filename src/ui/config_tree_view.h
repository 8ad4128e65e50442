#pragma once

#include <QPoint>
#include <QTreeView>
#include <memory>

#include "model/configuration.h"

namespace zr80::ui {

class TreeModel;

// The configuration tree beside the editor. It keeps the configuration's
// focus and expansion state and its own in step: a node the operator moves
// to is focused in the configuration (which shows it in the editor), a node
// the program focuses becomes the view's current one, and after every
// rebuild the view opens the nodes the configuration remembers as expanded
// and keeps the rows where they stood.
class ConfigTreeView : public QTreeView {
    Q_OBJECT

  public:
    explicit ConfigTreeView(zr80::Configuration& cfg, QWidget* parent = nullptr);
    ~ConfigTreeView() override;
    ConfigTreeView(const ConfigTreeView&) = delete;
    ConfigTreeView& operator=(const ConfigTreeView&) = delete;

    TreeModel* treeModel() const { return model_; }

  signals:
    // A right click on a node: the node is focused by now.
    void contextPopupRequested(QPoint globalPos);

  protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    void showClickedNode(const QModelIndex& index);
    class CoreListener;

    void showCoreFocus(int node);
    void rememberTopRow();
    void restoreFromCore();
    void reveal(int node);
    void reportExpanded(const QModelIndex& index, bool expanded);

    zr80::Configuration& cfg_;
    TreeModel* model_;
    std::unique_ptr<CoreListener> listener_;
    // True while the view follows the configuration, so that what it does
    // then is not reported back.
    bool following_ = false;
    // The node in the top row and the scroll position before a rebuild.
    int topNode_ = zr80::kNoTreeNode;
    int topScroll_ = 0;
};

}  // namespace zr80::ui
