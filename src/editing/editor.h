#pragma once

#include "model/configuration.h"

namespace zr80 {

// The editor beside the tree: which node it shows, and whether the program
// itself is filling its controls (editorReady false), so that filling does
// not count as an edit.
class Editor : public EditorPort {
  public:
    explicit Editor(Configuration& cfg) : cfg_(cfg) { cfg_.setEditor(this); }
    ~Editor() override { cfg_.setEditor(nullptr); }
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    // Reloads the node's value from the image and makes it the shown node.
    void showNode(int index) override;
    int shownNode() const override { return ix_now; }

    int ix_now = 0;
    bool editorReady = false;

  private:
    Configuration& cfg_;
};

}  // namespace zr80
