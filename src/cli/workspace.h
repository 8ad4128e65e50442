#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

#ifdef _WIN32
#include "setup/power_request_inhibitor.h"
#else
#include "cli/sd_bus_inhibitor.h"
#endif
#include "session/session.h"
#include "session/system_clock.h"

namespace zr80::cli {

// A mistake in the command line or in what it asks for: exit 2 with one line.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The command-line tool has nobody to ask: questions are answered yes and
// file dialogs are cancelled. Log lines are dropped until printLogTo names a
// stream; from then on they go there as the log pane shows them: the time
// line, the message, a line of one blank.
class CliPorts : public InfoLog, public Dialogs {
  public:
    explicit CliPorts(Clock& clock) : clock_(clock) {}

    // Where log lines go from now on; nullptr drops them again.
    void printLogTo(std::ostream* out) { out_ = out; }
    // Runs before each printed log line (a progress line makes room for it).
    void beforeEachLine(std::function<void()> before) { before_ = std::move(before); }
    // Questions go to the terminal: asked on `prompt`, answered on standard
    // input; without a terminal the answer is No. Unset: every answer is Yes.
    void askOnTerminal(std::ostream* prompt) { prompt_ = prompt; }
    // The answers to questions of a Caution that only an option gives: a
    // damaged read (--accept-damaged), an older firmware (--allow-downgrade).
    // The firmware update itself is asked like any question.
    void acceptDamagedRead(bool yes) { acceptDamaged_ = yes; }
    void allowDowngrade(bool yes) { allowDowngrade_ = yes; }
    bool confirmCaution(Caution what, const std::string& question,
                        const std::string& title) override;

    void info(const std::string& message, bool withTime) override;
    bool confirmYesCancel(const std::string& question, const std::string& title) override {
        return ask(question, title);
    }
    bool confirmYesNo(const std::string& question, const std::string& title) override {
        return ask(question, title);
    }
    // Before a write the comparison, and the check's findings beside it, go
    // to `out` (nullptr: they are not shown); the write's own question is
    // the agreement.
    void showComparisonOn(std::ostream* out) { comparison_ = out; }
    bool confirmDeviceChanges(const std::string& question, const ConfigDiff* diff,
                              const WriteFindings* findings) override;
    // Fehler of the check in the device to be written go to `err`; the
    // write goes on only with `ignore` (--ignore-check), which --yes is not.
    void checkFindingsOn(std::ostream* err, bool ignore) {
        findingsErr_ = err;
        ignoreCheck_ = ignore;
    }
    bool confirmWriteDespiteFindings(const std::string& device,
                                     const WriteFindings& findings) override;
    // Values the device cannot hold: said on the same stream; no option
    // writes them, --ignore-check neither.
    void showWriteRefused(const std::string& device, const WriteFindings& findings) override;
    // A device that holds another role is written only with `change`
    // (--change-role), which --yes is not; the refusal goes to `err`.
    void roleChangeOn(std::ostream* err, bool change) {
        roleErr_ = err;
        changeRole_ = change;
    }
    bool confirmRoleChange(const std::string& holds, const std::string& target) override;
    // After a read, a device that holds another device than the one chosen:
    // with `ownRole` (--device auto) a device of this system goes into the
    // device it holds; with `chosenRole` (--device N --change-role, or a
    // read without a system to tell it by) into the one chosen anyway;
    // otherwise nothing is taken, and the reason goes to `err`.
    void readPlacementOn(std::ostream* err, bool ownRole, bool chosenRole) {
        readErr_ = err;
        readOwnRole_ = ownRole;
        readChosenRole_ = chosenRole;
    }
    ReadPlacement placeReadConfiguration(const ReadRoleQuestion& q) override;
    std::optional<std::string> openConfigFile(const std::string&) override { return std::nullopt; }
    std::optional<std::string> saveConfigFile(const std::string&) override { return std::nullopt; }

  private:
    bool ask(const std::string& question, const std::string& title);

    Clock& clock_;
    std::ostream* out_ = nullptr;
    std::function<void()> before_;
    std::ostream* prompt_ = nullptr;
    std::ostream* comparison_ = nullptr;
    std::ostream* findingsErr_ = nullptr;
    bool ignoreCheck_ = false;
    std::ostream* roleErr_ = nullptr;
    bool changeRole_ = false;
    std::ostream* readErr_ = nullptr;
    bool readOwnRole_ = false;
    bool readChosenRole_ = false;
    bool acceptDamaged_ = false;
    bool allowDowngrade_ = false;
};

// The configuration as the window has it after start-up without start
// settings, or after loading FILE as "load file" does. Nothing of start-up
// or loading is printed.
struct Workspace {
    SystemClock clock;
    CliPorts ports{clock};
    // While a device is written the desktop session does not suspend.
#ifdef _WIN32
    setup::PowerRequestInhibitor suspendInhibitor{"zr80ctl"};
#else
    SdBusSuspendInhibitor suspendInhibitor{"zr80ctl"};
#endif
    Session session;

    // How a file is taken: `whole` as "load file" does, or `inspect`, which
    // shows the cells of a file whose tree cannot be built, as they stand.
    enum class Load { whole, inspect };

    // With a bus the session reaches the devices on it.
    explicit Workspace(HidBus* bus = nullptr);
    // Warnings about the file (a short file; with `inspect`, damaged
    // settings) go to `warnings` when it is set.
    Workspace(const std::string& file, HidBus* bus, std::ostream* warnings = nullptr,
              Load load = Load::whole);
    explicit Workspace(const std::string& file) : Workspace(file, nullptr) {}

    // Writes the configuration to FILE as "save file" does; throws the
    // reason when the file cannot be written. What could not be kept of the
    // old file (its owner) goes to `warnings` when it is set.
    void saveAs(const std::string& file, std::ostream* warnings = nullptr);
};

}  // namespace zr80::cli
