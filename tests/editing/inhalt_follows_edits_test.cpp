// Column "Inhalt" is built from the node records; after any edit or topology
// change the records must already hold what a full reload from the image
// would give, or the tree shows stale texts until the node is clicked.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "editing/context_menu.h"
#include "editing_fixture.h"
#include "model/element_texts.h"

namespace zr80 {
namespace {

class InhaltFollows : public testing_support::EditingTest {
  protected:
    TreeContextMenu menu{cfg, editor, log};

    std::map<int, std::string> texts() const {
        std::map<int, std::string> out;
        for (const int i : cfg.treeOrder())
            if (cfg.isVisible(i)) out[i] = contentText(cfg, i);
        return out;
    }
    // The texts as they stand, then as a full reload of every record gives them.
    void expectNothingStale(const std::string& what) {
        const auto shown = texts();
        cfg.refreshAllNodes();
        const auto fresh = texts();
        ASSERT_EQ(shown.size(), fresh.size()) << what;
        for (const auto& [node, text] : fresh)
            EXPECT_EQ(shown.at(node), text)
                << what << ": node " << node << " "
                << cfg.nodeValues[static_cast<std::size_t>(node)].caption;
    }
    void pick(int node, int row) {
        cfg.focusNode(node);
        editor.showNode(node);
        menu.open();
        menu.click(row);
    }
};

TEST_F(InhaltFollows, EveryEditAndTopologyChange) {
    pick(B, 2);         // Slave 2
    pick(B + 2048, 8);  // RS module on Slave 1
    expectNothingStale("setup");
    const int S1 = 2 * 2048;
    const int S1rs = S1 + 129;
    struct Step {
        int node;
        const char* control;
        const char* value;
    };
    for (const Step& s : std::initializer_list<Step>{
             {41, "MEsingle", "4015"},
             {25, "ComboSingle", "sf12"},
             {26, "ComboSingle", "125"},
             {N + 15, "CBin_g2set", "1"},
             {N + 15, "RBinAna", "1"},
             {N + 15, "MEin_haltezeit", "120"},
             {N + 39, "ComboQuelle", "Slave1"},
             {N + 39, "ComboElement", "#2"},
             {N + 39, "CBoutInvert", "1"},
             {N + 39, "RBoutAna", "1"},
             {N + 39, "MEanalogOutFehlerwert", "5000"},
             {N + 81, "CBkombi1use", "1"},
             {N + 81, "ComboQuelleKombi1", "#3"},
             {B - 1, "CLBrepeater", "1,2"},
             {B - 2, "CB_SF02", "1"},
             {B - 2, "ME_SF2_Time1", "77"},
             {N, "MEschwelleOn", "3000"},
             {N, "MEwidR2", "2000"},
             {S1rs, "ComboBaud", "57600"},
             {S1rs, "RB_RS485", "1"},
             {S1rs, "MEmaxTxD", "9"},
             {S1rs + 40, "CB_Modbus", "1"},
             {S1rs + 40, "MMODBUS_ID", "17"},
         }) {
        cfg.focusNode(s.node);
        editor.showNode(s.node);
        op(s.control, s.value);
        expectNothingStale(std::string(s.control) + "=" + s.value);
    }
    pick(B, 3);
    expectNothingStale("remove device");
    pick(S1, 9);
    expectNothingStale("remove module");
    pick(S1, 5);
    expectNothingStale("add module");
}

}  // namespace
}  // namespace zr80
