#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/address_map.h"
#include "model/constants.h"
#include "model/node_table.h"
#include "model/node_value.h"
#include "model/system_image.h"

namespace zr80 {

// Told about changes of the configuration, for views that show it.
//
// The tree changes node by node, and each change is told before and after
// it, in the order the tree changes: nodes first..last are positions among
// the children of `parent` (kTopLevel for the top level). A node enters the
// tree without children (they follow, each told on its own); a node leaves it
// with everything below it. Before an insertion the nodes are not in the tree
// yet, after a removal they are gone; in between, the rest of the tree stands
// as it is.
//
// Replacing the whole tree (building it, clearing it, a rebuild after a load)
// is told once around it instead, with no node changes in between.
//
// While an update is open (beginUpdate .. endUpdate), repaints and focus
// changes wait for its end.
class ConfigurationListener {
  public:
    virtual ~ConfigurationListener() = default;
    virtual void structureAboutToChange() {}
    virtual void structureChanged() {}
    virtual void nodesAboutToBeInserted(int /*parent*/, int /*first*/, int /*last*/) {}
    virtual void nodesInserted(int /*parent*/, int /*first*/, int /*last*/) {}
    virtual void nodesAboutToBeRemoved(int /*parent*/, int /*first*/, int /*last*/) {}
    virtual void nodesRemoved(int /*parent*/, int /*first*/, int /*last*/) {}
    // Node texts, values or the current-device mark may have changed.
    virtual void repaint() {}
    // The tree's focused (and selected) node changed; -1 for none.
    virtual void focusChanged(int /*index*/) {}
    // Window caption, file name or compatibility flag changed: refresh the status bar.
    virtual void statusChanged() {}
    // A node the operator should see now (a device or module just added):
    // views open it and its parents and bring it into sight.
    virtual void nodeRevealed(int /*index*/) {}
};

// What the tree asks of the editor: show a node (reading its value first).
class EditorPort {
  public:
    virtual ~EditorPort() = default;
    virtual void showNode(int index) = 0;
    // The node the editor shows now.
    virtual int shownNode() const = 0;
};

// The configuration of a whole radio system: its image (plain data, see
// SystemImage) and the tree of node records that shows and edits it. Tree
// nodes are keyed by node index; a node index is in the tree at most once.
class Configuration : public SystemImage {
  public:
    Configuration();
    Configuration(const Configuration&) = delete;
    Configuration& operator=(const Configuration&) = delete;

    // --- state ---------------------------------------------------------
    // The plain data under the tree. Assigning to it changes no record and
    // tells no view: follow with rebuildTree or getData.
    const SystemImage& data() const { return *this; }
    SystemImage& data() { return *this; }
    NodeTable nodeValues;  // kNodeCount records, read from the image
    // The device chosen for USB transfers (its index in the device table).
    int ix_usb = 0;

    // --- image ---------------------------------------------------------
    // Writes the node's value/text by its kind, reads it back, repaints.
    void setData(int index);
    // Reads the node's value/text from the image by its kind.
    void getData(int index);

    void readPattern();
    void writePattern();
    void setModuleDefaults(int d, int m);
    void setRSDefaults(int d);
    void resetPattern();
    void newSystemDefaults();

    // --- tree operations -------------------------------------------------
    int newNode(const NodeDef& def, const std::string& caption);
    int newNode(const NodeDef& def) { return newNode(def, def.caption); }
    void buildRoot();
    void buildSystemTree();
    void addDevice(int d);
    void addModule(int d, int m);
    void addRSModule(int d, int m);
    void removeDevice(int d);
    void removeModule(int d, int m);
    void rebuildTree();
    void refreshAllNodes();
    void recalcTiming(bool repaint);
    void clearTree();
    int moduleCount(int d) const;

    // --- tree queries ----------------------------------------------------
    bool inTree(int index) const;
    // Parent node index, kTopLevel for a top-level node.
    int parentOf(int index) const;
    // Children in creation order; kTopLevel gives the top-level nodes, a node
    // not in the tree has none.
    const std::vector<int>& childrenOf(int index) const;
    // Hidden (tWert) nodes are never shown, nor anything below them.
    bool isVisible(int index) const;
    // Depth-first, children in creation order, hidden nodes included.
    std::vector<int> treeOrder() const;
    int depthOf(int index) const;
    // Captions from below the root down to the node, joined by "/"
    // ("Slave 2/Grundmodul/Schwelle On"); a value hanging at the top level
    // is named after its device.
    std::string captionPath(int index) const;
    int nodeCount() const { return treeSize_; }

    int focusedNode() const { return focused_; }
    int selectedNode() const { return selected_; }
    // Focus and select a node; a change of focus shows the node in the editor.
    void focusNode(int index);
    void selectNode(int index) { selected_ = index; }
    // Asks the views to open the node and its parents and bring it into sight.
    void revealNode(int index);

    // --- notifications ---------------------------------------------------
    void beginUpdate();
    void endUpdate();
    void repaint();
    void statusChanged();
    void addListener(ConfigurationListener* l);
    void removeListener(ConfigurationListener* l);
    void setEditor(EditorPort* e) { editor_ = e; }
    void showInEditor(int index);
    // The node the editor shows; the root when there is no editor.
    int editorNode() const { return editor_ ? editor_->shownNode() : 0; }

  private:
    class UpdateScope;
    class ReplaceScope;
    // The device count, its image cell and the record that shows it.
    void setAnzahlGeraete(int n);
    void deleteSubtree(int index);
    void deleteTopLevelRange(int first, int last);
    std::vector<int>& siblingsOf(int parent) {
        return parent == kTopLevel ? topLevel_ : children_[parent];
    }
    // Appends a node (its record filled in) to its parent's children, telling the views.
    void attach(int index, int parent);
    // Node changes are told only while no replacement of the whole tree is open.
    bool tellsNodes() const { return replaceDepth_ == 0; }

    std::vector<int> parent_;
    // Children by node index; only nodes that have had children take room.
    BlockTable<std::vector<int>> children_;
    std::vector<int> topLevel_;
    int treeSize_ = 0;
    int focused_ = -1;
    int selected_ = -1;
    bool deferTiming_ = false;

    int updateDepth_ = 0;
    int replaceDepth_ = 0;
    bool pendingRepaint_ = false;
    bool pendingFocus_ = false;
    std::vector<ConfigurationListener*> listeners_;
    EditorPort* editor_ = nullptr;
};

}  // namespace zr80
