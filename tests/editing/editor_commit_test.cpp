// How an edit in a panel enters the image.
#include <gtest/gtest.h>

#include "editing_fixture.h"
#include "model/element_texts.h"

namespace zr80 {
namespace {

using Commit = testing_support::EditingTest;

TEST_F(Commit, NumbersAreParsedLimitedScaledAndRoundedHalfToEven) {
    struct Case {
        int node;
        const char* typed;
        // The stored number, already divided by the node's factor: cell 5 at factor 10 stands for
        // 50 ms.
        std::int32_t cell;
        const char* shown;
    };
    // The rule itself, as the handler applies it to whatever the edit holds.
    for (const Case& c : std::initializer_list<Case>{
             {41, "4005", 400, "4000"},  // Meldeintervall, factor 10
             {41, "4015", 402, "4020"},  // 401.5 goes to the even 402
             {41, "4025", 402, "4020"},  // 402.5 goes to the even 402
             {41, "10", 5, "50"},        // below the minimum
             {41, "9999999", 65500, "655000"},
             {41, "abc", 400, "4000"},  // not a number: the default
             {41, " 1 2_3.4", 123, "1230"},
             {41, "-300", 5, "50"},
             {13, "", 2, "2"},                   // empty is 0, then the minimum
             {43, "1234567", 12346, "1234600"},  // Timeout, factor 100: 12345.67
             {11, "300", 255, "255"},
         }) {
        show(c.node);
        // Writing the text straight into the control bypasses the mask check that operate makes.
        // Entries such as "abc" and "-300", which operate refuses, can reach the handler only this
        // way.
        editor.panels.single.MEsingle.text = c.typed;
        editor.MEsingleEditingDone();
        const int addr = cfg.nodeValues[static_cast<std::size_t>(c.node)].addr;
        EXPECT_EQ(cell(addr), c.cell) << c.node << " '" << c.typed << "'";
        EXPECT_EQ(p.single.MEsingle.text, c.shown) << c.node << " '" << c.typed << "'";
    }
}

// Checks what operate lets through before the handler runs. A plain number may hold nine digits
// but not ten, and the dotted mask also takes points and underscores. Node 0 is a text without a
// mask, so letters, a slash and an umlaut pass.
TEST_F(Commit, NumberEditsTakeOnlyWhatTheirMaskLetsIn) {
    struct Case {
        int node;
        const char* typed;
        bool fits;
    };
    for (const Case& c : std::initializer_list<Case>{
             {41, "4015", true},
             {41, " 40 15", true},
             {41, "999999999", true},
             {41, "1000000000", false},
             {41, "40l5", false},
             {41, "-300", false},
             {41, "4.0", false},
             {22, "869.500.000", true},
             {22, "869_500_000", true},
             {22, "869,500,000", false},
             {0, "Anlage 1.2 / Süd", true},
         }) {
        show(c.node);
        // The copy covers the whole image, so a refused entry that changed some other cell would
        // fail as well.
        const auto before = cfg.cfgImage;
        const auto error = editor.operate("MEsingle", c.typed);
        // Fitting the mask says nothing about the limits: "999999999" is accepted here although it
        // lies far above the node's maximum of 655000 ms.
        EXPECT_EQ(!error, c.fits) << c.node << " '" << c.typed << "'";
        if (error) {
            EXPECT_EQ(cfg.cfgImage, before) << "a refused entry stores nothing";
        }
    }
}

// Blanks at both ends go first, then the cut is made. "Anlage Nord mit einem" is exactly 21 bytes,
// so the rest of the name is lost.
TEST_F(Commit, TextsAreTrimmedAndCutToTheirLength) {
    show(0);
    op("MEsingle", "  Anlage Nord mit einem langen Namen ");
    EXPECT_EQ(cfg.nodeValues[0].text, "Anlage Nord mit einem");
    EXPECT_EQ(p.single.MEsingle.text, "Anlage Nord mit einem");
    EXPECT_EQ(contentText(cfg, 0), "Anlage Nord mit einem");
    // A fixed-width text is filled up in front: "K1" gets four blanks before it to reach six
    // characters.
    show(3);
    op("MEsingle", "K1");
    EXPECT_EQ(cfg.nodeValues[3].text, "    K1") << "read back padded to its six characters";
    show(2048);
    op("MEsingle", "Pumpe Süd");
    EXPECT_EQ(contentText(cfg, 2048), "Pumpe Süd");
}

// A frequency is not rounded to a step, so the final 1 of 869.600.001 must survive. An entry above
// the upper limit of 870 MHz is stored as that limit.
TEST_F(Commit, FrequenciesKeepTheirDigitsAndShowDotted) {
    show(22);
    op("MEsingle", "869.600.001");
    EXPECT_EQ(cfg.nodeValues[22].value, 869600001);
    EXPECT_EQ(p.single.MEsingle.text, "869.600.001");
    op("MEsingle", "900.000.000");
    EXPECT_EQ(cfg.nodeValues[22].value, 870000000);
    // Node 20 lists the frequency at the start of its own text. The 11 characters compared are the
    // nine digits and two dots, so the change must have reached that node too.
    EXPECT_EQ(contentText(cfg, 20).substr(0, 11), "870.000.000");
}

// Each kind of refusal has its own message: disabled, not shown for this node, unknown name, or no
// such item. The computed value in cell 88 must still be 216 after the refused entry.
TEST_F(Commit, ReadOnlyAndHiddenControlsRefuse) {
    show(42);
    EXPECT_EQ(editor.operate("MEsingle", "100"), "control 'MEsingle' is disabled");
    EXPECT_EQ(cell(88), 216);
    show(41);
    EXPECT_EQ(editor.operate("ComboSingle", "#0"),
              "control 'ComboSingle' is not shown for this node");
    EXPECT_EQ(editor.operate("MEfoo", "1"), "unknown control 'MEfoo'");
    // An item is picked by its exact text or by "#" and an index counted from 0. This list has six
    // items, so "#5" would be the last and "#6" is refused.
    show(25);
    EXPECT_EQ(editor.operate("ComboSingle", "sf13"), "'sf13' is not an item of 'ComboSingle'");
    EXPECT_EQ(editor.operate("ComboSingle", "#6"), "'#6' is not an item of 'ComboSingle'");
}

// Two ways of storing a choice are covered: node 25 keeps the characters of the item, nodes 28 and
// 21 keep its index.
TEST_F(Commit, ChoicesStoreTextOrIndexAndRecomputeTheTiming) {
    show(25);
    op("ComboSingle", "sf7 ");
    // Cell 54 holds two characters with the first in the low byte. The '7' and the trailing blank
    // each have a cell of their own, and the blank belongs to the item's text.
    EXPECT_EQ(cell(54), 's' | ('f' << 8));
    EXPECT_EQ(cell(55), '7');
    EXPECT_EQ(cell(56), ' ');
    EXPECT_LT(cell(88), 216) << "a faster spreading factor shortens the cycle";
    show(28);
    op("ComboSingle", "#3");
    EXPECT_EQ(cell(53), 3);
    // The image holds the index 3, while the node's text is the item found there, "2.0".
    EXPECT_EQ(cfg.nodeValues[28].text, "2.0");
    show(21);
    op("ComboSingle", "434MHz-Band");
    EXPECT_EQ(cell(51), 0);
}

// A threshold is typed in millivolts at the input and stored as counts behind the divider R1/R2,
// with 4095 counts for 3300 mV. With 10000 and 1000 Ohm, 3000 mV becomes 3000 / 11 * 4095 / 3300 =
// 338.4, stored as 338. Converted back, 338 counts give 2996 mV, so the edit shows a little less
// than was typed.
TEST_F(Commit, ThresholdsAreStoredAsConverterCounts) {
    show(N);
    op("MEschwelleOn", "3000");
    EXPECT_EQ(cell(M + 2), 338);
    EXPECT_EQ(p.module.MEschwelleOn.text, "2996");
    editor.panels.module.MEschwelleOFF.text =
        "abc";  // no number: the default of Schwelle Off, 383 mV
    editor.MEschwelleOFFEditingDone();
    // 383 mV / 11 * 4095 / 3300 is 43.2, hence 43 counts.
    EXPECT_EQ(cell(M + 4), 43);
    op("MEschwelleOn", "99999");  // limited to 24000 mV
    EXPECT_EQ(cell(M + 2), 2707);
    op("MEschwelleOn", "3000");

    // A new divider keeps the counts and changes the millivolts shown.
    op("MEwidR2", "2000");
    EXPECT_EQ(cell(M + 8), 2000);
    EXPECT_EQ(cell(M + 2), 338);
    // The divider ratio falls from 11 to (10000 + 2000) / 2000 = 6, so the same 338 counts now
    // stand for 272.4 * 6 = 1634 mV.
    EXPECT_EQ(p.module.MEschwelleOn.text, "1634");
    op("MEwidR1", "50");
    EXPECT_EQ(cell(M + 6), 100) << "limited to 100 Ohm";
    op("MEanainProzent", "150");
    EXPECT_EQ(cell(M + 9), 100);
}

// Follows one input through a change of kind and back. The kind also decides the radio pattern, so
// the pattern must be rebuilt when the radio button is operated.
TEST_F(Commit, InputTypeFlagsAndHoldTime) {
    const int in1 = N + 15;
    show(in1);
    op("RBinAna", "1");
    EXPECT_EQ(cell(M + 17), 1);
    EXPECT_EQ(cfg.pattern[0][kPatternDataBytes], 3) << "an analog input adds two data bytes";
    EXPECT_EQ(cfg.pattern[0][kPatternModule(0)], 0x11);
    EXPECT_TRUE(p.input.Pincal.visible);
    op("RBinDig", "1");
    EXPECT_EQ(cell(M + 17), 0);
    op("CBin_g2set", "1");
    op("CBin_g1clr", "1");
    // Clear flags take the low four bits and set flags the next four, each starting with g1.
    // Clearing g1 is 0x01 and setting g2 is 0x20, together 0x21.
    EXPECT_EQ(cell(M + 19), 0x21);
    EXPECT_EQ(contentText(cfg, in1), "Digitaleingang   - set global: g2   - clear global: g1");
    op("MEin_haltezeit", "125");
    EXPECT_EQ(cell(M + 16), 12) << "12.5 x 10 ms goes to the even 12";
    EXPECT_EQ(p.input.MEin_haltezeit.text, "120");
    // A radio button can only be switched on. Accepting "0" would leave the group without a
    // choice.
    EXPECT_EQ(editor.operate("RBinDig", "0"),
              "'RBinDig' is a radio button: it takes 1 (pick another to leave it)");
    EXPECT_EQ(editor.operate("CBin_g1set", "yes"), "'CBin_g1set' takes 1 or 0, not 'yes'");
}

// Source, element, function, pulse time and flags of an output lie in separate cells from A on.
// The steps build on one another, because the source decides which elements are offered and
// whether a function can be chosen.
TEST_F(Commit, OutputListsRadiosAndValues) {
    const int out1 = N + 39;
    const int A = M + 40;
    show(out1);
    op("ComboQuelle", "Status");
    EXPECT_EQ(cell(A + 1), 1);
    EXPECT_EQ(cell(A + 3), 0) << "a new source keeps the element code";
    EXPECT_FALSE(p.output.ComboFunktion.visible);
    EXPECT_FALSE(p.output.RB_out_keep.enabled);
    op("ComboElement", "Fehler mit Slave30");
    EXPECT_EQ(cell(A + 3), 36);
    op("ComboQuelle", "#5");  // Master: the element code stays, beyond the inputs list
    EXPECT_EQ(cell(A + 3), 36);
    // The Master's list has 20 inputs, so the kept code 36 matches no item and nothing is
    // selected. The cell itself is left alone.
    EXPECT_EQ(p.output.ComboElement.selected, -1);
    op("ComboElement", "in21");
    EXPECT_EQ(cell(A + 3), 8);
    op("ComboFunktion", "Impuls");
    EXPECT_EQ(cell(A + 5), 3);
    EXPECT_TRUE(p.output.Poutwert.visible);
    op("MEoutwert", "2550");
    EXPECT_EQ(cell(A + 4), 26) << "25.5 x 100 ms goes to the even 26";
    EXPECT_EQ(contentText(cfg, out1), "= (dig)Master: in21  --> Impuls 2600ms");

    struct Radio {
        const char* name;
        std::int32_t bits;  // bits 2..4
    };
    set(A + 7, 0b11100011);  // analog, inverted, and bits above 4 that must stay
    // The cell was set directly in the image, so the node is shown again to bring the controls in
    // line with an analog output before they are operated.
    show(out1);
    // Keep comes first and last: the second time it has to clear the bits that the fixed value
    // left behind.
    for (const Radio& r : std::initializer_list<Radio>{
             {"RB_out_keep", 0}, {"RB_noerror", 4}, {"RB_out_wert", 3}, {"RB_out_keep", 0}}) {
        op(r.name, "1");
        // The choice must replace bits 2 to 4 and touch nothing else. Code 4 gives 0b11110011,
        // code 3 gives 0b11101111.
        EXPECT_EQ(cell(A + 7), 0b11100011 | (r.bits << 2)) << r.name;
    }
    op("RBoutDig", "1");
    EXPECT_EQ(cell(A + 7), 0b11100010);
    op("RB_out_high", "1");
    // Error value "high" is code 2, which is bit 3 of the cell. Bit 0 was cleared by the change to
    // digital, and bit 1, the inversion, is still set.
    EXPECT_EQ(cell(A + 7), 0b11101010);
    op("CBoutInvert", "0");
    EXPECT_EQ(cell(A + 7), 0b11101000);
}

// The typed millivolts are multiplied by 1.2 for the cell and divided by 1.2 for display. 60000
// would give 72000, so the cell stops at 65535, and 65535 / 1.2 = 54612.5 is shown as the even
// 54612.
TEST_F(Commit, AnalogErrorValueIsHeldTimesOnePointTwoWithinSixteenBits) {
    const int out1 = N + 39;
    set(M + 47, 1);  // analog output
    show(out1);
    struct Case {
        const char* typed;
        std::int32_t cell;
        const char* shown;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"1000", 1200, "1000"},
             {"1", 1, "1"},  // 1.2 -> 1, shown 0.83 -> 1
             {"abc", 0, "0"},
             {"60000", 65535, "54612"},  // 72000 does not fit the cell
             {"-5", 0, "0"},
         }) {
        // The handler is called directly because "abc" and "-5" are also to be tried, which a
        // number mask would not let in.
        editor.panels.output.MEanalogOutFehlerwert.text = c.typed;
        editor.MEanalogOutFehlerwertEditingDone();
        EXPECT_EQ(cell(M + 40), c.cell) << c.typed;
        // Showing the node again makes the edit display what the cell holds, not what was typed.
        show(out1);
        EXPECT_EQ(p.output.MEanalogOutFehlerwert.text, c.shown) << c.typed;
    }
}

