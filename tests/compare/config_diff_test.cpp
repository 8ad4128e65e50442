#include "compare/config_diff.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/atomic_file.h"
#include "model/configuration.h"
#include "model/element_texts.h"
#include "model/layout.h"
#include "session/session.h"
#include "support/new_system.h"
#include "support/temp_dir.h"

namespace zr80 {
namespace {

// A complete new system, used in pairs. Two fresh ones are equal, so whatever a test does to one
// side is the whole expected difference.
struct System : testing_support::NewSystem {
    // After cells were set by hand: every record reads its value again, as
    // after a load.
    void readAll() {
        // getData is called for its effect on the record; the result is not needed. Without this
        // pass the before and after texts could still show the old values.
        for (int i : cfg.treeOrder())
            cfg.getData(i);
    }
};

// Half open: `from` belongs to the range and `to` does not, so the start of the following slot or
// device can serve as the end.
bool inRange(int i, int from, int to) {
    return i >= from && i < to;
}

// The two systems are built independently, so this also shows that creating one is repeatable.
// Equality gives an empty text, not a message.
TEST(ConfigDiff, EqualSystemsHaveNoDifference) {
    System a, b;
    const ConfigDiff d = diffConfigurations(a.cfg, b.cfg);
    EXPECT_TRUE(d.equal());
    EXPECT_TRUE(d.nodes.empty());
    EXPECT_EQ(diffText(d), "");
}

// One changed cell and the single entry expected for it. `before` and `after` are the texts of the
// visible node and may be the same, when the changed cell does not show in them.
struct ValueCase {
    const char* what;
    // Runs on both systems, so what it adds, such as a serial module, is not itself a difference.
    std::function<void(System&)> prepare;  // both sides
    std::int32_t addr;
    std::int32_t value;
    int node;
    const char* path;
    // Empty when the cell is the visible value of the node and has no separate name.
    const char* cellName;
    const char* before;
    const char* after;
};

// A value, hidden or not, shows at the visible node the technician selects
// in the tree, with the raw cells that differ.
TEST(ConfigDiff, ChangedValueIsReportedAtItsVisibleNode) {
    const auto none = [](System&) {};
    // Has to outlive the table, which keeps pointers into it. The same text stands for before and
    // after, because a changed threshold is not visible in the module's line.
    const std::string module = "IN: dig/dig/dig/dig  OUT: dig/dig/dig/dig ";
    // The number written and the text shown can differ: a hold time of 12 appears as 120ms, so
    // that cell counts in steps of 10 ms. The system ID 7 appears as it is.
    const ValueCase cases[] = {
        {"hidden Quelle at its output", none, slotAddress(1, 0) + kSlotOutput(1) + kOutQuelle, 6,
         slotNode(1, 0) + kModOutput(1), "Slave 1/Grundmodul/Ausgang out2", "Quelle",
         "= (dig)Master: in2  --> 1:1", "= (dig)Slave1: in2  --> 1:1"},
        {"hidden threshold at its module", none, slotAddress(1, 0) + kSlotSchwelleOn, 400,
         slotNode(1, 0), "Slave 1/Grundmodul", "Schwelle On", module.c_str(), module.c_str()},
        {"an input's own hold time", none, slotAddress(0, 0) + kSlotInput(0), 12,
         slotNode(0, 0) + kModInput(0), "Master/Grundmodul/Eingang in1", "", "Digitaleingang",
         "Digitaleingang (! hold: 120ms !)"},
        {"hidden timer at the special functions", none, deviceBase(1) + kDevAddrSF2Timer1, 50,
         deviceBase(1) + kDevNodeSonderfunktionen, "Slave 1/Sonderfunktionen", "SF #02 Timer1", "-",
         "-"},
        {"baud divisor at the serial module", [](System& s) { s.cfg.addRSModule(1, kRsSlot); },
         slotAddress(1, kRsSlot) + kRsBaudDivisor, 51, slotNode(1, kRsSlot),
         "Slave 1/RS232/RS485 Modul", "Baudraten-Teiler", "RS232 / 9600 baud / 8-N-1",
         "RS232 / 9600 baud / 8-N-1"},
        {"a system value", none, 33, 7, kNodeSystemId, "Systemdaten/System-ID", "", "ID: 0",
         "ID: 7"},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.what);
        System a, b;
        c.prepare(a);
        c.prepare(b);
        // Needed even though this side is not changed by hand, because `prepare` may have added a
        // module.
        a.readAll();
        // Taken before the write, for use as the old value of the expected cell difference.
        const std::int32_t old = b.cell(c.addr);
        // Writes the raw cell directly, past the records, which is why the values are read again
        // on the next line.
        b.cell(c.addr) = c.value;
        b.readAll();
        const ConfigDiff d = diffConfigurations(a.cfg, b.cfg);
        EXPECT_FALSE(d.equal());
        // Stops the test unless there is exactly one entry, as the first one is accessed next.
        ASSERT_EQ(d.nodes.size(), 1u) << diffText(d);
        const NodeDiff& n = d.nodes[0];
        EXPECT_EQ(n.kind, NodeDiff::Kind::changed);
        EXPECT_EQ(n.node, c.node);
        EXPECT_EQ(n.path, c.path);
        EXPECT_EQ(n.before, c.before);
        EXPECT_EQ(n.after, c.after);
        // Address, old value, new value and name of the one changed cell; a second cell in the
        // list would fail the comparison.
        EXPECT_EQ(n.cells, (std::vector<CellDiff>{{c.addr, old, c.value, c.cellName}}));
        EXPECT_TRUE(d.derivedCells.empty());
        EXPECT_TRUE(d.otherCells.empty());
    }
}

// Describes a device or module present on one side. The whole part must give one entry, not one
// for each of the nodes inside it.
struct WholeCase {
    const char* what;
    std::function<void(System&)> before;
    std::function<void(System&)> after;
    // What only one side has: reported once each, at these nodes.
    std::vector<std::pair<int, std::string>> removed;
    std::vector<std::pair<int, std::string>> added;
    // Bounds for inRange, so the end is excluded. Entries of kind changed must lie outside, while
    // the added or removed node itself may lie inside.
    int rangeFrom, rangeTo;  // node indices no other entry may fall in
    std::int32_t tableCell;  // the device table cell that follows
};

TEST(ConfigDiff, DevicesAndModulesOnlyOneSideHasAreReportedOnceWhole) {
    const auto none = [](System&) {};
    // In the last row removed and added name the same node index with different paths. Matching by
    // index alone would report a changed node instead of two separate entries.
    const WholeCase cases[] = {
        {"a Slave",
         none,
         [](System& s) { s.cfg.addDevice(2); },
         {},
         {{deviceBase(2), "Slave 2"}},
         deviceBase(2) + kDevNodeSonderfunktionen,
         deviceBase(3) + kDevNodeSonderfunktionen,
         264},
        {"an extension module",
         none,
         [](System& s) { s.cfg.addModule(1, 1); },
         {},
         {{slotNode(1, 1), "Slave 1/Erweiterung 1 (4in4out)"}},
         slotNode(1, 1),
         slotNode(1, 2),
         261},
        // The same node index means other values in the two modules.
        {"an extension swapped for the serial module",
         [](System& s) { s.cfg.addModule(1, 1); },
         [](System& s) { s.cfg.addRSModule(1, 1); },
         {{slotNode(1, 1), "Slave 1/Erweiterung 1 (4in4out)"}},
         {{slotNode(1, 1), "Slave 1/RS232/RS485 Modul"}},
         slotNode(1, 1),
         slotNode(1, 2),
         261},
    };
    for (const WholeCase& c : cases) {
        SCOPED_TRACE(c.what);
        System a, b;
        c.before(a);
        c.after(b);
        // The image takes the device table as a save or a write puts it there.
        a.cfg.writePattern();
        b.cfg.writePattern();
        // Both ways: what one adds, the other removes.
        for (const bool forward : {true, false}) {
            // The second round swaps the arguments, so added and removed change places and the
            // texts come from the other system.
            const ConfigDiff d =
                forward ? diffConfigurations(a.cfg, b.cfg) : diffConfigurations(b.cfg, a.cfg);
            const auto& expectRemoved = forward ? c.removed : c.added;
            const auto& expectAdded = forward ? c.added : c.removed;
            std::vector<std::pair<int, std::string>> removed, added;
            for (const NodeDiff& n : d.nodes) {
                if (n.kind == NodeDiff::Kind::removed) {
                    removed.emplace_back(n.node, n.path);
                    // A removed node is described by the first argument, the only side that has
                    // it. That is `a` going forward and `b` going back, and the text for the other
                    // side stays empty.
                    EXPECT_EQ(n.before, contentText(forward ? a.cfg : b.cfg, n.node));
                    EXPECT_EQ(n.after, "");
                } else if (n.kind == NodeDiff::Kind::added) {
                    added.emplace_back(n.node, n.path);
                    EXPECT_EQ(n.after, contentText(forward ? b.cfg : a.cfg, n.node));
                    EXPECT_EQ(n.before, "");
                } else {
                    // Nodes elsewhere may change as a consequence of the new part, but a changed
                    // entry inside it would report the same thing twice.
                    EXPECT_FALSE(inRange(n.node, c.rangeFrom, c.rangeTo)) << n.path;
                }
                // Entries for whole parts carry no cell list; cells are listed for changed nodes
                // alone.
                EXPECT_TRUE(n.kind == NodeDiff::Kind::changed || n.cells.empty());
            }
            EXPECT_EQ(removed, expectRemoved) << diffText(d);
            EXPECT_EQ(added, expectAdded) << diffText(d);
            EXPECT_TRUE(d.otherCells.empty()) << diffText(d);
            // Looks for one address instead of comparing the list, because further recomputed
            // cells may differ as well.
            const auto table =
                std::find_if(d.derivedCells.begin(), d.derivedCells.end(),
                             [&](const CellDiff& x) { return x.address == c.tableCell; });
            EXPECT_NE(table, d.derivedCells.end()) << diffText(d);
        }
    }
}

// Cells no node covers: copies that a write replaces are not compared,
// recomputed ones are listed apart, the rest as they are. The cells a
// write stamps go with their nodes apart, and none of them counts.
TEST(ConfigDiff, CellsNoNodeCoversAreSortedByWhatTheyHold) {
    enum class Where { ignored, other, derived, stamped };
    struct Case {
        std::int32_t addr;
        Where where;
        const char* name;
    };
    const Case cases[] = {
        {kDevicePartStart + 5, Where::ignored, ""},  // transfer block: the last device moved
        {deviceBase(1) + 100, Where::ignored, ""},   // a device block's copy of the system part
        {deviceBase(4) + 1000, Where::ignored, ""},  // a device neither side has
        {deviceBase(1) + 1500, Where::other, ""},    // not used by anything
        {kAddrRadioFixed1, Where::derived, "Funk-Festwert"},
        {kAddrRadioFixed2, Where::derived, "Funk-Festwert"},
        {kAddrRadioFixed2 + 1, Where::other, ""},
        {kAddrDatum, Where::stamped, "Projektinformationen/Datum letzte Programmierung"},
        {kAddrDatum + 1, Where::stamped, "Projektinformationen/Datum letzte Programmierung"},
        {kAddrPcVersion, Where::stamped, "Projektinformationen/benutzte PC-Version"},
        {kAddrFirmwareVersion, Where::stamped, "Projektinformationen/erkannte Firmware-Version"},
        {kAddrFirmwareVersion + 1, Where::other, ""},
        {deviceBase(1) + kAddrFirmwareVersion, Where::ignored, ""},  // a device block's copy
        {kAddrSlotLengths, Where::derived, "Zeitschlitz Master"},
        {kAddrFailSafeCode, Where::derived, "Fail-Safe-Code"},
        {90, Where::derived, "F_offsetTimeslot"},  // a hidden computed system value
        {kAddrPatternStart + 4, Where::derived, "Gerätetabelle Slave 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.addr);
        System a, b;
        b.cell(c.addr) += 1;
        const ConfigDiff d = diffConfigurations(a.cfg, b.cfg);
        EXPECT_TRUE(d.nodes.empty()) << diffText(d);
        EXPECT_EQ(d.equal(), c.where == Where::ignored || c.where == Where::stamped);
        const bool stamped = c.where == Where::stamped;
        const std::vector<CellDiff> expected{
            {c.addr, a.cell(c.addr), b.cell(c.addr), stamped ? "" : c.name}};
        EXPECT_EQ(d.otherCells, c.where == Where::other ? expected : std::vector<CellDiff>{});
        EXPECT_EQ(d.derivedCells, c.where == Where::derived ? expected : std::vector<CellDiff>{});
        ASSERT_EQ(d.stamped.size(), stamped ? 1u : 0u) << diffText(d);
        if (stamped) {
            EXPECT_EQ(d.stamped[0].path, c.name);
            EXPECT_EQ(d.stamped[0].cells, expected);
        }
    }
}

TEST(ConfigDiff, TextFormGroupsCellsAndEscapesTexts) {
    ConfigDiff d;
    d.nodes.push_back({4146,
                       "Slave 1/Grundmodul/Ausgang out2",
                       "= (dig)Master: in2  --> 1:1",
                       "a\x1b[31m",
                       {{4531, 5, 6, "Quelle"}, {4533, 1, 0, "Element"}},
                       NodeDiff::Kind::changed});
    d.nodes.push_back({6144, "Slave 2", "", "Funkteilnehmer", {}, NodeDiff::Kind::added});
    d.nodes.push_back({8192, "Slave\n3", "x", "", {}, NodeDiff::Kind::removed});
    d.otherCells = {{5596, 0, 7, ""}, {5597, 0, 7, ""}, {4480, 1, 0, ""}};
    d.derivedCells = {{260, 4097, 4098, "Gerätetabelle Slave 1"},
                      {261, 0, 16, "Gerätetabelle Slave 1"},
                      {63, 1, 2, "Fail-Safe-Code"}};
    d.stamped.push_back({6,
                         "Projektinformationen/erkannte Firmware-Version",
                         "__.__",
                         "00.30",
                         {{26, 0, 30, ""}},
                         NodeDiff::Kind::changed});
    d.header = {{"Datum", "05.03.2024", "06.03.2024"}};
    EXPECT_EQ(diffText(d),
              "Slave 1/Grundmodul/Ausgang out2: \"= (dig)Master: in2  --> 1:1\" -> "
              "\"a\\x1B[31m\" [cells 4531 Quelle: 5 -> 6, 4533 Element: 1 -> 0]\n"
              "+ Slave 2\n"
              "- Slave\\x0A3\n"
              "3 weitere Zellen: 4480, 5596–5597\n"
              "Neu berechnet (folgt aus den Änderungen):\n"
              "  Gerätetabelle Slave 1 [cells 260: 4097 -> 4098, 261: 0 -> 16]\n"
              "  Fail-Safe-Code [cells 63: 1 -> 2]\n"
              "Beim Schreiben eingetragen (zählen nicht):\n"
              "  Projektinformationen/erkannte Firmware-Version: \"__.__\" -> \"00.30\" "
              "[cells 26: 0 -> 30]\n"
              "Kopfdaten (zählen nicht):\n"
              "  Datum: \"05.03.2024\" -> \"06.03.2024\"\n");
}

// The cells nothing names: one line, by address, neighbours as one range.
TEST(ConfigDiff, CellsNothingNamesAreOneLineOfRanges) {
    const auto cells = [](std::initializer_list<std::int32_t> addrs) {
        std::vector<CellDiff> out;
        for (const std::int32_t a : addrs)
            out.push_back({a, 0, 1, ""});
        return out;
    };
    struct Case {
        std::vector<CellDiff> cells;
        const char* line;
    };
    const Case cases[] = {
        {{}, ""},
        {cells({4140}), "1 weitere Zelle: 4140"},
        {cells({4123, 4124}), "2 weitere Zellen: 4123–4124"},
        {cells({4123, 4124, 4125, 4126, 4127, 4128, 4129, 4130, 4132, 4133, 4134, 4135}),
         "12 weitere Zellen: 4123–4130, 4132–4135"},
        // Ranges that meet are one; the order the cells come in does not matter.
        {cells({195, 4131, 4130, 4129, 193, 4128}), "6 weitere Zellen: 193, 195, 4128–4131"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(otherCellsLine(c.cells), c.line);
    }
}

TEST(ConfigDiff, HeaderLinesAreComparedByKeyUpToTheData) {
    // The two sides differ in line ends, CRLF against LF, and in the order of their keys; neither
    // may count. The time line stands after the first data cell and so no longer belongs to the
    // header.
    const std::vector<HeaderDiff> d = diffHthHeaders(
        "<<<date>>> 05.03.2024\r\n<<<#mainform#width>>> 1000\r\n<<<relver>>> 0.24\r\n"
        "[00000]-1\r\n<<<time>>> late\r\n",
        "<<<relver>>> 0.24\n<<<date>>> 06.03.2024\n<<<hthpath>>> /home/x/\n[00000]-2\n");
    // Keys of the first file come first, in its order, then those that only the second has. A side
    // without the key has an empty value, and the unchanged relver is not listed.
    EXPECT_EQ(d, (std::vector<HeaderDiff>{{"Datum", "05.03.2024", "06.03.2024"},
                                          {"Fensterbreite", "1000", ""},
                                          {"Konfigurationsordner", "", "/home/x/"}}));
}

// A key that stands twice counts with its first value; a file of thousands of
// header keys is compared by its first ones, as many as are kept.
TEST(ConfigDiff, HeaderKeysCountWithTheirFirstValueAndUpToTheBound) {
    // The second date in A would differ from B, but the first value counts and is equal. For time,
    // B's first value 4 is compared with 3, although a 3 follows later.
    EXPECT_EQ(diffHthHeaders("<<<date>>> 1\n<<<date>>> 2\n<<<time>>> 3\n",
                             "<<<date>>> 1\n<<<time>>> 4\n<<<time>>> 3\n"),
              (std::vector<HeaderDiff>{{"Uhrzeit", "3", "4"}}));

    std::string many;
    // Writes far more keys than are kept. They have no display name, so the result names them as
    // they stand in the file.
    for (int k = 0; k < 5000; ++k)
        many += "<<<k" + std::to_string(k) + ">>> " + std::to_string(k) + "\n";
    const std::vector<HeaderDiff> d = diffHthHeaders(many, "<<<k3>>> 3\n<<<date>>> x\n");
    // Of A's keys k0 to k1023 are kept, which is 1024. k3 is equal on both sides and drops out,
    // leaving 1023, and B's date makes it 1024 again.
    ASSERT_EQ(d.size(), 1024u) << "1023 keys only A has, one only B has";
    EXPECT_EQ(d.front(), (HeaderDiff{"k0", "0", ""}));
    // Without k3 each later key moves up by one, so k1023 stands at index 1022.
    EXPECT_EQ(d[1022], (HeaderDiff{"k1023", "1023", ""}));
    EXPECT_EQ(d.back(), (HeaderDiff{"Datum", "", "x"}));
}

// The same configuration saved twice, later and from another window
// placement: equal, with the header lines listed apart.
TEST(ConfigDiff, FilesSavedAgainDifferOnlyInTheirHeader) {
    testing_support::TempDir dir;
    System s;
    ASSERT_TRUE(s.session.files.writeHthFile(dir.file("a.hth"), WindowPlacement{}));
    // The date and time written to the file come from the ports, so setting them here stands for
    // saving again later without waiting.
    s.ports.date = "06.03.2024";
    s.ports.time = "09:30:00";
    ASSERT_TRUE(
        s.session.files.writeHthFile(dir.file("b.hth"), WindowPlacement{2, 10, 20, 700, 900, {}}));

    // Both files are loaded into systems of their own, so the comparison covers what was stored
    // and not the system that saved it.
    System a, b;
    std::string error;
    ASSERT_TRUE(a.session.files.loadConfigFile(dir.file("a.hth"), error)) << error;
    ASSERT_TRUE(b.session.files.loadConfigFile(dir.file("b.hth"), error)) << error;
    // Brings the nodes up to date with the loaded cells before the two sides are compared.
    a.cfg.refreshAllNodes();
    b.cfg.refreshAllNodes();
    ConfigDiff d = diffConfigurations(a.cfg, b.cfg);
    std::string textA, textB;
    ASSERT_TRUE(readWholeFile(dir.file("a.hth"), textA, error)) << error;
    ASSERT_TRUE(readWholeFile(dir.file("b.hth"), textB, error)) << error;
    // The header has to be compared from the raw file text and added by hand, since
    // diffConfigurations receives just the configurations.
    d.header = diffHthHeaders(textA, textB);

    // Checked after the header was filled in, which shows that header differences do not make the
    // result unequal.
    EXPECT_TRUE(d.equal()) << diffText(d);
    // The old values are the defaults of the ports and of WindowPlacement. The new ones show its
    // field order: state 2, top 10, left 20, height 700, width 900.
    EXPECT_EQ(d.header, (std::vector<HeaderDiff>{{"Datum", "05.03.2024", "06.03.2024"},
                                                 {"Uhrzeit", "14:05:09", "09:30:00"},
                                                 {"Fensterzustand", "0", "2"},
                                                 {"Fenster oben", "0", "10"},
                                                 {"Fenster links", "0", "20"},
                                                 {"Fensterhöhe", "880", "700"},
                                                 {"Fensterbreite", "1000", "900"}}));
    // rfind with position 0 tests whether the text starts with the heading, so no node or cell
    // lines may come before it.
    EXPECT_EQ(diffText(d).rfind("Kopfdaten (zählen nicht):\n", 0), 0u) << diffText(d);
}

}  // namespace
}  // namespace zr80
