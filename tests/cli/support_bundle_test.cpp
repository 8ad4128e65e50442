/*
 * Runs zr80ctl with a state folder of the test's own and checks what the runs leave there: the log
 * lines, and the support bundle packed from them. The fixture points XDG_STATE_HOME at that folder
 * before a test body starts, so the log read back by the tests is the one their own runs wrote.
 * Bundles are read back as a map from entry name to content, so the tests can look for what must
 * be in them and for what must stay out. The runs within a test build on each other: later checks
 * count on the files and log lines of earlier ones.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "cli_run.h"
#include "support/bundle_reader.h"

namespace zr80::cli::testing {
namespace {

using testing_support::readBundle;

// An environment variable set for the test, and as it was again afterwards.
class EnvironmentVariable {
  public:
    // Only the pointer to the name is kept, so the name must outlive the object; the string
    // literals passed here do.
    EnvironmentVariable(const char* name, const std::string& value) : name_(name) {
        // The old value is copied before setenv, which may invalidate the text getenv returned. An
        // unset variable leaves before_ empty, which is not the same as one set to "".
        if (const char* v = std::getenv(name)) before_ = v;
        ::setenv(name, value.c_str(), 1);
    }
    ~EnvironmentVariable() {
        // A variable that was unset is removed again rather than left as an empty string, which
        // programs can tell apart from unset.
        if (before_)
            ::setenv(name_, before_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    // A copy would restore the variable a second time, possibly after someone else had set it.
    EnvironmentVariable(const EnvironmentVariable&) = delete;
    EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

  private:
    const char* name_;
    std::optional<std::string> before_;
};

// XDG_STATE_HOME set for the test.
class StateHome : public EnvironmentVariable {
  public:
    explicit StateHome(const std::string& dir) : EnvironmentVariable("XDG_STATE_HOME", dir) {}
};

class CliStateFiles : public CliFiles {
  protected:
    // A log that cannot be read counts as having no lines, so callers must check the size before
    // they use front() or back().
    std::vector<std::string> logLines() const {
        std::string text, error;
        if (!readWholeFile(path("state") + "/zr80-config/zr80-config.log", text, error)) return {};
        return lines(text);
    }
    // Members are built after the CliFiles base, whose path() is needed here, and before the test
    // body. The old value comes back when the fixture is destroyed.
    StateHome home{path("state")};
};

TEST_F(CliStateFiles, RunsThatReachADeviceOrWriteAFileLeaveTheirOutcome) {
    // This run gives the log its first line, which the last check of the test looks at.
    ASSERT_EQ(run({"new", path("a.hth")}).rc, 0);
    struct Case {
        std::vector<std::string> args;
        int rc;
        std::string logged;  // the end of the line; empty: none
    };
    const std::string a = path("a.hth");
    const std::string b = path("b.hth");
    const Case cases[] = {
        {{"tree", a}, 0, ""},
        {{"check", a}, 0, ""},
        {{"edit", a, "Master:menu=2"}, 0, ""},
        {{"report", a}, 0, ""},
        {{"edit", a, "-o", b, "Master:menu=2"}, 0, "Master:menu=2: exit 0"},
        {{"device", "--simulate"}, 0, "device --simulate: exit 0"},
        {{"doctor", "--simulate"}, 0, "doctor --simulate: exit 0"},
        {{"write", path("missing.hth"), "--yes", "--simulate"},
         1,
         "--simulate: exit 1 (cannot open " + path("missing.hth") + ": No such file or directory)"},
        {{"new", b, "extra"}, 2, ""},  // a usage error reaches nothing
    };
    // All cases share one log and run in order, so each is judged by how much the log grows: by
    // nothing, or by exactly one line.
    for (const Case& c : cases) {
        const std::size_t before = logLines().size();
        const CliRun r = run(c.args);
        EXPECT_EQ(r.rc, c.rc) << joined(c.args) << r.err;
        const std::vector<std::string> after = logLines();
        if (c.logged.empty()) {
            EXPECT_EQ(after.size(), before) << joined(c.args);
        } else {
            // Fatal on purpose: back() below needs a line to be there.
            ASSERT_EQ(after.size(), before + 1) << joined(c.args);
            // Arguments are joined by plain blanks, which matches the log only as long as none of
            // them holds a blank; such an argument is logged in quotes.
            std::string line = "zr80ctl";
            for (const std::string& arg : c.args)
                line += " " + arg;
            EXPECT_NE(after.back().find(" " + line + ": exit "), std::string::npos) << after.back();
            EXPECT_TRUE(after.back().ends_with(c.logged)) << after.back();
        }
    }
    // The first line: date, time, the command line and its exit code.
    EXPECT_EQ(logLines().front().substr(19), " zr80ctl new " + a + ": exit 0");
}

TEST_F(CliStateFiles, ALogFileThatCannotBeWrittenFailsNothingAndIsSaidOnce) {
    std::ofstream(path("plain"), std::ios::binary) << "x";
    // XDG_STATE_HOME now names a regular file, under which no folder can be made. This object is
    // destroyed before the fixture's home, so the two restore in reverse order: first the
    // fixture's folder, then the value from before the test.
    StateHome blocked(path("plain"));
    const CliRun r = run({"new", path("a.hth")});
    EXPECT_EQ(r.rc, 0);
    EXPECT_TRUE(std::filesystem::exists(path("a.hth")));
    // One line in all: the complaint about the log is neither repeated nor joined by another
    // error.
    EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find("Protokolldatei kann nicht geschrieben werden"), std::string::npos)
        << r.err;
}

TEST_F(CliStateFiles, SupportBundleHoldsTheConfigurationOnlyWhenAsked) {
    // With the test's folder as home, each path used below lies in the personal folder, which the
    // plain bundle has to hide.
    EnvironmentVariable homeFolder("HOME", dir.string());
    ASSERT_EQ(run({"new", path("anlage.hth")}).rc, 0);
    // The blank makes the log quote this argument, and the umlaut tests the masking on a name
    // beyond ASCII.
    ASSERT_EQ(run({"new", path("Müller GmbH.hth")}).rc, 0);
    // An argument with a blank stands in quotes: one argument.
    EXPECT_TRUE(
        logLines().back().ends_with(" zr80ctl new \"" + path("Müller GmbH.hth") + "\": exit 0"))
        << logLines().back();
    const CliRun plain = run({"support-bundle", path("plain.tar.gz"), "--simulate"});
    ASSERT_EQ(plain.rc, 0) << plain.err;
    EXPECT_EQ(plain.out, "Support-Paket " + path("plain.tar.gz") + " geschrieben\n");
    const auto files = readBundle(path("plain.tar.gz"));
    EXPECT_EQ(files.size(), 4u);
    EXPECT_NE(files.at("connection.txt").find("Das Gerät antwortet: ZR80 ver: 00.30"),
              std::string::npos)
        << files.at("connection.txt");
    // The runs are there, the home folder and the files' names are not.
    const std::string& log = files.at("zr80-config.log");
    // The folder goes along with the name: <Datei> follows the command directly, and in the quoted
    // case the opening quote.
    EXPECT_NE(log.find(" zr80ctl new <Datei>.hth: exit 0\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" zr80ctl new \"<Datei>.hth\": exit 0\n"), std::string::npos) << log;
    for (const auto& [name, content] : files)
        for (const std::string& personal :
             {dir.string(), std::string("anlage"), std::string("Müller")})
            EXPECT_EQ(content.find(personal), std::string::npos) << name << ": " << personal;
    EXPECT_NE(files.at("info.txt").find("Ausgelassen: der persönliche Ordner (steht als ~)"),
              std::string::npos);

    // Asked for, but no file named: the line says so.
    const CliRun traces =
        run({"support-bundle", path("traces.tar.gz"), "--with-config", "--simulate"});
    ASSERT_EQ(traces.rc, 0) << traces.err;
    EXPECT_EQ(traces.out, "Support-Paket " + path("traces.tar.gz") +
                              " geschrieben (mit den Übertragungen, ohne Konfigurationsdatei)\n");
    // Without --config there is no file to pack, so --with-config alone must not create an entry
    // here.
    for (const auto& [name, content] : readBundle(path("traces.tar.gz")))
        EXPECT_FALSE(name.starts_with("config/")) << name;

    const CliRun full = run({"support-bundle", path("full.tar.gz"), "--with-config", "--config",
                             path("anlage.hth"), "--simulate"});
    ASSERT_EQ(full.rc, 0) << full.err;
    EXPECT_EQ(full.out, "Support-Paket " + path("full.tar.gz") +
                            " geschrieben (mit der Konfigurationsdatei \"anlage.hth\" und den "
                            "Übertragungen)\n");
    const auto all = readBundle(path("full.tar.gz"));
    // Chosen: the log as it is.
    EXPECT_NE(all.at("zr80-config.log").find("zr80ctl new " + path("anlage.hth") + ": exit 0"),
              std::string::npos);
    std::string written, error;
    ASSERT_TRUE(readWholeFile(path("anlage.hth"), written, error));
    // Fatal, as at() on the next line throws when the entry is missing. The entry carries the bare
    // file name, without its folder.
    ASSERT_EQ(all.count("config/anlage.hth"), 1u);
    EXPECT_EQ(all.at("config/anlage.hth"), written);
    // The device sessions of the bundles' runs were kept (in one file here:
    // one process, one second).
    std::string reports;
    // Joined, so that the checks below hold however many files the sessions are spread over.
    for (const auto& [name, content] : all)
        if (name.starts_with("traces/")) reports += content;
    EXPECT_NE(reports.find("> "), std::string::npos) << reports;
    EXPECT_NE(reports.find("< "), std::string::npos) << reports;
}

TEST_F(CliStateFiles, SupportBundleReplacesAFileOnlyWithForce) {
    std::ofstream(path("out.tar.gz"), std::ios::binary) << "keep me";
    const CliRun refused = run({"support-bundle", path("out.tar.gz")});
    EXPECT_EQ(refused.rc, 1);
    EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
    std::string text, error;
    // A refusal that had already opened the file for writing would have emptied it; the old
    // content shows that it did not.
    ASSERT_TRUE(readWholeFile(path("out.tar.gz"), text, error));
    EXPECT_EQ(text, "keep me");
    const CliRun forced = run({"support-bundle", path("out.tar.gz"), "--force", "--simulate"});
    EXPECT_EQ(forced.rc, 0) << forced.err;
    EXPECT_EQ(readBundle(path("out.tar.gz")).size(), 4u);
}

TEST_F(CliStateFiles, SupportBundleUsageAndAMissingConfiguration) {
    struct Case {
        std::vector<std::string> args;
        int rc;
    };
    // A usage error gives 2: no output named, or --config without --with-config. A well-formed
    // command whose configuration does not exist gives 1.
    const Case cases[] = {
        {{"support-bundle"}, 2},
        {{"support-bundle", path("o.tar.gz"), "--config", path("a.hth")}, 2},
        {{"support-bundle", path("o.tar.gz"), "--with-config", "--config", path("none.hth"),
          "--simulate"},
         1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.args).rc, c.rc) << joined(c.args);
        // The cases share one output name and none may create it, so a file left by one would fail
        // the later ones too.
        EXPECT_FALSE(std::filesystem::exists(path("o.tar.gz"))) << joined(c.args);
    }
}

}  // namespace
}  // namespace zr80::cli::testing