// Whenever a limit changes an entry, one log line names the node, the entry, the limit and the
// stored value. Plain rounding must stay silent, otherwise nearly every scaled entry would be
// logged.
TEST_F(Commit, ALimitedEntryIsShownAsStoredAndLogged) {
    set(M + 47, 1);  // out1 of the Master is analog
    // This text is 23 bytes long, so the limit of 21 bytes drops its last two characters.
    const std::string name25 = "Anlage Nord-West Halle1";
    struct Case {
        int node;
        const char* control;
        std::string typed;
        const char* shown;  // what the edit shows afterwards
        std::string line;   // the log line; empty: none
    };
    for (const Case& c : std::initializer_list<Case>{
             {41, "MEsingle", "10", "50",
              "Kommunikation/Meldeintervall: 10 ms ist kleiner als der Mindestwert 50 ms. "
              "Gespeichert wurde 50 ms."},
             {41, "MEsingle", "9999999", "655000",
              "Kommunikation/Meldeintervall: 9999999 ms ist größer als der Höchstwert 655000 ms. "
              "Gespeichert wurde 655000 ms."},
             {41, "MEsingle", "4015", "4020", ""},  // rounding to the factor is no limit
             {22, "MEsingle", "868", "863.000.000",
              "HF/Frequenzband/Frequenz 868MHz Band: 868 Hz ist kleiner als der Mindestwert "
              "863.000.000 Hz. Gespeichert wurde 863.000.000 Hz."},
             {N + 39, "MEanalogOutFehlerwert", "60000", "54612",
              "Master/Grundmodul/Ausgang out1, Fehlerwert: 60000 mV ist größer als der Höchstwert "
              "54612 mV. Gespeichert wurde 54612 mV."},
             {N + 39, "MEanalogOutFehlerwert", "5000", "5000", ""},
             // Held at 24000 mV, stored as counts, shown as the counts give it.
             {N, "MEschwelleOn", "30000", "23996",
              "Master/Grundmodul/Schwelle On: 30000 mV ist größer als der Höchstwert 24000 mV. "
              "Gespeichert wurde 23996 mV."},
             {0, "MEsingle", name25, "Anlage Nord-West Hall",
              "System: \"" + name25 +
                  "\" ist länger als 21 Bytes (Umlaute zählen doppelt). Gespeichert wurde "
                  "\"Anlage Nord-West Hall\"."},
             // 21 characters in 23 bytes: cut to 21 bytes, never inside an umlaut.
             {0, "MEsingle", "Hochbehälter Öschberg", "Hochbehälter Öschbe",
              "System: \"Hochbehälter Öschberg\" ist länger als 21 Bytes (Umlaute zählen doppelt). "
              "Gespeichert wurde \"Hochbehälter Öschbe\"."},
         }) {
        SCOPED_TRACE(std::string(c.control) + "=" + c.typed);
        show(c.node);
        // Clearing after show leaves only the lines that the entry itself causes.
        log.lines.clear();
        op(c.control, c.typed);
        const auto& edits = editor.panels;
        const std::string& shown = std::string(c.control) == "MEsingle" ? edits.single.MEsingle.text
                                   : std::string(c.control) == "MEschwelleOn"
                                       ? edits.module.MEschwelleOn.text
                                       : edits.output.MEanalogOutFehlerwert.text;
        EXPECT_EQ(shown, c.shown);
        // The whole list is compared, so a second line or a stray one fails just like a missing
        // one.
        if (c.line.empty())
            EXPECT_TRUE(log.lines.empty());
        else
            EXPECT_EQ(log.lines, (std::vector<testing_support::LogLine>{{c.line, false}}))
                << (log.lines.empty() ? "" : log.lines.back().text);
    }
}

