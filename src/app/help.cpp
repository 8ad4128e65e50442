// zr80-config's help and its answers on the command line: no window toolkit
// here, so that the manual page can be made from it at build time and the
// answers are tested without a display.
#include "app/help.h"

#include <algorithm>
#include <vector>

#include "base/manual_page.h"
#include "base/version.h"
#include "setup/device_options.h"

namespace zr80::app {
namespace {

// Used for the manual page alone; helpText leaves it out, so a change here does not show under
// --help.
constexpr char kSummary[] = "configures the Master and Slaves of a ZR80 radio I/O system";

// The list is built on the first call and lives until the program ends, so handing out a reference
// is sound. helpText prints one form per line, and manualPage copies the list as its synopsis.
const std::vector<std::string>& usageForms() {
    static const std::vector<std::string> forms{
        "zr80-config [--service] [DEVICE OPTIONS] [QT OPTIONS]", "zr80-config --help",
        "zr80-config --version"};
    return forms;
}

// ZR80_LOG_FILE_TEXT has to be a string literal, since the compiler joins it with its neighbours.
constexpr char kDescription[] =
    "Configures the Master and Slaves of a ZR80 radio system. The configuration of\n"
    "the last run comes back from start.ini in the working directory. The log\n"
    "also goes to " ZR80_LOG_FILE_TEXT
    ";\n"
    "File -> \"Support-Paket speichern...\" saves\n"
    "what to send when asking for help. The options of Qt (-platform, -style, ...)\n"
    "are passed on to it.\n";

// Kept in step by hand with the options answerCommandLine looks for; the device options bring
// their own text from setup.
constexpr char kOptions[] =
    "  --service              show the service entries: the HEX converter in the\n"
    "                         menu, the tree's column \"test\" and the\n"
    "                         diagnostics of the calibration windows\n"
    "  --help                 print this help and exit (on Windows, which gives a window\n"
    "                         program no console, it shows in a message box)\n"
    "  --version              print the version and exit (on Windows in a message box)\n";

// Status 2 is the one answerCommandLine gives for a mistake in the device options.
constexpr char kExitStatus[] =
    "0 the window was closed; 1 it could not start (a message box says why); 2 a\n"
    "mistake in the device options (one line on stderr says which; on Windows a message\n"
    "box).\n";

// The file list is cut here because filesText puts the shared backup and log entries between this
// part and the platform's own tail.
constexpr char kFilesBeforeBackups[] =
    "  start.ini\n"
    "      in the working directory: the configuration as it stood when the window\n"
    "      closed (saved or not), the last folders and the window's place; read at start,\n"
    "      written when the window closes.\n"
    "  FILE.hth\n"
    "      a whole system's configuration, loaded and saved with the File menu: through a\n"
    "      temporary file beside it that is renamed over it, keeping mode, owner and\n"
    "      group. A file without any write permission bit is never replaced.\n"
    "  NAME.inbetriebnahme.json\n"
    "      beside NAME.hth: which devices are written (time, firmware, a fingerprint of\n"
    "      what was written); written by every verified write, shown in the tree, the tab\n"
    "      \"Inbetriebnahme\" and the report.\n";
#ifdef _WIN32
// Windows opens a HID device for every user: there is no rule file.
constexpr char kFilesAfterLog[] = "";
constexpr char kSeeAlso[] = "zr80ctl(1)\n";
#else
constexpr char kFilesAfterLog[] =
    "  /usr/lib/udev/rules.d/70-zr80.rules\n"
    "      the udev rule the package installs, which lets the user at the seat open the\n"
    "      ZR80 (an install without the package puts it into lib/udev/rules.d below its\n"
    "      prefix, one by hand into /etc/udev/rules.d).\n";
constexpr char kSeeAlso[] = "zr80ctl(1), udev(7)\n";
#endif

// The files the program reads and writes.
std::string filesText() {
    // Beginning with a std::string makes every + that follows append text.
    return std::string(kFilesBeforeBackups) + kBackupAndLogFiles + kFilesAfterLog;
}

constexpr char kExamples[] =
    "Start with the configuration of the last run:\n"
    "  zr80-config\n"
    "\n"
    "Try the tool without hardware, on an emulated buzzer that keeps its flash:\n"
    "  zr80-config --simulate=11 --sim-state ~/zr80-sim\n"
    "\n"
    "Record every USB report of a session for a support request:\n"
    "  zr80-config --trace ~/zr80.trace\n";

}  // namespace

// Each block ends with its own line break, so the extra "\n" between two blocks shows as an empty
// line.
std::string helpText() {
    std::string text = "usage: ";
    // Later forms are indented by seven blanks, the width of "usage: ", so all forms line up.
    for (std::size_t k = 0; k < usageForms().size(); ++k)
        text += (k ? "       " : "") + usageForms()[k] + "\n";
    return text + "\n" + kDescription + "\n" + kOptions + "\n" + setup::deviceOptionsHelp() +
           "\nexit status:\n" + kExitStatus + "\nfiles:\n" + filesText() + "\nexamples:\n" +
           kExamples;
}

// An empty result means that the start goes on, with args rid of what was taken here. Help and
// version are looked for first, so they answer even beside a faulty device option, and then args,
// options and serviceMode stay untouched.
std::optional<CommandLineAnswer> answerCommandLine(std::vector<std::string>& args,
                                                   setup::DeviceOptions& options,
                                                   bool& serviceMode) {
    // Matches a whole argument at any position: "--trace --help" asks for help, "--help=x" does
    // not.
    const auto given = [&args](const char* option) {
        return std::find(args.begin(), args.end(), option) != args.end();
    };
    if (given("--help")) return CommandLineAnswer{helpText(), 0, false};
    if (given("--version"))
        return CommandLineAnswer{std::string("zr80-config ") + toolVersion() + "\n", 0, false};
    // Taken out before the device options are parsed. serviceMode is set either way, so a value
    // from the caller does not survive; the erase needs the check, as end() must not be erased.
    const auto service = std::find(args.begin(), args.end(), "--service");
    serviceMode = service != args.end();
    if (serviceMode) args.erase(service);
    if (const auto bad = setup::takeDeviceOptions(args, options))
        return CommandLineAnswer{"zr80-config: " + *bad + " (see zr80-config --help)\n", 2, true};
    return std::nullopt;
}

// Built from the same texts as helpText, so that the manual page and --help agree.
ManualPage manualPage() {
    // Its first line is dropped below, as the section has its own title: "Title:\n  --x\n" becomes
    // "  --x\n". Without a line break, npos + 1 wraps to 0 and the whole text stays.
    const std::string device = setup::deviceOptionsHelp();
    ManualPage page;
    page.program = "zr80-config";
    page.summary = kSummary;
    page.synopsis = usageForms();
    page.sections = {
        {"DESCRIPTION", kDescription},
        {"OPTIONS", kOptions},
        {"DEVICE OPTIONS", device.substr(device.find('\n') + 1)},
        {"EXIT STATUS", kExitStatus},
        {"FILES", filesText()},
        {"EXAMPLES", kExamples},
        {"SEE ALSO", kSeeAlso},
    };
    return page;
}

}  // namespace zr80::app
