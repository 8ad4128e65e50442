#include "editing/editor.h"

namespace zr80 {

void Editor::showNode(int index) {
    if (index < 0 || index >= kNodeCount) return;
    const bool wasReady = editorReady;
    editorReady = false;
    cfg_.getData(index);
    ix_now = index;
    editorReady = wasReady;
}

}  // namespace zr80
