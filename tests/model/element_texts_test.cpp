/*
 * Checks the German descriptions that contentText and its helpers give for the nodes of a system,
 * from the radio data to inputs, outputs, combinations and serial modules. Most cases write raw
 * cells into the image through set(), which also refreshes the node records, and then compare the
 * text with a literal. The cases of one test build on each other, because cells that a call to
 * set() does not name keep what they had. The plain formatters and termText are tested at the end
 * of their subjects without a system.
 */
#include "model/element_texts.h"

#include <gtest/gtest.h>

#include "tree_fixture.h"

namespace zr80 {
namespace {

using testing_support::StartedSystem;

class ElementTexts : public ::testing::Test, protected StartedSystem {
  protected:
    // Sets image cells, then reads every node back as the tree does.
    void set(std::initializer_list<std::pair<int, std::int32_t>> cells) {
        // Takes plain image addresses, not node numbers. Cells left out stay as an earlier call
        // made them, so a table of cases has to name each cell in which its rows differ.
        for (auto [a, v] : cells)
            cfg.cfgImage[static_cast<std::size_t>(a)] = v;
        // Puts the new cells into the node records. It also reads texts again from the image,
        // which undoes a text assigned directly to a record before.
        cfg.refreshAllNodes();
    }
    std::string text(int i) const { return contentText(cfg, i); }