// Each of the four terms takes two cells. The first holds the source in its high byte and the
// element in its low byte. The second holds 0x80 for used, 0x40 for NOT and the operator in the
// low bits: 0 AND, 1 OR, 2 XOR.
TEST_F(Commit, CombinationTermsAreWrittenFromTheFourRows) {
    const int K = M + 80;
    show(N + 81);
    // This has to come first, since the lists of an unused row are disabled and operate would
    // refuse them.
    op("CBkombi2use", "1");  // switches the row on
    op("ComboQuelleKombi2", "Kombination");
    op("ComboElementKombi2", "Kombination Nr.3");  // the element list now offers the combinations
    // Source 3 is the combinations and element 2 the third of them, counted from 0.
    EXPECT_EQ(cell(K + 2), 3 * 256 + 2);
    EXPECT_EQ(cell(K + 3), 0x80 | 1) << "used; operator OR as the defaults had it";
    op("CBkombi2inv", "1");
    op("ComboLogikKombi2", "XOR");
    EXPECT_EQ(cell(K + 3), 0x80 | 0x40 | 2);
    EXPECT_EQ(cell(K + 1), 1) << "term 1 unused, OR";
    // Editing one row writes all four, so the rows that were not touched must come out as they
    // were shown.
    EXPECT_EQ(cell(K + 7), 0) << "term 4 written as shown: unused, AND";
    EXPECT_EQ(contentText(cfg, N + 81), "[NOT]Kombination Nr.3 ");
    EXPECT_EQ(editor.operate("ComboLogikKombi1", "OR"), "control 'ComboLogikKombi1' is disabled")
        << "an unused row is switched off";
    EXPECT_EQ(editor.operate("ComboLogikKombi4", "OR"),
              "control 'ComboLogikKombi4' is not shown for this node");

    editor.editorReady = false;  // the program filling the panel
    editor.panels.combination.terms[0].use.checked = true;
    // While editorReady is false the handler must store nothing. Otherwise filling the controls
    // would write half-filled rows back into the image; here cell K + 1 would become 0x81.
    editor.ComboQuelleKombi1Change();
    EXPECT_EQ(cell(K + 1), 1);
}

