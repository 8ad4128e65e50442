// zr80ctl diff: what differs between two configuration files.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "cli_run.h"

namespace zr80::cli {
namespace {

using namespace zr80::cli::testing;

// Gives each test a fresh a.hth and a b.hth edited from it. The edit changes one source, cell 4531
// from 5 to 6, and menu=2 on Slave 1 adds Slave 2, which raises the device count in cell 91 from 2
// to 3. The expected texts below rest on these numbers.
class CliDiff : public CliFiles {
  protected:
    void SetUp() override {
        ASSERT_EQ(run({"new", path("a.hth")}).rc, 0);
        const CliRun e =
            run({"edit", path("a.hth"), "-o", path("b.hth"),
                 "Slave 1/Grundmodul/Ausgang out2:ComboQuelle=Slave1", "Slave 1:menu=2"});
        ASSERT_EQ(e.rc, 0) << e.err;
    }

    // A copy of a.hth with one header line replaced.
    void copyWithHeaderLine(const std::string& from, const std::string& to, const char* name) {
        std::ifstream in(path("a.hth"), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        std::string text = s.str();
        // The first match is replaced. Callers include the line end, so that [00026]-0 can't match
        // the start of a longer value. ASSERT_NE leaves this helper but not the test that called
        // it; the diff would then find no copy and exit with 2.
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, from.size(), to);
        // The temporary stream closes at the end of the statement, so the copy is complete before
        // a diff reads it.
        std::ofstream(path(name), std::ios::binary) << text;
    }
};

TEST_F(CliDiff, AFileAgainstItselfPrintsNothingAndExitsZero) {
    const CliRun r = run({"diff", path("a.hth"), path("a.hth")});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.out, "");
    // Empty lists are printed and not left out, so the keys are there even when nothing differs.
    EXPECT_EQ(run({"diff", path("a.hth"), path("a.hth"), "--json"}).out,
              "{\"equal\":true,\"nodes\":[],\"derivedCells\":[],\"otherCells\":[],\"header\":[],"
              "\"stamped\":[]}\n");
}

TEST_F(CliDiff, ChangedNodesAndAddedDevicesExitOne) {
    const CliRun r = run({"diff", path("a.hth"), path("b.hth")});
    EXPECT_EQ(r.rc, 1) << r.err;
    const auto l = lines(r.out);
    const auto has = [&](const std::string& line) {
        return std::find(l.begin(), l.end(), line) != l.end();
    };
    EXPECT_TRUE(
        has("Slave 1/Grundmodul/Ausgang out2: \"= (dig)Master: in2  --> 1:1\" -> "
            "\"= (dig)Slave1: in2  --> 1:1\" [cells 4531 Quelle: 5 -> 6]"))
        << r.out;
    EXPECT_TRUE(has("Kommunikation/Anzahl Geräte: \"2 Stück\" -> \"3 Stück\" [cells 91: 2 -> 3]"))
        << r.out;
    EXPECT_TRUE(has("+ Slave 2")) << r.out;
    EXPECT_TRUE(has("Neu berechnet (folgt aus den Änderungen):")) << r.out;
    // Backwards the Slave goes.
    EXPECT_NE(run({"diff", path("b.hth"), path("a.hth")}).out.find("\n- Slave 2\n"),
              std::string::npos);
}

TEST_F(CliDiff, JsonNamesEveryNodeWithItsCells) {
    const CliRun r = run({"diff", path("a.hth"), path("b.hth"), "--json"});
    EXPECT_EQ(r.rc, 1) << r.err;
    EXPECT_EQ(r.out.rfind("{\"equal\":false,\"nodes\":[", 0), 0u) << r.out;
    EXPECT_NE(r.out.find(
                  R"({"kind":"changed","node":4146,"path":"Slave 1/Grundmodul/Ausgang out2",)"
                  R"("before":"= (dig)Master: in2  --> 1:1","after":"= (dig)Slave1: in2  --> 1:1",)"
                  R"("cells":[{"address":4531,"name":"Quelle","before":5,"after":6}]})"),
              std::string::npos)
        << r.out;
    // An added node has no earlier text, so its before is empty. The piece ends there and leaves
    // the node's remaining fields open.
    EXPECT_NE(r.out.find(R"({"kind":"added","node":6144,"path":"Slave 2","before":"",)"),
              std::string::npos)
        << r.out;
}

TEST_F(CliDiff, HeaderLinesAloneDoNotCount) {
    copyWithHeaderLine("<<<#mainform#width>>> 1000\r\n", "<<<#mainform#width>>> 1200\r\n", "c.hth");
    const CliRun r = run({"diff", path("a.hth"), path("c.hth")});
    // Exit code 0 goes with output here: the code depends on differences that count, not on
    // whether something was printed.
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.out, "Kopfdaten (zählen nicht):\n  Fensterbreite: \"1000\" -> \"1200\"\n");
}

