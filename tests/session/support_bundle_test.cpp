/*
 * Writes support bundles as real archives and reads them back, to check what goes in, what is left
 * out and what the user is told. The fixture prepares a state folder with a log and one kept
 * trace, a configuration file and a request; each test changes the request, calls
 * writeSupportBundle and compares the files found in the archive. An empty string from that call
 * means success, any other is the reason of the failure. Personal names are checked twice: in a
 * whole bundle, and case by case on withoutPersonalNames.
 */
#include "session/support_bundle.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "base/version.h"
#include "session/state_files.h"
#include "support/bundle_reader.h"
#include "support/temp_dir.h"

namespace zr80 {
namespace {

using testing_support::readBundle;
using testing_support::TempDir;

// The map is sorted by name, so the lists compared with this are alphabetical and say nothing of
// the order in the archive.
std::vector<std::string> namesOf(const std::map<std::string, std::string>& files) {
    std::vector<std::string> names;
    for (const auto& [name, content] : files)
        names.push_back(name);
    return names;
}

// A state folder with a log and a kept trace, and a configuration file.
class SupportBundle : public ::testing::Test {
  protected:
    // Runs after the members below are initialised, so the paths are ready. The session of "kept"
    // closes at the end of the constructor, so the tests find the trace of an ended session; its
    // path is taken before that.
    SupportBundle() {
        LogFile log(state, {});
        log.append("vorher");
        // What the log of a working day names of the user's and customers'.
        log.append("Datei \"" + temp.file("Kunden/Müller GmbH.hth") + "\" wurde geladen");
        log.append("zr80ctl update " + temp.file("fw_0.31.HHX") + " --yes: exit 0");
        log.append("!!! " + state + "/zr80-config.log kann nicht geschrieben werden");
        log.append("zr80ctl write anlage.hth: exit 1");
        KeptTraces kept(state, {});
        const std::array<std::uint8_t, 2> report{0x00, 0x42};
        kept.record('>', report.data(), report.size());
        tracePath = kept.path();
        std::ofstream(config, std::ios::binary) << "<<<Version>>> 0.24\r\n[00000]-1\r\n";
        // The state folder lies inside the folder given as home, so its path in the log has to
        // come out as ~/state.
        request.facts = {"zr80ctl", "0.13.1", state, temp.path().string()};
        request.connectionReport = "Statusleiste:  no device connected\n";
        request.configurationFile = config;
    }

