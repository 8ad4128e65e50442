#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editing/editor.h"
#include "model/configuration.h"
#include "support/recording_ports.h"

namespace zr80::testing_support {

// A started system (Master and Slave1) with the editor beside it.
class EditingTest : public ::testing::Test {
  protected:
    EditingTest() {
        cfg.newSystemDefaults();
        cfg.buildSystemTree();
    }
    // Shows a node as a click in the tree does: focused, selected, shown.
    void show(int index) {
        cfg.focusNode(index);
        editor.showNode(index);
    }
    void set(int addr, std::int32_t v) { cfg.cfgImage[static_cast<std::size_t>(addr)] = v; }
    std::int32_t cell(int addr) const { return cfg.cfgImage[static_cast<std::size_t>(addr)]; }
    // Operates a control and expects it to work.
    void op(const std::string& control, const std::string& value) {
        const auto error = editor.operate(control, value);
        ASSERT_FALSE(error) << control << "=" << value << ": " << *error;
    }
    // Which group boxes are visible, by name.
    std::vector<std::string> visiblePanels() const {
        std::vector<std::string> v;
        const std::pair<const char*, bool> all[] = {
            {"GBsingle", p.single.GBsingle.visible},
            {"GBcombo", p.combo.GBcombo.visible},
            {"GBgrundmodul", p.module.GBgrundmodul.visible},
            {"GBeingang", p.input.GBeingang.visible},
            {"GBausgang", p.output.GBausgang.visible},
            {"GBkombination", p.combination.GBkombination.visible},
            {"GBrepeater", p.repeater.GBrepeater.visible},
            {"GBsonderfunktionen", p.special.GBsonderfunktionen.visible},
            {"GBRxD", p.serial.GBRxD.visible},
            {"GBRxDzusatz", p.modbus.GBRxDzusatz.visible},
        };
        for (const auto& [name, visible] : all)
            if (visible) v.push_back(name);
        return v;
    }

    Configuration cfg;
    RecordingLog log;
    Editor editor{cfg, &log};
    const Panels& p = editor.panels;

    // Master (device 0): block, base module node and its first image address.
    static constexpr int B = 2048;
    static constexpr int N = B + 1;
    static constexpr int M = B + 384;
};

}  // namespace zr80::testing_support
