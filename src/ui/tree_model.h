#pragma once

#include <QAbstractItemModel>
#include <QIcon>
#include <functional>
#include <optional>
#include <vector>

#include "model/configuration.h"
#include "session/commission_record.h"

namespace zr80::ui {

// The configuration tree as an item model. An item's internal id is its node
// index; only visible nodes appear (hidden values and whatever hangs below
// them never show), in the order the configuration keeps them.
//
// The model answers from its own lists of rows, built when a list is first
// asked for. A node the configuration inserts or removes becomes an
// insertion or removal of rows in the list that shows it; a list nobody has
// asked for yet is left to be built when it is. Replacing the whole tree is a
// reset.
class TreeModel : public QAbstractItemModel, public zr80::ConfigurationListener {
    Q_OBJECT

  public:
    enum Column { kColElement = 0, kColInhalt = 1, kColTest = 2, kColumnCount = 3 };

    explicit TreeModel(zr80::Configuration& cfg, QObject* parent = nullptr);
    ~TreeModel() override;
    TreeModel(const TreeModel&) = delete;
    TreeModel& operator=(const TreeModel&) = delete;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Node index of an item; kNoTreeNode for the invisible root.
    static int nodeOf(const QModelIndex& index);
    // The item that shows a node, invalid when the node is not shown.
    QModelIndex indexOfNode(int node, int column = kColElement) const;

    const std::vector<QIcon>& images() const { return images_; }

    // How far device d is commissioned; nothing while no record is kept.
    // The device rows show it before their "Inhalt", with a tip.
    using CommissionRows = std::function<std::optional<zr80::CommissionRow>(int device)>;
    void setCommissionRows(CommissionRows rows) { commissionRows_ = std::move(rows); }

    // zr80::ConfigurationListener
    void structureAboutToChange() override;
    void structureChanged() override;
    void nodesInserted(int parent, int first, int last) override;
    void nodesAboutToBeRemoved(int parent, int first, int last) override;
    void nodesRemoved(int parent, int first, int last) override;
    void repaint() override;

    // True while rows are inserted, removed or reset: what a view does then
    // (the current row moving off a removed one) is not the operator's doing.
    bool changingRows() const { return changingRows_; }

  signals:
    // The rows are about to go and come back rebuilt; the views still show
    // them as they are.
    void structureAboutToBeRebuilt();
    // Rows below the parent are about to come or go; the views still show
    // them as they are (the item views' own handling has not begun).
    void rowsAboutToChange(const QModelIndex& parent);

  private:
    // Visible children of a node (kTopLevel for the top level), cached until
    // the structure changes.
    const std::vector<int>& visibleChildren(int parentNode) const;
    int rowOf(int node) const;
    bool listBuilt(int parentNode) const;
    // Forgets the node's list of rows and those of every node in it.
    void dropList(int parentNode);
    void renumber(int parentNode, int fromRow);
    void invalidate();

    // The device a node is the row of; -1 for every other node.
    int deviceOfRow(int node) const;

    zr80::Configuration& cfg_;
    std::vector<QIcon> images_;
    std::vector<QIcon> stateIcons_;
    CommissionRows commissionRows_;

    // Slot parentNode + 1 holds that node's visible children; row_ the row
    // of each node whose parent's list is built.
    mutable std::vector<std::vector<int>> children_;
    mutable std::vector<char> childrenValid_;
    mutable std::vector<int> row_;
    mutable std::vector<int> filled_;  // slots to clear on invalidation

    // The rows whose removal is announced and not yet done.
    struct Removal {
        int parent;
        int first;
        int last;
    };
    std::vector<Removal> removing_;
    bool changingRows_ = false;
};

}  // namespace zr80::ui