// The 32 devices are split over two cells of 16 bits. Devices 0 and 1 give 0b11 in the first; 17
// and 31 become bits 1 and 15 of the second.
TEST_F(Commit, RepeaterMaskOverThirtyTwoBits) {
    show(B - 1);
    op("CLBrepeater", "0,1,17,31");
    EXPECT_EQ(cell(B + 396), 0b11);
    EXPECT_EQ(cell(B + 398), 2 | 0x8000);
    EXPECT_EQ(contentText(cfg, B - 1), " für Master, Slave1, Slave17, Slave31");
    EXPECT_EQ(p.repeater.Lrepanzahl.text, "4");
    EXPECT_EQ(cfg.pattern[0][kPatternDataBytes], 1);
    EXPECT_GT(cfg.timeslot[0], 108) << "repeating Slave1 lengthens the Master's slot";
    // An empty list unticks every device, and the time slot must return to its former length.
    op("CLBrepeater", "");
    EXPECT_EQ(cell(B + 396), 0);
    EXPECT_EQ(cell(B + 398), 0);
    EXPECT_EQ(cfg.timeslot[0], 108);
    EXPECT_EQ(editor.operate("CLBrepeater", "32"),
              "'32' is not an item number of 'CLBrepeater' (0 to 31)");
}

// The flags share one cell: bit 0 is the enable pin, bit 2 is CB_SF03. They are changed one by
// one, so the foreign bit 0x80 has to survive.
TEST_F(Commit, SpecialFunctionsAndTheirTimers) {
    set(M + 11, 0x80);  // a bit the panel does not show stays
    show(B - 2);
    op("CB_SF03", "1");
    op("CBin1enablepin", "1");
    op("CB_RS232", "1");  // "#04" is not stored
    EXPECT_EQ(cell(M + 11), 0x80 | 0b101);
    op("ME_SF2_Time1", "70000");
    EXPECT_EQ(cell(B + 504), 65000);
    op("ME_SF2_Time2", "12");
    EXPECT_EQ(cell(B + 505), 12);
}