    // 2048 is both the number of the device's node and its first image cell. After that the two
    // part: M counts cells and N counts nodes.
    static constexpr int B = 2048;  // Master's block
    static constexpr int M = B + 384;
    static constexpr int N = B + 1;  // base module node
};

TEST_F(ElementTexts, SystemPartOfTheDefaultSystem) {
    struct Case {
        int index;
        const char* text;
    };
    // Several texts are computed from more than one cell: the shortest sending interval is 4
    // cycles of 216 ms, 4 * 216 = 864 ms, and appears both in node 44 and in the summary of node
    // 40. Nodes without a description of their own show their start text with the index.
    for (const Case& c : std::initializer_list<Case>{
             {0, ""},
             {1, "Auftrag: A00000000  Kunde: D01000"},
             {2, "A00000000"},
             {5, "__.__"},
             {10, "Sys-ID: 0"},
             {11, "ID: 0"},
             {12, "-ohne-"},
             {13, "für dig. Eingänge ist 50 x der selbe Zustand erforderlich (Messung alle 1ms)"},
             {20, "869.500.000Hz / 0 dBm / sf9  / 250kHz / CKF:1.25 / lora"},
             {21, "868 MHz-Band"},
             {22, "869.500.000 Hz"},
             {23, "433.920.000 Hz"},
             {24, "0  dBm"},
             {25, "sf9 "},
             {26, "250 kHz"},
             {27, "lora"},
             {28, "1.25"},
             {40, "Zyklusdauer: 216ms / Timeout: 20000ms / Sendetakt(min.): 864ms"},
             {41, "4000ms"},
             {42, "Gesamtzyklusdauer: 216"},
             {43, "20000ms"},
             {44, "4x 216 = 864ms"},
             {45, "2 Stück"},
             {49, "0x Wiederholung"},
             {46, "gemeinsam mit index 46"},
             {255, "gemeinsam mit index 255"},
         }) {
        EXPECT_EQ(text(c.index), c.text) << "node " << c.index;
    }
}

TEST_F(ElementTexts, SystemPartVariants) {
    set({{51, 0}, {35, 1}, {53, 3}, {33, 7}});
    EXPECT_EQ(text(20), "433.920.000Hz / 0 dBm / sf9  / 250kHz / CKF:2.0 / lora")
        << "434 MHz band chosen";
    EXPECT_EQ(text(21), "434 MHz-Band");
    EXPECT_EQ(text(12), "mit globalen Daten");
    EXPECT_EQ(text(28), "2.0");
    EXPECT_EQ(text(10), "Sys-ID: 7");
    set({{53, 4}});
    EXPECT_EQ(text(28), "gemeinsam mit index 28") << "an unknown coding rate keeps the start text";
    // The summary leaves the unknown rate blank, while node 28 itself falls back to its start
    // text.
    EXPECT_EQ(text(20), "433.920.000Hz / 0 dBm / sf9  / 250kHz / CKF: / lora");
    // Assigned after the last set(), since a refresh would replace it with the name from the
    // image. Blanks are cut at both ends.
    cfg.nodeValues[0].text = "  Anlage Nord  ";
    EXPECT_EQ(text(0), "Anlage Nord");
}

TEST_F(ElementTexts, DeviceAndModuleNodes) {
    cfg.nodeValues[B].text = "       Pumpwerk";
    EXPECT_EQ(text(B), "Pumpwerk");
    set({{M + 11, 4}});  // special function #03: pure receiver
    // The value 4 is bit 2 of the special functions, the third one.
    EXPECT_EQ(text(B), "!!! Gerät ist nur ein Empfänger !!!");
    set({{M + 17, 1}, {M + 17 + 18, 1}, {M + 47 + 10, 5}});
    // Inputs lie 6 cells apart and outputs 10, so the cells written are the types of in1 and in4
    // and the flags of out2. In those flags bit 0 means analog: 5 = 4 + 1. The blank at the end
    // belongs to the text.
    EXPECT_EQ(text(N), "IN: ana/dig/dig/ana  OUT: dig/ana/dig/dig ");
    EXPECT_EQ(text(N + 15), "Analogeingang");
    EXPECT_EQ(text(N + 80), "logische Verknüpfungen");
    // The second number is the distance from the device's node: 2166 - 2048 = 118.
    EXPECT_EQ(text(B + 118), "individuell ai 2166 und neu: 118");
    EXPECT_EQ(text(N + 1), "individuell ai 2050 und neu: 2");
}

TEST_F(ElementTexts, InputTexts) {
    struct Case {
        std::int32_t hold;  // raw, x 10 ms
        std::int32_t flags;
        const char* text;
    };
    for (const Case& c : std::initializer_list<Case>{
             {0, 0, "Digitaleingang"},
             {12, 0x21, "Digitaleingang (! hold: 120ms !)   - set global: g2   - clear global: g1"},
             {0, 0xF0, "Digitaleingang   - set global: g1 g2 g3 g4"},
             {0, 0x0A, "Digitaleingang   - clear global: g2 g4"},
         }) {
        set({{M + 16 + 6, c.hold}, {M + 19 + 6, c.flags}});
        // The offset 6 selects in2, in the cells and in the nodes alike. The low four bits of the
        // flags clear g1 to g4 and the high four set them: 0x21 sets g2 and clears g1, 0x0A = 1010
        // clears g2 and g4.
        EXPECT_EQ(text(N + 21), c.text);
    }
}

TEST_F(ElementTexts, OutputTexts) {
    const int q = N + 40;  // Quelle of out1
    struct Case {
        std::int32_t source, element, function, flags, pulse;
        const char* text;
    };
    // Source 5 is the Master and 6 to 35 are Slave1 to Slave30. The element counts four inputs per
    // slot: 19 = 4 * 4 + 3 is the fourth input of slot 4, in44, and 20 lies behind the last slot
    // and gives no name. A pulse counts in 100 ms, so 25 becomes 2500ms. Function 2 reads as
    // toggle for the fixed value but stays blank for source 4.
    for (const Case& c : std::initializer_list<Case>{
             {6, 0, 4, 4, 0, "= (dig)Slave1: in1  --> 1:1"},
             {1, 0, 5, 6, 0, "= (dig)(inv)Status: Fehler allgemein  --> "},
             {2, 3, 0, 1, 0, "= (ana)Globale Flags: globales Flag 4 (g4)  -->  (off)"},
             {3, 1, 1, 0, 0, "= (dig)Kombination Nr.2  -->  (on)"},
             {4, 0, 2, 0, 0, "= (dig)-not used:   --> "},
             {35, 19, 3, 2, 25, "= (dig)(inv)Slave30: in44  --> Impuls 2500ms"},
             {0, 0, 2, 0, 0, "= (dig)Festwert:   --> toggle (=Wechsel)"},
             {36, 0, 9, 0, 0, "= (dig):   --> "},
             {5, 20, 4, 0, 0, "= (dig)Master:   --> 1:1"},
             {1, 36, 4, 0, 0, "= (dig)Status: Fehler mit Slave30  --> 1:1"},
         }) {
        set({{M + 41, c.source},
             {M + 43, c.element},
             {M + 45, c.function},
             {M + 47, c.flags},
             {M + 44, c.pulse}});
        // The helper is called with the node of the source, contentText with the output above it.
        // Both have to give the same text.
        EXPECT_EQ(outputElementText(cfg, q), c.text);
        EXPECT_EQ(text(N + 39), c.text);
    }
}

TEST_F(ElementTexts, CombinationTexts) {
    // A combination has four terms of two cells each: a word of source * 256 + element, then its
    // flags. 5 * 256 + 1 is the second input of the Master. Bit 0x80 marks a term as used and 0x40
    // negates it.
    const int K = M + 80;
    const int node = N + 81;
    set({{K, 5 * 256 + 1}, {K + 1, 0x80 | 0x40 | 0}, {K + 2, 2 * 256 + 0}, {K + 3, 0x80 | 1}});
    EXPECT_EQ(text(node), "[NOT]Master.in2 AND Globale Flags.globales Flag 1 (g1)");
    EXPECT_EQ(combinationText(cfg, node), text(node));
    set({{K + 1, 1}, {K + 3, 1}, {K + 5, 1}, {K + 7, 0}});
    // None of the four flag cells has 0x80 set, so no term counts, although the words before them
    // still hold sources.
    EXPECT_EQ(text(node), "-keine-");
    // Only the last four characters go: an AND at the end leaves its blank and a fourth operator
    // none.
    set({{K + 6, 3 * 256 + 2}, {K + 7, 0x80 | 2}});
    EXPECT_EQ(text(node), "Kombination Nr.3 ");
    set({{K + 7, 0x83}});
    EXPECT_EQ(text(node), "Kombination N");
    set({{K + 6, 0x10000 + 1 * 256 + 5}, {K + 7, 0x81}});
    EXPECT_EQ(text(node), "Status.Fehler mit Funkpartner(n)")
        << "only the low 16 bits of a term word count";
}

TEST(TermText, EachSourceKind) {
    EXPECT_EQ(termText(1, 6), "Status.Fehler mit Master");
    EXPECT_EQ(termText(2, 0), "Globale Flags.globales Flag 1 (g1)");
    EXPECT_EQ(termText(3, 3), "Kombination Nr.4");
    // Element 4 is the first input of slot 1, written in11. Inputs of the base module carry no
    // slot digit.
    EXPECT_EQ(termText(7, 4), "Slave2.in11");
    EXPECT_EQ(termText(0, 0), "-not valid-");
    EXPECT_EQ(termText(4, 0), "-not valid-");
    EXPECT_EQ(termText(36, 0), "-not valid-");
    // An unknown status keeps its prefix, whereas an unknown source gives the fixed text for an
    // invalid term.
    EXPECT_EQ(termText(1, 99), "Status.");
}

TEST_F(ElementTexts, SpecialFunctionsAndRepeaterTexts) {
    const int sf = B - 2;
    const int rep = B - 1;
    struct Case {
        std::int32_t flags;
        const char* text;
    };
    set({{B + 504, 25}, {B + 505, 5}});
    // The flags are a bit mask: 5 = 4 + 1 shows functions 1 and 3, while 8 hits none of the three
    // and gives the dash. The two times were set before the loop and stay: 25 and 5 tenths of a
    // second.
    for (const Case& c : std::initializer_list<Case>{
             {0, "-"},
             {5, " #01: Eingang in1 aktiviert alle Eingänge #03: nur Empfänger! "},
             {2, " #02: Messintervall: 2.5s Messdauer:  .5s"},
             {4, " #03: nur Empfänger! "},
             {7,
              " #01: Eingang in1 aktiviert alle Eingänge #02: Messintervall: 2.5s Messdauer:  .5s "
              "#03: nur "
              "Empfänger! "},
             {8, "-"},
         }) {
        set({{M + 11, c.flags}});
        EXPECT_EQ(text(sf), c.text) << "flags " << c.flags;
    }
    set({{M + 12, 0b1001}, {M + 14, 0}});
    // The two cells form one mask of 32 devices, 16 in each. Bits 0 and 3 of the first are Master
    // and Slave3, and bit 15 of the second is device 16 + 15 = 31.
    EXPECT_EQ(text(rep), " für Master, Slave3");
    set({{M + 12, 0}, {M + 14, 0x8000}});
    EXPECT_EQ(text(rep), " für Slave31");
    set({{M + 14, 0}});
    EXPECT_EQ(text(rep), "-");
}

TEST_F(ElementTexts, SerialAndModbusTexts) {
    cfg.addRSModule(1, 1);
    cfg.refreshAllNodes();  // as the context menu does after adding
    const int n = 4096 + 129;
    // Cells of slot 1 of Slave 1: block start plus 384 plus 128. The node of the same slot is 4096
    // + 129.
    const int RM = 4096 + 512;
    EXPECT_EQ(text(n), "RS232 / 9600 baud / 8-N-1");
    EXPECT_EQ(text(n + 40), " - keine Zusatzfunktion -");
    set({{RM + 40, 1},
         {RM + 41, 17},
         {RM + 25, 4},
         {RM + 29, 0x40 | 0x08 | 0x04 | 0x02 | 0x20},
         {RM + 42, 100}});
    // Cell 29 packs the interface, the parity, the stop bits and the inversions into one word, so
    // its bits are tested together. Cell 25 is an index and not a rate: 1 is 9600 baud and 4 is
    // 57600.
    EXPECT_EQ(text(n), "MODBUS(RTU) addr[17] / RS485 / 57600 baud / 8-E-2  invert RxD  invert TxD");
    // The range covers 250 registers from the start given in cell 42: 100 + 250 - 1 = 349.
    EXPECT_EQ(text(n + 40), "MODBUS(RTU) mit Adresse 17 / reg[100..349]");
    set({{RM + 29, 0x10}, {RM + 44, 30}});
    EXPECT_EQ(text(n), "MODBUS(RTU) addr[17] / RS232 / 57600 baud / 8-odd-1");
    EXPECT_EQ(text(n + 40), "MODBUS(RTU) mit Adresse 17 / reg[100..349] / Timeout 30s");

    // An extension in slot 1 is described like any module.
    cfg.removeModule(1, 1);
    cfg.addModule(1, 1);
    EXPECT_EQ(text(n), "IN: dig/dig/dig/dig  OUT: dig/dig/dig/dig ");
}

TEST_F(ElementTexts, ThresholdTextConvertsCountsToMillivolts) {
    const int on = N + 2;
    // Counts * (R1 + R2) / R2 * 3300 / 4095, with R1 in cell 6 and R2 in cell 8: 339 * 11 * 3300 /
    // 4095 = 3005.05.
    EXPECT_EQ(thresholdText(cfg, on), "3005") << "339 counts behind 10k/1k";
    set({{M + 2, 4095}, {M + 6, 0}, {M + 8, 1000}});
    EXPECT_EQ(thresholdText(cfg, on), "3300");
    set({{M + 6, 0}, {M + 8, 0}});
    EXPECT_EQ(thresholdText(cfg, on), "3300") << "no divider: R2 counts as 1";
    // 1241 counts x 2 x 3300 / 4095 = 2000.1
    set({{M + 2, 1241}, {M + 6, 1000}, {M + 8, 1000}});
    EXPECT_EQ(thresholdText(cfg, on), "2000");
    // The other threshold shares the divider: 226 * 2 * 3300 / 4095 = 364.3.
    EXPECT_EQ(thresholdText(cfg, N + 4), "364") << "Schwelle Off of the same module";
    set({{M + 6, 1000}, {M + 8, 0}});
    EXPECT_EQ(thresholdText(cfg, on), "-") << "no lower resistor: no voltage to tell";
}

TEST(Formatting, DottedAndTenths) {
    EXPECT_EQ(fmtDotted("869500000"), "869.500.000");
    // The dots go after the third and sixth character from the left, not by thousands from the
    // right. The result reads as a frequency only for nine digits.
    EXPECT_EQ(fmtDotted("12345"), "123.45.");
    EXPECT_EQ(decimalTenths(50), "5.0");
    // No zero is put before the point, which is why the measuring time above reads .5s.
    EXPECT_EQ(decimalTenths(5), ".5");
    EXPECT_EQ(decimalTenths(0), ".0");
}

}  // namespace
}  // namespace zr80