    // Must stay first: members are initialised in the order of declaration, and the paths below
    // are made from it. It is also destroyed last.
    TempDir temp;
    const std::string state = temp.file("state");
    const std::string config = temp.file("anlage.hth");
    const std::string out = temp.file("bundle.tar.gz");
    std::string tracePath;
    SupportBundleRequest request;
    std::vector<std::string> notes;
};

// The request names a configuration file, and the state folder has a trace, but withConfiguration
// is left unset. Neither may then appear, not even by name.
TEST_F(SupportBundle, WithoutTheConfigurationHoldsNothingOfTheCustomers) {
    ASSERT_EQ(writeSupportBundle(out, request, false, notes), "");
    const auto files = readBundle(out);
    EXPECT_EQ(namesOf(files), (std::vector<std::string>{"connection.txt", "info.txt",
                                                        "os-release.txt", "zr80-config.log"}));
    const std::string& info = files.at("info.txt");
    for (const std::string& part :
         {std::string("zr80-config: ") + toolVersion(), std::string("hidapi: 0.13.1"),
          std::string("Qt (gebaut mit): "), std::string("System: Linux ")})
        EXPECT_NE(info.find(part), std::string::npos) << part << "\n" << info;
    EXPECT_EQ(files.at("connection.txt"), request.connectionReport);
    // The words around a name and the exit codes must survive, as they are what the log is read
    // for. An ending keeps its case, so fw_0.31.HHX becomes <Datei>.HHX.
    const std::string& log = files.at("zr80-config.log");
    EXPECT_NE(log.find(" vorher\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" Datei \"<Datei>.hth\" wurde geladen\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" zr80ctl update <Datei>.HHX --yes: exit 0\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" !!! ~/state/zr80-config.log kann nicht"), std::string::npos) << log;
    EXPECT_TRUE(log.ends_with(" zr80ctl write <Datei>.hth: exit 1\n")) << log;
    // No text of the bundle names the home folder or a customer's file.
    for (const auto& [name, content] : files)
        for (const std::string& personal : {temp.path().string(), std::string("Müller"),
                                            std::string("anlage"), std::string("fw_0.31")})
            EXPECT_EQ(content.find(personal), std::string::npos) << name << ": " << personal;
    EXPECT_NE(info.find("Ausgelassen: der persönliche Ordner (steht als ~) und die Namen von\n"
                        "Konfigurations- und Firmware-Dateien (.hth, .hhx; stehen als <Datei>)"),
              std::string::npos)
        << info;
    // What is left out on purpose is told in info.txt and is no note; notes are for what could not
    // be taken in.
    EXPECT_TRUE(notes.empty());
}

// Outside quotes a name begins after a blank, "=", "(" or a single quote, and may hold dots:
// fw_1.2.hhx goes as a whole. What follows the ending stays, so anlage.hth.1 becomes
// <Datei>.hth.1, but a letter or underscore there makes it another ending and the text is
// untouched. The home folder counts only as whole path parts from the start of a path, so
// /home/annabel and /data/home/anna stay.
TEST(PersonalNames, FileNamesAndTheHomeFolderAreLeftOut) {
    const std::string home = "/home/anna";
    struct Case {
        std::string in, out;
    };
    for (const Case& c : std::vector<Case>{
             {"zr80ctl write /home/anna/kunden/Müller.hth --yes: exit 0",
              "zr80ctl write <Datei>.hth --yes: exit 0"},
             // In quotes the name runs to the quote, blanks and all.
             {"Datei \"/media/usb/Müller GmbH/Halle 3.HTH\" wurde gespeichert",
              "Datei \"<Datei>.HTH\" wurde gespeichert"},
             {"zr80ctl diff a.hth \"b c.hth\": exit 1",
              "zr80ctl diff <Datei>.hth \"<Datei>.hth\": exit 1"},
             {"--config=/x/y.hth (a.hhx) 'z.hth'",
              "--config=<Datei>.hth (<Datei>.hhx) '<Datei>.hth'"},
             {"zr80ctl update fw_1.2.hhx\nDatei \"x.hth\"",
              "zr80ctl update <Datei>.hhx\nDatei \"<Datei>.hth\""},
             {"anlage.hth.1, anlage.hth: gut", "<Datei>.hth.1, <Datei>.hth: gut"},
             // The home folder, and only it.
             {"cannot open /home/anna/.local/state/x: denied",
              "cannot open ~/.local/state/x: denied"},
             {"HOME ist /home/anna", "HOME ist ~"},
             {"/home/annabel/x /data/home/anna/x", "/home/annabel/x /data/home/anna/x"},
             // No file: patterns, a bare ending, a longer ending.
             {"Konfigurationen (*.hth), die Endung .hth, x.hthx, x.hth_alt",
              "Konfigurationen (*.hth), die Endung .hth, x.hthx, x.hth_alt"},
         }) {
        EXPECT_EQ(withoutPersonalNames(c.in, home), c.out) << c.in;
    }
    // Without a home folder, or with the root as one, no folder is left out.
    EXPECT_EQ(withoutPersonalNames("/home/anna/x", ""), "/home/anna/x");
    // With the root as home, every absolute path would otherwise lose its start.
    EXPECT_EQ(withoutPersonalNames("/home/anna/x", "/"), "/home/anna/x");
    // A slash at the end of the home folder makes no difference: the result is ~/x, with its
    // slash, as without it.
    EXPECT_EQ(withoutPersonalNames("/home/anna/x", "/home/anna/"), "~/x");
}

// The sentence is made from what was really taken in, not from what was asked for: with the
// configuration chosen but no file named and no traces kept, it says that both are missing. Where
// it was not chosen there is nothing to say, even though both exist.
TEST_F(SupportBundle, TheLineThatSaysItWasWrittenNamesWhatIsInIt) {
    struct Case {
        const char* why;
        bool withConfiguration;
        bool configuration;  // a file is named
        bool traces;         // the state folder has them
        std::string said;
    };
    const Case cases[] = {
        {"not chosen", false, true, true, ""},
        {"both", true, true, true,
         " (mit der Konfigurationsdatei \"anlage.hth\" und den Übertragungen)"},
        {"no file named", true, false, true, " (mit den Übertragungen, ohne Konfigurationsdatei)"},
        {"no traces kept", true, true, false,
         " (mit der Konfigurationsdatei \"anlage.hth\", ohne Übertragungen)"},
        {"neither", true, false, false, " (ohne Konfigurationsdatei und ohne Übertragungen)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        request.withConfiguration = c.withConfiguration;
        request.configurationFile = c.configuration ? config : std::string();
        // This folder is never created, which stands for a program that has kept nothing. The
        // bundle must still be written.
        if (!c.traces) request.facts.stateDirectory = temp.file("empty-state");
        // New for each case, so that no count of the case before is carried over.
        SupportBundleHeld held;
        // The cases share one output path, so replacing has to be allowed from the second on.
        ASSERT_EQ(writeSupportBundle(out, request, true, notes, systemWallClock, &held), "");
        EXPECT_EQ(supportBundleHeldText(held), c.said);
        const auto files = readBundle(out);
        EXPECT_EQ(files.count("config/anlage.hth"),
                  c.withConfiguration && c.configuration ? 1u : 0u);
        // The traces are counted in the archive itself, so that the number reported in "held" is
        // checked against what was packed.
        std::size_t traces = 0;
        for (const auto& [name, content] : files)
            traces += name.starts_with("traces/") ? 1 : 0;
        EXPECT_EQ(traces, held.traceFiles);
        EXPECT_EQ(traces > 0, c.withConfiguration && c.traces);
        // Put back for the next case, as the request belongs to the fixture and lives through the
        // whole loop.
        request.facts.stateDirectory = state;
    }
}

TEST_F(SupportBundle, WithTheConfigurationAddsTheTracesAndTheFile) {
    request.withConfiguration = true;
    ASSERT_EQ(writeSupportBundle(out, request, false, notes), "");
    const auto files = readBundle(out);
    // A trace keeps its own file name under traces/, without the path of the state folder.
    const std::string traceName = "traces/" + std::filesystem::path(tracePath).filename().string();
    ASSERT_EQ(files.count(traceName), 1u) << ::testing::PrintToString(namesOf(files));
    // The report 00 42 recorded by the fixture, as the last line of the trace.
    EXPECT_TRUE(files.at(traceName).ends_with("> 0042\n")) << files.at(traceName);
    ASSERT_EQ(files.count("config/anlage.hth"), 1u);
    // Byte for byte, with the CR LF line ends of the original.
    EXPECT_EQ(files.at("config/anlage.hth"), "<<<Version>>> 0.24\r\n[00000]-1\r\n");
    // The four files that are there without the configuration, one trace and the configuration
    // file.
    EXPECT_EQ(files.size(), 6u);
}

// A missing file costs only itself: the call succeeds, one note names the file, and info.txt lists
// what was not taken in. The note goes to the user and keeps the name.
TEST_F(SupportBundle, AConfigurationFileThatIsGoneIsNamedNotFatal) {
    request.withConfiguration = true;
    request.configurationFile = temp.file("gone.hth");
    ASSERT_EQ(writeSupportBundle(out, request, false, notes), "");
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("gone.hth"), std::string::npos) << notes[0];
    const auto files = readBundle(out);
    EXPECT_NE(files.at("info.txt").find("Nicht aufgenommen:"), std::string::npos);
    EXPECT_EQ(files.count("config/gone.hth"), 0u);
}

// Without leave to replace, the call fails and the file keeps its content. The same call with
// leave then writes a full bundle over it.
TEST_F(SupportBundle, AnExistingFileIsReplacedOnlyWhenAskedTo) {
    std::ofstream(out, std::ios::binary) << "the user's own";
    const std::string error = writeSupportBundle(out, request, false, notes);
    EXPECT_NE(error.find("gibt es schon"), std::string::npos) << error;
    std::string text, readError;
    // The content is read back because an error alone would not show that the file had not been
    // emptied first.
    ASSERT_TRUE(readWholeFile(out, text, readError));
    EXPECT_EQ(text, "the user's own");
    ASSERT_EQ(writeSupportBundle(out, request, true, notes), "");
    EXPECT_EQ(readBundle(out).size(), 4u);
}

// The folder "missing" does not exist and is not created for the bundle; the caller gets a reason
// instead. Its wording is left open.
TEST_F(SupportBundle, AFolderThatCannotTakeTheFileFailsWithItsReason) {
    const std::string error =
        writeSupportBundle(temp.file("missing/bundle.tar.gz"), request, false, notes);
    EXPECT_NE(error, "");
}

}  // namespace
}  // namespace zr80