// Adds a serial module to Slave1, whose block starts at 4096. The nodes are refreshed afterwards
// so that the new module's nodes can be shown.
class CommitRs : public Commit {
  protected:
    CommitRs() {
        cfg.addRSModule(1, 1);
        cfg.refreshAllNodes();
    }
    // A module further on is 128 nodes and 128 cells away from the base module: 1 + 128 for the
    // node, 384 + 128 for the first cell.
    static constexpr int RN = 4096 + 129;
    static constexpr int RM = 4096 + 512;
};

// One baud rate choice writes three places: the index, the value in RM + 27 and bit 0 of the flag
// cell. The bit must also be cleared again when 9600 follows 57600.
TEST_F(CommitRs, SerialPortBitsAndBaudRate) {
    show(RN);
    op("ComboBaud", "57600");
    EXPECT_EQ(cell(RM + 25), 4);
    EXPECT_EQ(cell(RM + 27), 68);
    EXPECT_EQ(cell(RM + 29) & 1, 1);
    op("ComboBaud", "9600");
    EXPECT_EQ(cell(RM + 27), 103);
    EXPECT_EQ(cell(RM + 29) & 1, 0);
    op("ComboBaud", "#0");
    EXPECT_EQ(cell(RM + 27), 206);
    op("RB_RS485", "1");
    op("RB_stop2", "1");
    op("RB_parity_odd", "1");
    op("CB_RxDinvert", "1");
    op("CB_TxDinvert", "1");
    // From left to right: RS485, two stop bits, odd parity, RxD inverted, TxD inverted.
    EXPECT_EQ(cell(RM + 29), 0x40 | 0x04 | 0x10 | 0x02 | 0x20);
    op("RB_parity_even", "1");
    // Mask 0x18 covers both parity bits. Choosing even must remove odd (0x10) as well as set 0x08.
    EXPECT_EQ(cell(RM + 29) & 0x18, 0x08);
    op("RB_parity_none", "1");
    EXPECT_EQ(cell(RM + 29) & 0x18, 0);
    op("MEmaxTxD", "20");
    EXPECT_EQ(cell(RM + 31), 16);
    // The entry 20 was limited to 16, and the pattern must count the limited value, giving 19
    // bytes.
    EXPECT_EQ(cfg.pattern[1][kPatternDataBytes], 1 + 2 + 16) << "the data bytes follow maxTxD";
    op("MEtimeoutRxD", "251");
    EXPECT_EQ(cell(RM + 35), 250);
}

// The fields stay disabled until the Modbus box is ticked, so that has to be done before anything
// else is entered.
TEST_F(CommitRs, ModbusSettings) {
    show(RN + 40);
    EXPECT_EQ(editor.operate("MMODBUS_ID", "7"), "control 'MMODBUS_ID' is disabled");
    op("CB_Modbus", "1");
    EXPECT_EQ(cell(RM + 40), 1);
    op("MMODBUS_ID", "7");
    op("MMODBUS_regmin", "1000");
    op("MMODBUS_timeout", "150");
    EXPECT_EQ(cell(RM + 41), 7);
    EXPECT_EQ(cell(RM + 42), 1000);
    // The last register is derived, the first plus 249, so it moves when the first is changed.
    EXPECT_EQ(p.modbus.MMODBUS_regmax.text, "1249");
    EXPECT_EQ(p.modbus.Ltimeout.text, " = ca. 2 min");
    EXPECT_EQ(contentText(cfg, RN + 40),
              "MODBUS(RTU) mit Adresse 7 / reg[1000..1249] / Timeout 150s");
    EXPECT_EQ(editor.operate("MMODBUS_regmax", "5"), "unknown control 'MMODBUS_regmax'")
        << "read-only";
}

}  // namespace
}  // namespace zr80
