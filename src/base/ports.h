#pragma once

#include <optional>
#include <string>

#include "base/civil_date.h"

namespace zr80 {

// The log pane: an optional time line, the message, a line of one blank.
class InfoLog {
  public:
    virtual ~InfoLog() = default;
    virtual void info(const std::string& message, bool withTime) = 0;
};

struct ConfigDiff;
struct WriteFindings;

// The answers to "save the changes first?".
enum class SaveAnswer { yes, no, cancel };

// The question before unsaved changes to `file` are left behind; without a
// file name, the configuration's.
inline std::string askSaveChangesText(const std::string& file) {
    if (file.find_first_not_of(" \t") == std::string::npos)
        return "Änderungen an der Konfiguration speichern?";
    return "Änderungen an " + file + " speichern?";
}

// The question before a device is written in another role than it holds.
inline std::string roleChangeQuestion(const std::string& holds, const std::string& target) {
    return "Das Gerät enthält bisher " + holds + ". Soll es als \"" + target +
           "\" beschrieben werden?";
}

// Where a configuration read from a device goes when the device holds
// another device than the one chosen for USB.
enum class ReadPlacement {
    nothing,     // taken nowhere: the tool keeps its configuration
    ownRole,     // into the device of this system that it holds
    chosenRole,  // into the device chosen, whatever it held
};

// The question after such a read.
struct ReadRoleQuestion {
    std::string text;    // as put to the operator
    std::string holds;   // what the device holds: "Slave 3" dieser Anlage
    std::string chosen;  // the device chosen: "Master"
    // The device of this system that the device holds ("Slave 3"), which a
    // Yes takes it into; empty when a Yes takes it as `chosen` anyway (a
    // device of another system, one the system does not have, or one whose
    // device cannot be told).
    std::string ownRole;
    int ownDevice = -1;  // its number; -1 when ownRole is empty
};

// Questions whose Yes can cost something: asked with No as the default, and
// on the command line answered only by their own options.
enum class Caution {
    firmwareUpdate,     // erase and rewrite a device's firmware
    firmwareDowngrade,  // ... with an older version than the device runs
    damagedRead,        // take a configuration read that looks damaged
};

// Questions to the operator.
class Dialogs {
  public:
    virtual ~Dialogs() = default;
    // A Yes/Cancel confirmation; true for Yes.
    virtual bool confirmYesCancel(const std::string& question, const std::string& title) = 0;
    // A Yes/No confirmation; true for Yes.
    virtual bool confirmYesNo(const std::string& question, const std::string& title) = 0;
    // The configuration file to open or to save to, the dialog preset with
    // `preset` (a file name, or a folder to start in); nothing when cancelled.
    virtual std::optional<std::string> openConfigFile(const std::string& preset) = 0;
    virtual std::optional<std::string> saveConfigFile(const std::string& preset) = 0;
    // Unsaved changes to `file`: save them first (yes), drop them (no) or
    // stay (cancel). Whoever cannot ask goes on as before.
    virtual SaveAnswer askSaveChanges(const std::string& /*file*/) { return SaveAnswer::no; }
    // Before a write: what changes on the device (nothing when what it holds
    // cannot be compared), with `question` above it and, when there are any,
    // the system check's findings worth a look (`findings`, its toShow); true
    // to write. Whoever cannot ask agrees, as to the write's own question.
    virtual bool confirmDeviceChanges(const std::string& /*question*/, const ConfigDiff* /*diff*/,
                                      const WriteFindings* /*findings*/) {
        return true;
    }
    // Before a write: the device plugged in holds `holds` (another device of
    // this system, or one of another system: '"Slave 3" der Anlage "…"
    // (System-ID 17)'); it is to become `target` ("Slave 5"). True writes it
    // in its new role; the default answer is No, and whoever cannot ask does
    // not write.
    virtual bool confirmRoleChange(const std::string& /*holds*/, const std::string& /*target*/) {
        return false;
    }
    // Before a write: the system check found Fehler that go into device
    // `device` (`findings.toAgree`, never empty here; `findings.toShow`
    // beside them). True writes anyway; the default answer is Abbrechen,
    // and whoever cannot ask does not write.
    virtual bool confirmWriteDespiteFindings(const std::string& /*device*/,
                                             const WriteFindings& /*findings*/) {
        return false;
    }
    // Before a write: the check found values that device `device` cannot
    // hold (`findings.blocking`, never empty here; the other findings beside
    // them). Nothing to answer: the write is refused, this only says why.
    virtual void showWriteRefused(const std::string& /*device*/,
                                  const WriteFindings& /*findings*/) {}
    // After a read: the device holds another device than the one chosen
    // (`q`). Yes takes it as `q.ownRole` says; the default answer is No, and
    // whoever cannot ask takes nothing.
    virtual ReadPlacement placeReadConfiguration(const ReadRoleQuestion& /*q*/) {
        return ReadPlacement::nothing;
    }
    // A question of `Caution`; true for Yes. Whoever has no such question of
    // its own asks it as a plain Yes/No.
    virtual bool confirmCaution(Caution /*what*/, const std::string& question,
                                const std::string& title) {
        return confirmYesNo(question, title);
    }
    // The firmware file to load; nothing when cancelled (or nobody to ask).
    virtual std::optional<std::string> openFirmwareFile(const std::string& /*preset*/) {
        return std::nullopt;
    }
};

// Today's date and the texts of now as the system writes them.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual CivilDate today() = 0;
    virtual std::string dateText() = 0;  // the system's short date format
    virtual std::string timeText() = 0;  // the system's long time format
    // Now on the 24-hour clock, for what must not depend on the system's
    // form of a time (file names).
    virtual CivilTime timeOfDay() = 0;
};

}  // namespace zr80
