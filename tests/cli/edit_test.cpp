/*
 * Runs the edit command of zr80ctl against a freshly created configuration and checks the saved
 * image, the printed log, the exit status and the error text. The first fixture passes a list of
 * actions to one run and reads the result back from the output file with the cells and tree
 * commands, so the expected values have gone through saving and loading. The remaining tests skip
 * the command line and call the node search, the action parser and the action itself on a session
 * in memory. An action reads node:control=value, with the node given as an index or as a path of
 * captions below the root.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "cli/edit.h"
#include "cli/workspace.h"
#include "cli_run.h"

namespace zr80::cli {
namespace {

namespace fs = std::filesystem;
using namespace zr80::cli::testing;

// A file as "new file" saves it: the Master and Slave 1 with a base module each.
class CliEdit : public CliFiles {
  protected:
    void SetUp() override {
        CliFiles::SetUp();
        in = path("in.hth");
        out = path("out.hth");
        // A fatal failure here keeps googletest from running the test body, so no test goes on to
        // edit an input that was never created.
        ASSERT_EQ(run({"new", in}).rc, 0);
    }
    // All actions go into a single run, in the order given, and therefore work on one session.
    // Every call starts again from in, so the edits of separate calls do not add up.
    CliRun edit(const std::vector<std::string>& actions) const {
        std::vector<std::string> args{"edit", in, "-o", out};
        args.insert(args.end(), actions.begin(), actions.end());
        return run(args);
    }
    // The cells command prints the index before the value, which is why the expected strings look
    // like "92 402\n" and not just "402\n".
    std::string cell(int index) const { return run({"cells", out, std::to_string(index)}).out; }
    std::string in, out;
};

// regex_match has to cover the whole line, so nothing may follow the last colon. Only the form is
// tested because the time differs from run to run.
bool isTimeLine(const std::string& line) {
    return std::regex_match(line, std::regex("[0-2][0-9]:[0-5][0-9]:[0-5][0-9]:"));
}

TEST_F(CliEdit, ControlsCommitTheirValuesIntoTheSavedImage) {
    struct Case {
        std::string action;
        int cell;
        std::string expected;
        std::string log = "";  // what the log pane would show
    };
    // CLBrepeater takes a list of item numbers, one bit each: items 0 and 3 give 1 + 8 = 9 in cell
    // 2444, while item 17 becomes bit 17 - 16 = 1 and so the value 2 in cell 2446. The report
    // interval is stored in tens of ms, so the minimum of 50 ms is saved as 5.
    const Case cases[] = {
        // 401.5 tens of ms round to the even 402
        {"Kommunikation/Meldeintervall:MEsingle=4015", 92, "92 402\n"},
        {"41:MEsingle=4005", 92, "92 400\n"},
        {"Kommunikation/Meldeintervall:MEsingle=10", 92, "92 5\n",
         "Kommunikation/Meldeintervall: 10 ms ist kleiner als der Mindestwert 50 ms. "
         "Gespeichert wurde 50 ms.\n \n"},
        // Quelle of Slave 1's out2 is the Master (5) in a new file
        {"Slave 1/Grundmodul/Ausgang out2:ComboQuelle=Slave1", 4531, "4531 6\n"},
        {"Slave 1/Grundmodul/Ausgang out2:ComboQuelle=#6", 4531, "4531 6\n"},
        {"Slave 1/Grundmodul/Ausgang out2:ComboQuelle=#0", 4531, "4531 0\n"},
        // OutFlags keep the error behaviour (bit 2) and gain bit 0
        {"Slave 1/Grundmodul/Ausgang out2:RBoutAna=1", 4537, "4537 5\n"},
        {"Slave 1/Grundmodul/Ausgang out2:CBoutInvert=1", 4537, "4537 6\n"},
        {"Slave 1/Grundmodul/Eingang in1:CBin_g2set=1", 4499, "4499 32\n"},
        {"Master/Repeaterfunktion:CLBrepeater=0,3", 2444, "2444 9\n"},
        {"Master/Repeaterfunktion:CLBrepeater=1,17", 2446, "2446 2\n"},
    };
    for (const Case& c : cases) {
        // Each case edits the untouched input: RBoutAna turns the flags 4 into 5 and CBoutInvert
        // turns the same 4 into 6, not 5 into 7.
        const CliRun r = edit({c.action});
        ASSERT_EQ(r.rc, 0) << c.action << ": " << r.err;
        EXPECT_EQ(r.out, c.log) << c.action << ": editing a control logs only a limit";
        EXPECT_EQ(cell(c.cell), c.expected) << c.action;
    }
}

TEST_F(CliEdit, TheSavedFileReadsBackWithTheEditInTheTree) {
    ASSERT_EQ(edit({"Kommunikation/Meldeintervall:MEsingle=4015"}).rc, 0);
    const auto tree = lines(run({"tree", out}).out);
    // The tree shows the stored value and not the typed one: 4015 ms became 402 tens of ms, hence
    // 4020ms. The four leading spaces are the indentation of a node two levels below the root.
    EXPECT_NE(std::find(tree.begin(), tree.end(), "    Meldeintervall\t4020ms"), tree.end());
}

TEST_F(CliEdit, OutputOptionMayStandAnywhereAndWithoutItNothingIsWritten) {
    const std::string action = "Kommunikation/Meldeintervall:MEsingle=4015";
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"edit", "-o", out, in, action},
             {"edit", in, "-o", out, action},
             {"edit", in, action, "-o", out},
         }) {
        // Without the removal, an argument order that writes nothing would pass on the file left
        // by the case before it.
        fs::remove(out);
        ASSERT_EQ(run(args).rc, 0) << joined(args);
        EXPECT_EQ(cell(92), "92 402\n") << joined(args);
    }
    fs::remove(out);
    const CliRun r = run({"edit", in, action});
    EXPECT_EQ(r.rc, 0) << r.err;
    // The one entry left in the folder is the input, so the edit has not been saved under some
    // other name either.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    // The input still holds 400, which shows that leaving out -o does not mean editing in place.
    EXPECT_EQ(run({"cells", in, "92"}).out, "92 400\n");
}

TEST_F(CliEdit, MenuClicksPrintWhatTheLogPaneShows) {
    // Stands for a line whose text cannot be known beforehand; the loop below tests such a line
    // with isTimeLine instead of comparing it.
    const std::string kTime = "<time>";
    struct Case {
        std::string action;
        std::vector<std::string> printed;
        std::string devices;  // cell 91 of the saved file
    };
    // The number after menu= is a row of the popup menu. Cell 91 is 2 for the new file with Master
    // and Slave 1, and becomes 3 only where a device is added; an extension module, a refusal or
    // an aborted action leaves it at 2.
    const Case cases[] = {
        {"Master:menu=2", {kTime, "Es wurde das Gerät \"Slave 2\" hinzugefügt", " "}, "91 3\n"},
        {"Slave 1/Grundmodul/Ausgang out1:menu=2",
         {kTime, "Es wurde das Gerät \"Slave 2\" hinzugefügt", " "},
         "91 3\n"},
        {"Slave 1:menu=3", {"!!! Es kann kein Gerät mehr entfernt werden!", " "}, "91 2\n"},
        {"Slave 1:menu=5",
         {kTime, "Es wurde die Erweiterung 1 dem Slave 1 hinzugefügt", " "},
         "91 2\n"},
        {"Master:menu=11", {" - Aktion abgebrochen - ", " "}, "91 2\n"},
        {"Master:menu=4", {" - Aktion abgebrochen - ", " "}, "91 2\n"},  // a separator
        {"Slave 1:menu=0", {}, "91 2\n"},  // the current USB device: no message
        // the system part offers nothing, whichever row is clicked
        {"Kommunikation:menu=2", {}, "91 2\n"},
        {"System:menu=0", {}, "91 2\n"},
        {"41:menu=11", {}, "91 2\n"},
    };
    for (const Case& c : cases) {
        const CliRun r = edit({c.action});
        ASSERT_EQ(r.rc, 0) << c.action << ": " << r.err;
        const auto printed = lines(r.out);
        // This must be fatal, since the loop below indexes both vectors by the same k.
        ASSERT_EQ(printed.size(), c.printed.size()) << c.action << ":\n" << r.out;
        for (std::size_t k = 0; k < printed.size(); ++k) {
            if (c.printed[k] == kTime)
                EXPECT_TRUE(isTimeLine(printed[k])) << c.action << ": " << printed[k];
            else
                EXPECT_EQ(printed[k], c.printed[k]) << c.action;
        }
        EXPECT_EQ(cell(91), c.devices) << c.action;
    }
}

TEST_F(CliEdit, LaterActionsSeeTheTreeThatEarlierOnesLeft) {
    // The order matters: Slave 2 exists only after the first action and its extension only after
    // the third, so each path can be resolved only when its turn comes and not for the whole list
    // in advance.
    const CliRun r =
        edit({"Master:menu=2", "Slave 2/Grundmodul/Ausgang out1:ComboQuelle=Slave1",
              "Slave 2:menu=5", "Slave 2/Erweiterung 1 (4in4out)/Ausgang out1:RBoutAna=1"});
    ASSERT_EQ(r.rc, 0) << r.err;
    // The two menu clicks print three lines each, a time, a message and a blank one; the two
    // control edits print nothing.
    EXPECT_EQ(lines(r.out).size(), 6u) << r.out;
    EXPECT_EQ(cell(91), "91 3\n");
    // Same coding as for Slave 1 above, where 5 is the Master and 6 is Slave 1.
    EXPECT_EQ(cell(6569), "6569 6\n") << "Quelle of Slave 2's out1";
    const auto tree = lines(run({"tree", out}).out);
    // The searches below start from this line because Slave 1 has outputs with the same captions
    // further up. The last one starts from the base module's out1, which proves that the analogue
    // output comes after it, in the extension.
    const auto slave2 = std::find(tree.begin(), tree.end(), "  Slave 2\tFunkteilnehmer");
    ASSERT_NE(slave2, tree.end());
    const auto out1 =
        std::find(slave2, tree.end(), "      Ausgang out1\t= (dig)Slave1: in1  --> 1:1");
    EXPECT_NE(out1, tree.end());
    EXPECT_NE(std::find(out1, tree.end(), "      Ausgang out1\t= (ana)Master: in1  --> 1:1"),
              tree.end())
        << "out1 of Slave 2's first extension";
}

TEST_F(CliEdit, ANodeIsShownAfreshForEachAction) {
    // Adding a module leaves the root in the editor while Master keeps the
    // focus; the text must still go to the Master, not to the root.
    ASSERT_EQ(edit({"Master:MEsingle=Zentrale", "Master:menu=5", "Master:MEsingle=Leitstelle"}).rc,
              0);
    const auto tree = lines(run({"tree", out}).out);
    // The root keeps its own text, so the last action did not land there, and the Master shows the
    // later of its two texts.
    EXPECT_EQ(tree[0], "System\tnew system");
    EXPECT_NE(std::find(tree.begin(), tree.end(), "  Master\tLeitstelle"), tree.end());
}

TEST_F(CliEdit, AMissingNodeControlOrValueExitsTwoAndWritesNothing) {
    struct Case {
        std::vector<std::string> actions;
        std::string message;
        // Lines on stdout before the failure, three for each menu click that succeeded.
        std::size_t printedLines;
    };
    // In the last case row 3 removes the Slave 2 that row 2 had just added, so the third action no
    // longer finds it, although both clicks have printed their lines by then.
    const Case cases[] = {
        {{"Slave 9/Grundmodul:MEsingle=1"},
         "zr80ctl: edit: no node 'Slave 9/Grundmodul' (no child 'Slave 9' under System)\n",
         0},
        {{"Slave 1/Grundmodul/Ausgang out9:RBoutAna=1"},
         "zr80ctl: edit: no node 'Slave 1/Grundmodul/Ausgang out9' (no child 'Ausgang out9' under "
         "Slave 1/Grundmodul)\n",
         0},
        {{"5000:MEsingle=1"},
         "zr80ctl: edit: no node '5000' (no node with that index in the tree)\n",
         0},
        {{"Slave 1/Grundmodul:MEfoo=1"},
         "zr80ctl: edit: Slave 1/Grundmodul: unknown control 'MEfoo'\n",
         0},
        {{"Slave 1/Grundmodul/Ausgang out2:ComboQuelle=Slave31"},
         "zr80ctl: edit: Slave 1/Grundmodul/Ausgang out2: 'Slave31' is not an item of "
         "'ComboQuelle'\n",
         0},
        {{"Master/Repeaterfunktion:CLBrepeater=0,32"},
         "zr80ctl: edit: Master/Repeaterfunktion: '32' is not an item number of 'CLBrepeater' (0 "
         "to 31)\n",
         0},
        {{"Kommunikation/Meldeintervall:ComboQuelle=#1"},
         "zr80ctl: edit: Kommunikation/Meldeintervall: control 'ComboQuelle' is not shown for this "
         "node\n",
         0},
        // earlier actions have run, and printed, when a later one fails
        {{"Master:menu=2", "Slave 3:MEsingle=x"},
         "zr80ctl: edit: no node 'Slave 3' (no child 'Slave 3' under System)\n",
         3},
        {{"Master:menu=2", "Slave 2:menu=3", "Slave 2:menu=2"},
         "zr80ctl: edit: no node 'Slave 2' (no child 'Slave 2' under System)\n",
         6},
    };
    for (const Case& c : cases) {
        const CliRun r = edit(c.actions);
        EXPECT_EQ(r.rc, 2) << joined(c.actions);
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(lines(r.out).size(), c.printedLines) << r.out;
        // The file is saved only after the whole list has succeeded; a failure in a later action
        // also discards the earlier ones.
        EXPECT_FALSE(fs::exists(out)) << joined(c.actions);
    }
}

// Finding nodes in the tree of a running session.
class CliEditNodes : public ::testing::Test {
  protected:
    Workspace ws;
    // Refers into ws and has to be declared after it, because members are initialised in the order
    // of their declaration.
    Configuration& cfg = ws.session.cfg;
};

TEST_F(CliEditNodes, IndicesAndCaptionPathsNameTreeNodes) {
    // An index of -1 means that the search must throw. A node made of digits is taken as an index,
    // with leading zeros allowed, so "0041" and "41" are the same node.
    const std::pair<const char*, int> cases[] = {
        {"System", 0},
        {"0", 0},
        {"41", 41},
        {"0041", 41},
        {"Kommunikation/Meldeintervall", 41},
        {"HF/Frequenzband/Frequenz 868MHz Band", 22},
        {"Slave 1/Grundmodul/Ausgang out2", 4146},
        {"Master/Repeaterfunktion", 2047},
        // hidden values count; of the four equal captions the first is taken,
        // and a caption may hold the separator itself
        {"Master/Grundmodul/myID/Typ dig/ana", 2065},
        {"Master/Grundmodul/myID/GlobaleFlags", 2067},
        {"F_smooth_ana", -1},  // a top-level value, beside the root, has its index only
        {"50", 50},
    };
    for (const auto& [node, index] : cases) {
        if (index < 0) {
            EXPECT_THROW(findNode(cfg, node), UsageError) << node;
            continue;
        }
        EXPECT_EQ(findNode(cfg, node), index) << node;
    }
}

TEST_F(CliEditNodes, ModulesWithASlashInTheirCaptionAreFound) {
    applyEditAction(ws.session, parseEditAction("Slave 1:menu=8"));
    // Looked up after the module was added, since the node does not exist before that. The caption
    // holds a slash, so cutting the path at every slash would search for a child "RS232" and fail.
    const int rs = findNode(cfg, "Slave 1/RS232/RS485 Modul");
    EXPECT_EQ(cfg.nodeValues[static_cast<std::size_t>(rs)].caption, "RS232/RS485 Modul");
    EXPECT_EQ(cfg.parentOf(findNode(cfg, "Slave 1/RS232/RS485 Modul/Zusatzeinstellung")), rs);
    EXPECT_NO_THROW(
        applyEditAction(ws.session, parseEditAction("Slave 1/RS232/RS485 Modul:RB_RS485=1")));
    // Nothing is saved here, so the effect is read from the editor's panel.
    EXPECT_TRUE(ws.session.editor.panels.serial.RB_RS485.checked);
}

TEST_F(CliEditNodes, WhatIsNotThereIsNamedWithTheLastNodeFound) {
    // Paths begin below the root, so "System" is not found as a first step. A trailing slash asks
    // for a child with an empty caption, "Ausgang" shows that the beginning of a caption is not
    // enough, and 99999999999 does not fit a 32-bit int yet must give the ordinary message.
    const std::pair<const char*, const char*> cases[] = {
        {"System/Kommunikation", "no node 'System/Kommunikation' (no child 'System' under System)"},
        {"Kommunikation/", "no node 'Kommunikation/' (no child '' under Kommunikation)"},
        {"Kommunikation/Meldeintervall/x",
         "no node 'Kommunikation/Meldeintervall/x' (no child 'x' under "
         "Kommunikation/Meldeintervall)"},
        {"Slave 1/Grundmodul/Ausgang",
         "no node 'Slave 1/Grundmodul/Ausgang' (no child 'Ausgang' "
         "under Slave 1/Grundmodul)"},
        {"4999", "no node '4999' (no node with that index in the tree)"},
        {"99999999999", "no node '99999999999' (no node with that index in the tree)"},
    };
    for (const auto& [node, message] : cases) {
        try {
            findNode(cfg, node);
            // Without this line a search that wrongly succeeds would throw nothing and the case
            // would pass.
            ADD_FAILURE() << node << " was found";
        } catch (const UsageError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
}

TEST(CliEditActions, SplitAtTheFirstColonAndTheFirstEqualsSignAfterIt) {
    struct Case {
        const char* arg;
        const char* node;
        const char* control;
        const char* value;
        int row;
    };
    // In the first case the node ends at the first colon and the control at the next equals sign,
    // so the value keeps the rest, "a=b:c". The row is -1 for any control but menu; for menu=05 it
    // is 5 while the value stays "05".
    const Case cases[] = {
        {"Master:MEsingle=a=b:c", "Master", "MEsingle", "a=b:c", -1},
        {"41:MEsingle=", "41", "MEsingle", "", -1},
        {"Slave 1/Grundmodul:menu=05", "Slave 1/Grundmodul", "menu", "05", 5},
        {"Master:menu=0", "Master", "menu", "0", 0},
        {"Master:menu=11", "Master", "menu", "11", 11},
    };
    for (const Case& c : cases) {
        const EditAction a = parseEditAction(c.arg);
        EXPECT_EQ(a.node, c.node) << c.arg;
        EXPECT_EQ(a.control, c.control) << c.arg;
        EXPECT_EQ(a.value, c.value) << c.arg;
        EXPECT_EQ(a.menuRow, c.row) << c.arg;
    }
}

}  // namespace
}  // namespace zr80::cli
