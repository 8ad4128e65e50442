#pragma once

#include <cstdint>
#include <vector>

#include "model/layout.h"
#include "model/node_value.h"

namespace zr80 {

// Parent of a node at its creation: a node index, or the top level.
inline constexpr int kTopLevel = -1;

// Creation parameters of one node: where its value lives in the image, how
// it is stored, its default (raw) and its display limits.
struct NodeDef {
    int index = 0;
    const char* caption = "";
    int parent = kTopLevel;
    bool editable = false;
    std::int32_t addr = 0;
    TNodeKind kind = tGruppe;
    std::int32_t len = 0;
    const char* defText = "";
    std::int32_t defValue = 0;
    std::int32_t min = 0;
    std::int32_t max = 0;
    const char* unit = "";
    std::int32_t factor = 1;
};

// The system nodes below the root, in creation order. The four F_ values
// name no existing parent and end up at the top level.
const std::vector<NodeDef>& systemNodeDefs();

// Caption of device d's node: "Master" or "Slave " followed by d.
std::string deviceCaption(int d);

// Device node, its repeater and special-function nodes and the two hidden
// special-function #02 timers of device d, in creation order.
std::vector<NodeDef> deviceNodeDefs(int d);

// Module node of slot m of device d (base module for m = 0) and all its
// value nodes, in creation order.
std::vector<NodeDef> moduleNodeDefs(int d, int m);

// The RS232/RS485 module node in slot m of device d and its value nodes.
std::vector<NodeDef> rsModuleNodeDefs(int d, int m);

// Root node parameters; its address and length are in layout.h.
inline constexpr const char* kRootCaption = "System";
inline constexpr const char* kRootDescription = "Systembeschreibung";

}  // namespace zr80
