// What showNode puts into the panels, by node kind.
#include <gtest/gtest.h>

#include "editing_fixture.h"

namespace zr80 {
namespace {

using Show = testing_support::EditingTest;

// Shows one node after another in the same editor. Since the complete list of visible panels is
// compared, a panel left over from the node before fails too; nodes 1 and 4 must clear everything.
TEST_F(Show, EachKindGetsItsPanel) {
    struct Case {
        int node;
        std::vector<std::string> panels;
    };
    for (const Case& c : std::initializer_list<Case>{
             {0, {"GBsingle"}},
             {1, {}},  // group
             {4, {}},  // date
             {5, {"GBsingle"}},
             {22, {"GBsingle"}},
             {41, {"GBsingle"}},
             {12, {"GBcombo"}},
             {25, {"GBcombo"}},
             {N, {"GBgrundmodul"}},
             {N + 15, {"GBeingang"}},
             {N + 39, {"GBausgang"}},
             {N + 81, {"GBkombination"}},
             {B - 1, {"GBrepeater"}},
             {B - 2, {"GBsonderfunktionen"}},
             {N + 1, {"GBsingle"}},  // a hidden value shows as a number
         }) {
        show(c.node);
        EXPECT_EQ(visiblePanels(), c.panels) << "node " << c.node;
        EXPECT_EQ(editor.ix_now, c.node);
        // Showing a node must end with editorReady set, because the edit handlers store nothing
        // while it is false.
        EXPECT_TRUE(editor.editorReady);
    }
}

// The same edit serves texts, numbers and read-only values. Mask, unit, limits and enabling
// therefore have to be set anew for each node, or they would carry over from the last one.
TEST_F(Show, SingleValueEditors) {
    show(0);
    EXPECT_EQ(p.single.GBsingle.text, " System ");
    EXPECT_EQ(p.single.MEsingle.mask, "");
    EXPECT_FALSE(p.single.PminmaxSingle.visible);
    EXPECT_TRUE(p.single.MEsingle.enabled);

    show(41);  // Meldeintervall, factor 10
    EXPECT_EQ(p.single.GBsingle.text, " Meldeintervall ");
    EXPECT_EQ(p.single.MEsingle.mask, kMaskNumber);
    EXPECT_EQ(p.single.MEsingle.text, "4000");
    EXPECT_EQ(p.single.L_single_unit.text, "ms");
    // Limits appear in the unit of the display: cell values 5 and 65500 times the factor 10.
    EXPECT_EQ(p.single.Lminwert.text, "50 ms");
    EXPECT_EQ(p.single.Lmaxwert.text, "655000 ms");
    EXPECT_TRUE(p.single.PminmaxSingle.visible);

    // Still a number with its value on display, but nothing can be typed, as the program works it
    // out itself.
    show(42);  // computed, shown read-only
    EXPECT_FALSE(p.single.MEsingle.enabled);
    EXPECT_EQ(p.single.MEsingle.text, "216");
    show(5);
    EXPECT_EQ(p.single.MEsingle.text, "__.__");
    EXPECT_FALSE(p.single.MEsingle.enabled);
}

// The frequency is stored as digits, two to a cell with the first in the low byte. Replacing the
// leading "86" by "99" puts it above the maximum. Only the display is limited: looking at a node
// must not change the configuration.
TEST_F(Show, DottedFrequencyShowsTheNearerLimitWhileTheImageKeepsItsValue) {
    show(22);
    EXPECT_EQ(p.single.MEsingle.mask, kMaskDotted);
    EXPECT_EQ(p.single.MEsingle.text, "869.500.000");
    EXPECT_EQ(p.single.Lminwert.text, "863.000.000 Hz");
    EXPECT_EQ(p.single.Lmaxwert.text, "870.000.000 Hz");
    set(36, '9' | ('9' << 8));  // "999500000"
    show(22);
    EXPECT_EQ(p.single.MEsingle.text, "870.000.000");
    EXPECT_EQ(cell(36), '9' | ('9' << 8));
}

// Node 25 looks its stored text up among the items, node 28 takes the stored number as the index.
// Where neither fits, the default item is selected, so the list is not left without a choice.
TEST_F(Show, ChoiceEditorSelectsByTextOrIndexElseTheDefault) {
    show(25);
    EXPECT_EQ(p.combo.GBcombo.text, " SF ");
    EXPECT_EQ(p.combo.ComboSingle.items,
              (std::vector<std::string>{"sf7 ", "sf8 ", "sf9 ", "sf10", "sf11", "sf12"}));
    // Index 2 is "sf9 ", the default that also appears below when the text is unknown.
    EXPECT_EQ(p.combo.ComboSingle.selected, 2);
    show(24);
    EXPECT_EQ(p.combo.ComboSingle.items.size(), 19u);
    // The comparison includes trailing blanks, so stored text and item have to agree in them.
    EXPECT_EQ(p.combo.ComboSingle.selected, 3) << "\"0 \" with its trailing blank";
    EXPECT_EQ(p.combo.L_combo_unit.text, "dBm");

    set(54, 'x');  // a text that matches no item
    show(25);
    EXPECT_EQ(p.combo.ComboSingle.selected, 2) << "the default option";

    set(53, 2);
    show(28);
    EXPECT_EQ(p.combo.ComboSingle.selected, 2);
    set(53, 7);
    show(28);
    EXPECT_EQ(p.combo.ComboSingle.selected, 0) << "outside the limits: the default";
    show(21);
    EXPECT_EQ(p.combo.ComboSingle.items, (std::vector<std::string>{"434MHz-Band", "868MHz-Band"}));
    EXPECT_EQ(p.combo.ComboSingle.selected, 1);
}

// Stored counts are turned back into millivolts through the divider. At 10000 and 1000 Ohm the
// ratio is 11, so 339 counts give 339 * 3300 / 4095 * 11 = 3005 mV.
TEST_F(Show, ModuleEditorShowsThresholdsInMillivolts) {
    show(N);
    EXPECT_EQ(p.module.GBgrundmodul.text, " Grundmodul ");
    EXPECT_EQ(p.module.MEschwelleOn.text, "3005");
    EXPECT_EQ(p.module.MEschwelleOFF.text, "2003");
    EXPECT_EQ(p.module.MEwidR1.text, "10000");
    EXPECT_EQ(p.module.MEwidR2.text, "1000");
    EXPECT_EQ(p.module.MEanainProzent.text, "5");
    set(M + 2, 4095);
    set(M + 6, 0);
    set(M + 8, 0);
    // set writes the image cell and nothing else, so the nodes are refreshed before the changed
    // values are shown.
    cfg.refreshAllNodes();
    show(N);
    // With both resistors 0 there is no ratio to compute. The divider then counts as 1, and the
    // full 4095 counts show as 3300 mV.
    EXPECT_EQ(p.module.MEschwelleOn.text, "3300");
}

// Reads an input's cells into the panel, here those of in2, which lie six cells after those of
// in1. A hold time of 12 shows as 120 ms.
TEST_F(Show, InputEditor) {
    const int in2 = N + 21;
    set(M + 22, 12);          // hold time, x 10 ms
    set(M + 25, 0b10100101);  // GlobaleFlags of in2
    cfg.refreshAllNodes();
    show(in2);
    EXPECT_EQ(p.input.GBeingang.text, " Eingang in2 ");
    EXPECT_TRUE(p.input.RBinDig.checked);
    EXPECT_FALSE(p.input.RBinAna.checked);
    EXPECT_FALSE(p.input.Pincal.visible);
    EXPECT_TRUE(p.input.Pinglob.visible);
    EXPECT_EQ(p.input.MEin_haltezeit.text, "120");
    // The low four bits 0101 clear g1 and g3, the high four bits 1010 set g2 and g4. Both lists
    // start with the lowest bit.
    const bool clr[] = {true, false, true, false};
    const bool setFlags[] = {false, true, false, true};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(p.input.CBin_gclr[k].checked, clr[k]) << k;
        EXPECT_EQ(p.input.CBin_gset[k].checked, setFlags[k]) << k;
    }
    set(M + 23, 1);
    // An analog input swaps the two sub-panels: calibration appears and the global flags go.
    show(in2);
    EXPECT_TRUE(p.input.RBinAna.checked);
    EXPECT_TRUE(p.input.Pincal.visible);
    EXPECT_FALSE(p.input.Pinglob.visible);
}

// Over USB the device measures and drives its base module's channels only:
// an extension module's calibration button is off and says why.
TEST_F(Show, CalibrationButtonsOnlyOnTheBaseModule) {
    // Gives the Master an extension module, so that the same channels exist once on each module.
    cfg.addModule(0, 1);
    constexpr int kExt = 128;  // the same channel one module further
    struct Case {
        const char* name;
        int node;
        bool input, analog;
        bool enabled;      // the button
        bool reasonShown;  // the reason beside it
    };
    // Both modules are tried with analog channels, and the extension also with digital ones, where
    // the button is disabled and out of sight altogether.
    for (const Case& c : std::initializer_list<Case>{
             {"base in1", N + 15, true, true, true, false},
             {"extension in1", N + kExt + 15, true, true, false, true},
             {"extension in4, digital", N + kExt + 33, true, false, false, false},
             {"base out1", N + 39, false, true, true, false},
             {"extension out1", N + kExt + 39, false, true, false, true},
             {"extension out2, digital", N + kExt + 49, false, false, false, false},
         }) {
        SCOPED_TRACE(c.name);
        show(c.node);
        // The kind is set through the radio button, as a user would do it, rather than by writing
        // the cell.
        op(c.input ? (c.analog ? "RBinAna" : "RBinDig") : (c.analog ? "RBoutAna" : "RBoutDig"),
           "1");
        // The second call makes the checks cover what showNode sets up, not only what operating
        // the radio button changed.
        show(c.node);
        const Ctl& button = c.input ? static_cast<const Ctl&>(p.input.Bincal) : p.output.BCalAnaOut;
        const TextCtl& reason = c.input ? p.input.Lincal : p.output.LCalAnaOut;
        // The input's button and reason live in Pincal, which goes with the kind.
        const bool shown = c.input ? p.input.Pincal.visible : button.visible;
        EXPECT_EQ(shown, c.analog);
        EXPECT_EQ(button.enabled, c.enabled);
        // The reason counts as shown only together with its surroundings, since its own visible
        // flag says nothing about a hidden panel around it.
        EXPECT_EQ(shown && reason.visible, c.reasonShown);
        const std::string why = c.input ? kCalInputsBaseModuleOnly : kCalOutputsBaseModuleOnly;
        // The text depends on the module alone: a digital extension channel carries the reason
        // too, although it is not on display.
        EXPECT_EQ(reason.text, c.enabled ? "" : why);
    }
}

// Walks through the kinds of source and checks what each one offers. An element list appears only
// for sources that have elements, and the function list is missing for the status and for an
// unused output.
TEST_F(Show, OutputEditorBySourceFunctionAndFlags) {
    const int out1 = N + 39;
    const int A = M + 40;
    struct Case {
        const char* name;
        std::int32_t source, element, function, flags;
        bool elementShown;
        std::size_t elementItems;
        bool functionShown, keepEnabled, pulseShown;
        // Comes from bits 2 to 4 of the flags. Flags 12 give 3, the fixed value; 0b10100 gives 5,
        // which is read as latest data just like 4.
        int errorRadio;  // 0 keep .. 4 latest data
    };
    // The row "not used" has the pulse function 3 stored and still shows no pulse time, because
    // the function list itself is hidden there. The flags row has the same function and shows it.
    for (const Case& c : std::initializer_list<Case>{
             {"partner input", 6, 2, 4, 4, true, 20, true, true, false, 1},
             {"status", 1, 0, 5, 6, true, 37, false, false, false, 1},
             {"flags", 2, 1, 3, 0, true, 4, true, true, true, 0},
             {"combination", 3, 3, 0, 8, true, 4, true, true, false, 2},
             {"not used", 4, 0, 3, 12, false, 0, false, true, false, 3},
             {"fixed value", 0, 0, 1, 0b10100, false, 0, true, true, false, 4},
         }) {
        set(A + 1, c.source);
        set(A + 3, c.element);
        set(A + 5, c.function);
        set(A + 7, c.flags);
        // Each row overwrites all four cells, so no row depends on the one before it.
        show(out1);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(p.output.ComboQuelle.items.size(), 36u);
        EXPECT_EQ(p.output.ComboQuelle.selected, c.source);
        EXPECT_EQ(p.output.ComboElement.visible, c.elementShown);
        if (c.elementShown) {
            EXPECT_EQ(p.output.ComboElement.items.size(), c.elementItems);
            EXPECT_EQ(p.output.ComboElement.selected, c.element);
        }
        EXPECT_EQ(p.output.ComboFunktion.visible, c.functionShown);
        // The list has five functions. The stored 5 in the status row matches none, which leaves
        // the list without a selection.
        EXPECT_EQ(p.output.ComboFunktion.selected, c.function < 5 ? c.function : -1);
        EXPECT_EQ(p.output.RB_out_keep.enabled, c.keepEnabled);
        EXPECT_EQ(p.output.Poutwert.visible, c.pulseShown);
        const bool radios[] = {p.output.RB_out_keep.checked, p.output.RB_out_low.checked,
                               p.output.RB_out_high.checked, p.output.RB_out_wert.checked,
                               p.output.RB_noerror.checked};
        // Comparing all five buttons proves that exactly one is checked, not merely that the right
        // one is.
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(radios[k], k == c.errorRadio) << "radio " << k;
    }

    // Analog: the function list's panel and inversion go, calibration and error value come.
    set(A + 7, 1 | 2);
    set(A, 1201);  // 1000.8 mV
    cfg.refreshAllNodes();
    show(out1);
    EXPECT_TRUE(p.output.RBoutAna.checked);
    EXPECT_FALSE(p.output.PComboFunktion.visible);
    EXPECT_FALSE(p.output.CBoutInvert.visible);
    // The inversion box is hidden for an analog output but still follows bit 1, so the setting is
    // not lost from view when the output becomes digital again.
    EXPECT_TRUE(p.output.CBoutInvert.checked);
    EXPECT_TRUE(p.output.BCalAnaOut.visible);
    EXPECT_TRUE(p.output.Pf_ana_out_wert.visible);
    EXPECT_TRUE(p.output.RB_out_wert.enabled);
    // An analog output can be given an error value in millivolts, so the fixed low level is not on
    // offer.
    EXPECT_FALSE(p.output.RB_out_low.enabled);
    // The cell holds the value times 1.2, and 1201 / 1.2 = 1000.8 is rounded to 1001.
    EXPECT_EQ(p.output.MEanalogOutFehlerwert.text, "1001");
    set(A, 3);  // 2.5 mV rounds to the even 2
    cfg.refreshAllNodes();
    show(out1);
    EXPECT_EQ(p.output.MEanalogOutFehlerwert.text, "2");

    set(A + 3, 7);  // element 7 where the source offers four
    set(A + 1, 2);
    show(out1);
    // No default steps in here: a code beyond the list shows as no selection.
    EXPECT_EQ(p.output.ComboElement.selected, -1);
}

// Sets the four terms directly in the image and checks how each row reads them. The first cell of
// a term is source * 256 + element, the second has the used, NOT and operator bits.
TEST_F(Show, CombinationTermsAndOperatorFonts) {
    const int K = M + 80;
    set(K, 3 * 256 + 2);
    set(K + 1, 0x80 | 0x40 | 3);  // used, NOT, operator bits 3 read as AND
    set(K + 2, 5 * 256 + 1);
    set(K + 3, 0x80 | 2);
    set(K + 5, 1);  // term 3 unused, OR
    set(K + 7, 0);
    show(N + 81);
    // A reference into the panels, so it follows the later call of show without being fetched
    // again.
    const auto& t = p.combination.terms;
    EXPECT_EQ(p.combination.GBkombination.text, "Kombination Nr. 1 ");
    EXPECT_EQ(t[0].ComboQuelleKombi.selected, 3);
    EXPECT_EQ(t[0].ComboElementKombi.items.size(), 4u);
    EXPECT_EQ(t[0].ComboElementKombi.selected, 2);
    // Operator bits of 3 stand for none of the three operators and fall back to the first item,
    // AND.
    EXPECT_EQ(t[0].ComboLogikKombi.selected, 0);
    EXPECT_TRUE(t[0].use.checked);
    EXPECT_TRUE(t[0].inv.checked);
    EXPECT_TRUE(t[0].PComboKombi.enabled);
    // The element list depends on the row's own source: source 5 offers 20 inputs where source 3
    // in the first row offers four combinations.
    EXPECT_EQ(t[1].ComboElementKombi.items.size(), 20u);
    EXPECT_EQ(t[1].ComboLogikKombi.selected, 2);
    EXPECT_FALSE(t[2].use.checked);
    EXPECT_FALSE(t[2].PComboKombi.enabled);
    // An operator is struck out when it joins nothing, that is, when no used term follows it or
    // its own term is unused.
    EXPECT_FALSE(t[0].ComboLogikKombi.strikeOut) << "terms 1 and 2 are used";
    EXPECT_TRUE(t[1].ComboLogikKombi.strikeOut) << "nothing used after term 2";
    EXPECT_TRUE(t[2].ComboLogikKombi.strikeOut);
    // The last row has no term after it and therefore no operator.
    EXPECT_FALSE(t[3].ComboLogikKombi.visible);
    set(K, 0);  // source 0 offers no elements
    show(N + 81);
    EXPECT_TRUE(t[0].ComboElementKombi.items.empty());
    EXPECT_EQ(t[0].ComboElementKombi.selected, -1);
}

// The ticks come from two cells of 16 bits. The value 2 in the second is bit 1 there, which makes
// device 16 + 1 = 17.
TEST_F(Show, RepeaterEditorCountsItsDevices) {
    set(B + 396, 1);
    set(B + 398, 2);  // bit 17
    show(B - 1);
    EXPECT_EQ(p.repeater.GBrepeater.text, "Repeaterfunktion ");
    ASSERT_EQ(p.repeater.CLBrepeater.items.size(), 32u);
    EXPECT_EQ(p.repeater.CLBrepeater.items[17], "Slave17");
    for (std::size_t k = 0; k < 32; ++k)
        EXPECT_EQ(p.repeater.CLBrepeater.checked[k], k == 0 || k == 17) << k;
    EXPECT_EQ(p.repeater.Lrepanzahl.text, "2");
    EXPECT_TRUE(p.repeater.PRepAnzahl.visible);
    set(B + 396, 0);
    set(B + 398, 0);
    show(B - 1);
    // With no device ticked the count has nothing to say, so its panel disappears.
    EXPECT_FALSE(p.repeater.PRepAnzahl.visible);
}

// Of the flags 0b110, bit 0 is the enable pin and is off, bits 1 and 2 are the two functions. The
// activation input is named from the source and element of the device's out1.
TEST_F(Show, SpecialFunctionEditorNamesTheActivationInput) {
    set(M + 11, 0b110);
    set(B + 504, 25);
    set(B + 505, 7);
    cfg.refreshAllNodes();
    show(B - 2);
    EXPECT_FALSE(p.special.CBin1enablepin.checked);
    EXPECT_TRUE(p.special.CB_SF02.checked);
    EXPECT_TRUE(p.special.CB_SF03.checked);
    EXPECT_EQ(p.special.ME_SF2_Time1.text, "25");
    EXPECT_EQ(p.special.ME_SF2_Time2.text, "7");
    EXPECT_EQ(p.special.L_SF2_Aktivierungseingang.text, " -ungültig- .in1")
        << "the Master's out1 follows Slave1";
    show(4096 - 2);
    // The name is valid only if out1 follows the Master. Slave1's out1 does so from the start.
    EXPECT_EQ(p.special.L_SF2_Aktivierungseingang.text, "Master.in1");
    set(4096 + 384 + 43, 4);
    show(4096 - 2);
    // Cell 43 is the element of out1, at 40 + 3 within the module. Element 4 is no usable input
    // here, so that half of the name alone turns invalid.
    EXPECT_EQ(p.special.L_SF2_Aktivierungseingang.text, "Master. -ungültig-");
}

// The same serial module on Slave1 as in the commit tests, with the same distance of 128 nodes and
// cells from the base module.
class ShowRs : public Show {
  protected:
    ShowRs() {
        cfg.addRSModule(1, 1);
        cfg.refreshAllNodes();
    }
    static constexpr int RN = 4096 + 129;
    static constexpr int RM = 4096 + 512;
};

// First the defaults, then the flag cell set by hand. 0x40 selects RS485, 0x10 odd parity, 0x04
// two stop bits and 0x20 the inverted TxD; the bit for RxD is left out to show that the two are
// told apart.
TEST_F(ShowRs, SerialPortEditor) {
    show(RN);
    EXPECT_EQ(visiblePanels(), std::vector<std::string>{"GBRxD"});
    EXPECT_EQ(p.serial.ComboBaud.selected, 1);
    EXPECT_TRUE(p.serial.RB_RS232.checked);
    EXPECT_TRUE(p.serial.RB_stop1.checked);
    EXPECT_TRUE(p.serial.RB_parity_none.checked);
    EXPECT_EQ(p.serial.MEtimeoutRxD.text, "5");
    set(RM + 29, 0x40 | 0x10 | 0x04 | 0x20);
    show(RN);
    EXPECT_TRUE(p.serial.RB_RS485.checked);
    EXPECT_TRUE(p.serial.RB_stop2.checked);
    EXPECT_TRUE(p.serial.RB_parity_odd.checked);
    EXPECT_FALSE(p.serial.RB_parity_even.checked);
    EXPECT_TRUE(p.serial.CB_TxDinvert.checked);
    EXPECT_FALSE(p.serial.CB_RxDinvert.checked);
    set(RM + 29, 0x18);
    show(RN);
    EXPECT_TRUE(p.serial.RB_parity_even.checked) << "even wins when both parity bits are set";
}

// The hint starts at two minutes and changes to hours at two hours. The number is rounded, not cut
// off: 7199 s is 119.98 min and shows as 120, while the half in 150 s, 2.5 min, goes to the even
// 2.
TEST_F(ShowRs, ModbusEditorAndItsTimeoutHint) {
    struct Case {
        std::int32_t seconds;
        const char* hint;
    };
    for (const Case& c : std::initializer_list<Case>{
             {0, ""},
             {119, ""},
             {120, " = ca. 2 min"},
             {150, " = ca. 2 min"},
             {7199, " = ca. 120 min"},
             {7200, " = ca. 2 Std"},
         }) {
        set(RM + 44, c.seconds);
        // Reads the changed timeout cell into its own node before the panel is filled.
        cfg.getData(RN + 44);
        show(RN + 40);
        EXPECT_EQ(p.modbus.Ltimeout.text, c.hint) << c.seconds;
        EXPECT_EQ(p.modbus.MMODBUS_timeout.text, std::to_string(c.seconds));
    }
    EXPECT_FALSE(p.modbus.CB_Modbus.checked);
    EXPECT_FALSE(p.modbus.Pmodbus.enabled);
    // The first register is 0 here, and the last one shown is 249 higher. It is computed, so its
    // edit stays disabled.
    EXPECT_EQ(p.modbus.MMODBUS_regmax.text, "249");
    EXPECT_FALSE(p.modbus.MMODBUS_regmax.enabled);
    set(RM + 40, 1);
    show(RN + 40);
    // The fields can be used only while Modbus is switched on in the image.
    EXPECT_TRUE(p.modbus.Pmodbus.enabled);
}

// Tries list numbers inside and outside the known ones. 5, 6 and 99 all give the 20 inputs, while
// 0, -1 and 101 have to leave the list empty instead of failing.
TEST_F(Show, FillComboListNumbers) {
    struct Case {
        int list;
        std::size_t items;
    };
    for (const Case& c : std::initializer_list<Case>{{1, 37},
                                                     {2, 4},
                                                     {3, 4},
                                                     {4, 0},
                                                     {5, 20},
                                                     {6, 20},
                                                     {99, 20},
                                                     {100, 36},
                                                     {110, 5},
                                                     {120, 5},
                                                     {0, 0},
                                                     {-1, 0},
                                                     {101, 0}}) {
        // A new control for each row keeps items of the previous list from being counted.
        ListCtl l;
        fillCombo(l, c.list, 0);
        EXPECT_EQ(l.items.size(), c.items) << "list " << c.list;
        // Index 0 can be selected only where there is an item; an empty list reports -1.
        EXPECT_EQ(l.selected, c.items ? 0 : -1);
    }
}

}  // namespace
}  // namespace zr80
