// zr80-config's answers on its command line before any window. The program
// shows them on stdout and stderr, or in a message box on Windows, which a
// test cannot close: so they are checked here, where they are made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/help.h"
#include "base/version.h"

namespace zr80::app {
namespace {

TEST(AppCommandLine, HelpVersionAndMistakesAreAnsweredWithTheirStatus) {
    const std::string help = helpText();
    const std::string version = std::string("zr80-config ") + toolVersion() + "\n";
    struct Case {
        std::vector<std::string> args;
        std::string text;
        int status;
        bool error;
    };
    for (const Case& c : std::vector<Case>{
             {{"--help"}, help, 0, false},
             // Anywhere among the others, before any of them is judged.
             {{"-platform", "offscreen", "--simulate=x", "--help"}, help, 0, false},
             {{"--version"}, version, 0, false},
             {{"--trace"},
              "zr80-config: --trace needs a value (see zr80-config --help)\n",
              2,
              true},
             {{"--simulate=300"},
              "zr80-config: --simulate=KIND takes a device kind from 0 to 255, not '300' (see "
              "zr80-config --help)\n",
              2,
              true},
             {{"--sim-state", "/tmp/x"},
              "zr80-config: --sim-state and --sim-fault go with --simulate (see zr80-config "
              "--help)\n",
              2,
              true},
         }) {
        std::vector<std::string> args = c.args;
        setup::DeviceOptions options;
        bool service = false;
        const auto answer = answerCommandLine(args, options, service);
        ASSERT_TRUE(answer) << c.args.back();
        EXPECT_EQ(answer->text, c.text);
        EXPECT_EQ(answer->exitStatus, c.status) << c.args.back();
        EXPECT_EQ(answer->error, c.error) << c.args.back();
    }
}

TEST(AppCommandLine, TheWindowStartsWithTheOptionsTakenAndQtsLeft) {
    std::vector<std::string> args{"-platform", "offscreen", "--service", "--simulate=11",
                                  "--trace",   "t.trace",   "-style",    "fusion"};
    setup::DeviceOptions options;
    bool service = false;
    EXPECT_FALSE(answerCommandLine(args, options, service));
    EXPECT_TRUE(service);
    EXPECT_TRUE(options.simulate);
    EXPECT_EQ(options.simKind, 11);
    EXPECT_EQ(options.traceFile, "t.trace");
    EXPECT_EQ(args, (std::vector<std::string>{"-platform", "offscreen", "-style", "fusion"}));

    std::vector<std::string> none;
    EXPECT_FALSE(answerCommandLine(none, options, service));
    EXPECT_FALSE(service);
}

}  // namespace
}  // namespace zr80::app