// The cells a write stamps are listed apart and do not count, in text and
// in JSON; with a real difference beside them the files still differ.
TEST_F(CliDiff, StampedCellsAreListedApartAndDoNotCount) {
    copyWithHeaderLine("[00026]-0\r\n", "[00026]-30\r\n", "c.hth");  // firmware 00.30 found
    const CliRun r = run({"diff", path("a.hth"), path("c.hth")});
    EXPECT_EQ(r.rc, 0) << r.err;
    // Cell 26 holds the version as a plain number: 0 is shown as __.__ and 30 as 00.30. The
    // brackets give the raw values beside the text.
    EXPECT_EQ(r.out,
              "Beim Schreiben eingetragen (zählen nicht):\n"
              "  Projektinformationen/erkannte Firmware-Version: \"__.__\" -> \"00.30\" "
              "[cells 26: 0 -> 30]\n");
    const CliRun j = run({"diff", path("a.hth"), path("c.hth"), "--json"});
    EXPECT_EQ(j.rc, 0) << j.err;
    EXPECT_EQ(j.out,
              "{\"equal\":true,\"nodes\":[],\"derivedCells\":[],\"otherCells\":[],\"header\":[],"
              "\"stamped\":[\n  {\"kind\":\"changed\",\"node\":6,"
              "\"path\":\"Projektinformationen/erkannte Firmware-Version\",\"before\":\"__.__\","
              "\"after\":\"00.30\",\"cells\":[{\"address\":26,\"name\":\"\",\"before\":0,"
              "\"after\":30}]}\n]}\n");

    // b.hth was made from a.hth, so its cell 26 is still 0 and the change now runs from 30 to 0.
    // The edited nodes of b.hth do count, hence exit code 1.
    const CliRun both = run({"diff", path("c.hth"), path("b.hth")});
    EXPECT_EQ(both.rc, 1) << both.err;
    EXPECT_NE(both.out.find("\nBeim Schreiben eingetragen (zählen nicht):\n"
                            "  Projektinformationen/erkannte Firmware-Version: \"00.30\" -> "
                            "\"__.__\" [cells 26: 30 -> 0]\n"),
              std::string::npos)
        << both.out;
}

TEST_F(CliDiff, AFileThatCannotBeLoadedIsTroubleWithOneLine) {
    // The missing file is tried in both places, since either of the two loads can fail.
    for (const auto& args :
         {std::vector<std::string>{"diff", path("a.hth"), path("missing.hth")},
          std::vector<std::string>{"diff", path("missing.hth"), path("a.hth")}}) {
        SCOPED_TRACE(joined(args));
        const CliRun r = run(args);
        // The codes are 0 for equal, 1 for different and 2 for trouble, so a script can tell a
        // failed load from a real difference.
        EXPECT_EQ(r.rc, 2) << "1 is the answer \"different\"";
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
    }
    EXPECT_EQ(run({"diff", path("a.hth")}).rc, 2);
}

}  // namespace
}  // namespace zr80::cli
