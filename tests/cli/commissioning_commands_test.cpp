// zr80ctl check, report and timing --svg: the command-line faces of the
// system check, the commissioning report and the slot-plan picture.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/version.h"
#include "cli_run.h"

namespace zr80::cli {
namespace {

using namespace zr80::cli::testing;

// Returns the whole file byte for byte. A file that cannot be opened gives an empty string, so a
// missing output shows up in the checks on its text.
std::string slurp(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The search goes on one character after the last hit, so overlapping matches count too: "aa" is
// found twice in "aaa".
std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

// Provides two files: new.hth, in which `check` finds nothing, and bad.hth, made from it with one
// error and three warnings. The counts in the tests below depend on exactly these edits.
class CliCommissioning : public CliFiles {
  protected:
    // A failed ASSERT in SetUp keeps the test body from running, so no test works on files that
    // were not made.
    void SetUp() override {
        ASSERT_EQ(run({"new", path("new.hth")}).rc, 0);
        // Slave 1 repeats for itself (an error) and a Slave 2 is added; the
        // frequency lies in the 1 % band (a warning per device).
        const CliRun e = run({"edit", path("new.hth"), "-o", path("bad.hth"),
                              "HF/Frequenzband/Frequenz 868MHz Band:MEsingle=868100000",
                              "Slave 1/Repeaterfunktion:CLBrepeater=1", "Slave 1:menu=2"});
        ASSERT_EQ(e.rc, 0) << e.err;
    }
};

// Findings go to standard output and the summary to standard error, so a clean file leaves
// standard output empty. The exit code is 1 as soon as an error is among the findings.
TEST_F(CliCommissioning, CheckPrintsOneFindingALineAndExitsOneOnAnError) {
    const CliRun clean = run({"check", path("new.hth")});
    EXPECT_EQ(clean.rc, 0) << clean.err;
    EXPECT_EQ(clean.out, "");
    EXPECT_EQ(clean.err, "zr80ctl check: 0 Fehler, 0 Warnungen, 0 Hinweise\n");

    const CliRun bad = run({"check", path("bad.hth")});
    EXPECT_EQ(bad.rc, 1);
    const auto l = lines(bad.out);
    // One error and a frequency warning for each of the three devices: Master, Slave 1 and the
    // added Slave 2. The error comes first, though the Master stands before Slave 1 in the tree.
    ASSERT_EQ(l.size(), 4u) << bad.out;
    EXPECT_EQ(l[0].rfind("Fehler\tSlave 1/Repeaterfunktion\tSlave 1 soll für sich selbst", 0), 0u)
        << l[0];
    for (std::size_t k = 1; k < l.size(); ++k)
        EXPECT_EQ(l[k].rfind("Warnung\t", 0), 0u) << l[k];
    EXPECT_EQ(bad.err, "zr80ctl check: 1 Fehler, 3 Warnungen, 0 Hinweise\n");
}

// --json does not change the exit code. A finding names its rule and node besides the path, and
// the counts are present even when the list is empty.
TEST_F(CliCommissioning, CheckJson) {
    const CliRun r = run({"check", path("bad.hth"), "--json"});
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.out.find(R"({"severity":"Fehler","rule":"repeater-selbst","node":4095,)"
                         R"("path":"Slave 1/Repeaterfunktion","text":"Slave 1 soll)"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(R"("counts":{"Fehler":1,"Warnung":3,"Hinweis":0}})"), std::string::npos);
    EXPECT_EQ(run({"check", path("new.hth"), "--json"}).out,
              "{\"findings\":[],\"counts\":{\"Fehler\":0,\"Warnung\":0,\"Hinweis\":0}}\n");
}

// `tree` and `timing` return 1 for a missing file; `check` needs 2, as its 1 is already taken.
TEST_F(CliCommissioning, CheckOfAFileThatCannotBeLoadedIsTrouble) {
    const CliRun r = run({"check", path("missing.hth")});
    EXPECT_EQ(r.rc, 2) << "1 is the answer \"Fehler found\"";
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
}

TEST_F(CliCommissioning, TimingWritesTheSlotPlanAsSvg) {
    const CliRun r = run({"timing", path("bad.hth"), "--svg", path("plan.svg")});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.out.find("Funkzyklus-Dauer"), std::string::npos);  // the table as before
    const std::string svg = slurp(path("plan.svg"));
    // As a file of its own the picture starts with an XML declaration.
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_NE(svg.find("<svg xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
    // The angle brackets make the name the entire text between two tags, so a longer label that
    // merely contains it does not match.
    for (const char* device : {">Master<", ">Slave 1<", ">Slave 2<"})
        EXPECT_NE(svg.find(device), std::string::npos) << device;

    // The directory "no" does not exist, so the picture cannot be written; that is exit code 1
    // with one line.
    const CliRun bad = run({"timing", path("bad.hth"), "--svg", path("no/plan.svg")});
    EXPECT_EQ(bad.rc, 1);
    EXPECT_EQ(lines(bad.err).size(), 1u) << bad.err;
}

TEST_F(CliCommissioning, ReportWritesOneSelfContainedPage) {
    const CliRun r = run({"report", path("bad.hth"), "-o", path("bericht.html")});
    // `check` returns 1 for this same file.
    ASSERT_EQ(r.rc, 0) << r.err;  // findings do not fail the report
    EXPECT_EQ(r.out, "");
    const std::string html = slurp(path("bericht.html"));
    EXPECT_EQ(count(html, "<svg"), 1u);
    // A stylesheet link or an image fetched over http would make the page depend on something
    // outside the file.
    EXPECT_EQ(html.find("<link"), std::string::npos);
    EXPECT_EQ(html.find("src=\"http"), std::string::npos);
    const std::string generator = std::string("zr80-config ") + kToolVersion;
    for (const char* text : {"Slave 2", "Slave 1 soll für sich selbst", generator.c_str()})
        EXPECT_NE(html.find(text), std::string::npos) << text;

    // Without -o the page goes to standard output.
    EXPECT_EQ(run({"report", path("bad.hth")}).out.substr(0, 15), html.substr(0, 15));
}

}  // namespace
}  // namespace zr80::cli
