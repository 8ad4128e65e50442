/*
 * Writes support bundles from a prepared state folder and reads them back to check what goes in
 * with and without the customer's configuration. The fixture leaves a log, one kept trace and a
 * configuration file on disk, and fills a request that the tests adjust before calling
 * writeSupportBundle. An empty return value means success, while things left out on the way are
 * reported through the notes.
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

// The map iterates in key order, so the names come out sorted and expected lists must be
// alphabetical.
std::vector<std::string> namesOf(const std::map<std::string, std::string>& files) {
    std::vector<std::string> names;
    for (const auto& [name, content] : files)
        names.push_back(name);
    return names;
}

// A state folder with a log and a kept trace, and a configuration file.
class SupportBundle : public ::testing::Test {
  protected:
    // The log and the trace writer are local, so both are gone before a test body starts to write
    // a bundle.
    SupportBundle() {
        LogFile log(state, {});
        log.append("vorher");
        log.append("zr80ctl write anlage.hth: exit 1");
        KeptTraces kept(state, {});
        const std::array<std::uint8_t, 2> report{0x00, 0x42};
        kept.record('>', report.data(), report.size());
        // The path has to be taken after the first report, since a trace has no file name before
        // that.
        tracePath = kept.path();
        // Binary mode keeps the CR LF line ends as written on every platform, which the byte
        // comparison of the bundled file relies on.
        std::ofstream(config, std::ios::binary) << "<<<Version>>> 0.24\r\n[00000]-1\r\n";
        request.facts = {"zr80ctl", "0.13.1", state};
        request.connectionReport = "Statusleiste:  no device connected\n";
        request.configurationFile = config;
    }

    // The folder must stay ahead of the paths below, because their initialisers call it and
    // members are initialised in the order of declaration.
    TempDir temp;
    const std::string state = temp.file("state");
    const std::string config = temp.file("anlage.hth");
    const std::string out = temp.file("bundle.tar.gz");
    std::string tracePath;
    SupportBundleRequest request;
    std::vector<std::string> notes;
};

TEST_F(SupportBundle, WithoutTheConfigurationHoldsNothingOfTheCustomers) {
    ASSERT_EQ(writeSupportBundle(out, request, false, notes), "");
    const auto files = readBundle(out);
    // Neither the kept trace nor the configuration file is listed, although both exist on disk and
    // the request names the latter.
    EXPECT_EQ(namesOf(files), (std::vector<std::string>{"connection.txt", "info.txt",
                                                        "os-release.txt", "zr80-config.log"}));
    const std::string& info = files.at("info.txt");
    for (const std::string& part :
         {std::string("zr80-config: ") + toolVersion(), std::string("hidapi: 0.13.1"),
          std::string("Qt (gebaut mit): "), std::string("System: Linux ")})
        EXPECT_NE(info.find(part), std::string::npos) << part << "\n" << info;
    EXPECT_EQ(files.at("connection.txt"), request.connectionReport);
    const std::string& log = files.at("zr80-config.log");
    EXPECT_NE(log.find(" vorher\n"), std::string::npos) << log;
    // The entry appended last must also end the bundled log, so its order is kept and nothing
    // follows it.
    EXPECT_TRUE(log.ends_with(" zr80ctl write anlage.hth: exit 1\n")) << log;
    EXPECT_TRUE(notes.empty());
}

TEST_F(SupportBundle, WithTheConfigurationAddsTheTracesAndTheFile) {
    request.withConfiguration = true;
    ASSERT_EQ(writeSupportBundle(out, request, false, notes), "");
    const auto files = readBundle(out);
    const std::string traceName = "traces/" + std::filesystem::path(tracePath).filename().string();
    ASSERT_EQ(files.count(traceName), 1u) << ::testing::PrintToString(namesOf(files));
    EXPECT_TRUE(files.at(traceName).ends_with("> 0042\n")) << files.at(traceName);
    ASSERT_EQ(files.count("config/anlage.hth"), 1u);
    EXPECT_EQ(files.at("config/anlage.hth"), "<<<Version>>> 0.24\r\n[00000]-1\r\n");
    // Four files that go in anyway, plus one trace and the configuration, make six.
    EXPECT_EQ(files.size(), 6u);
}

TEST_F(SupportBundle, AConfigurationFileThatIsGoneIsNamedNotFatal) {
    request.withConfiguration = true;
    request.configurationFile = temp.file("gone.hth");
    // The missing file doesn't make the call fail. It is named in the notes for the caller and in
    // info.txt for whoever reads the bundle.
    ASSERT_EQ(writeSupportBundle(out, request, false, notes), "");
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("gone.hth"), std::string::npos) << notes[0];
    const auto files = readBundle(out);
    EXPECT_NE(files.at("info.txt").find("Nicht aufgenommen:"), std::string::npos);
    EXPECT_EQ(files.count("config/gone.hth"), 0u);
}

TEST_F(SupportBundle, AnExistingFileIsReplacedOnlyWhenAskedTo) {
    std::ofstream(out, std::ios::binary) << "the user's own";
    // The third argument is the permission to replace. Without it the call must return an error
    // and leave the bytes already there untouched, as the read below confirms.
    const std::string error = writeSupportBundle(out, request, false, notes);
    EXPECT_NE(error.find("gibt es schon"), std::string::npos) << error;
    std::string text, readError;
    ASSERT_TRUE(readWholeFile(out, text, readError));
    EXPECT_EQ(text, "the user's own");
    ASSERT_EQ(writeSupportBundle(out, request, true, notes), "");
    EXPECT_EQ(readBundle(out).size(), 4u);
}

TEST_F(SupportBundle, AFolderThatCannotTakeTheFileFailsWithItsReason) {
    // The parent folder doesn't exist and isn't created for the bundle, so the reason has to come
    // back as the return value.
    const std::string error =
        writeSupportBundle(temp.file("missing/bundle.tar.gz"), request, false, notes);
    EXPECT_NE(error, "");
}

}  // namespace
}  // namespace zr80
