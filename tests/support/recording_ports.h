#pragma once

// The ports the core calls (log, dialogs, clock, transfer window) as fakes
// that remember what they were told and answer as a test sets them. Their
// defaults are those of an operator who agrees to everything and picks no
// file, on 05.03.2024 at 14:05:09.

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "base/civil_date.h"
#include "base/ports.h"
#include "base/transfer_window.h"
#include "check/write_findings.h"
#include "compare/config_diff.h"

namespace zr80::testing_support {

// One entry of the log.
struct LogLine {
    std::string text;
    bool withTime = false;
    bool operator==(const LogLine&) const = default;
};

inline void PrintTo(const LogLine& l, std::ostream* out) {
    *out << (l.withTime ? "(with time) \"" : "\"") << l.text << "\"";
}

// Remembers every entry of the log.
class RecordingLog : public InfoLog {
  public:
    void info(const std::string& message, bool withTime) override {
        lines.push_back({message, withTime});
    }

    // An entry holding `part`, with or without its time line.
    bool has(const std::string& part, bool withTime) const {
        return std::any_of(lines.begin(), lines.end(), [&](const LogLine& l) {
            return l.withTime == withTime && l.text.find(part) != std::string::npos;
        });
    }
    bool has(const std::string& part) const { return has(part, true) || has(part, false); }
    // The last entry; an empty one when there is none.
    LogLine last() const { return lines.empty() ? LogLine{} : lines.back(); }
    // The texts alone, in order.
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const LogLine& l : lines)
            out.push_back(l.text);
        return out;
    }
    // Every text, a line each: for failure messages.
    std::string all() const {
        std::string out;
        for (const LogLine& l : lines)
            out += l.text + "\n";
        return out;
    }

    std::vector<LogLine> lines;
};

// Answers every question as set and remembers what was asked.
class RecordingDialogs : public Dialogs {
  public:
    bool confirmYesCancel(const std::string& question, const std::string& title) override {
        asked.emplace_back(question, title);
        events.push_back("confirm: " + question);
        return answer;
    }
    bool confirmYesNo(const std::string& question, const std::string& title) override {
        asked.emplace_back(question, title);
        events.push_back("confirm: " + question);
        return answerYesNo.value_or(answer);
    }
    bool confirmCaution(Caution what, const std::string& question,
                        const std::string& title) override {
        cautions.push_back(question);
        return answerCaution ? *answerCaution : Dialogs::confirmCaution(what, question, title);
    }
    std::optional<std::string> openConfigFile(const std::string& preset) override {
        presets.push_back(preset);
        events.push_back("open");
        return openName;
    }
    std::optional<std::string> saveConfigFile(const std::string& preset) override {
        presets.push_back(preset);
        events.push_back("save");
        return saveName;
    }
    std::optional<std::string> openFirmwareFile(const std::string&) override {
        return firmwareName;
    }
    SaveAnswer askSaveChanges(const std::string& file) override {
        askedToSave.push_back(askSaveChangesText(file));
        events.push_back(askSaveChangesText(file));
        return saveAnswer;
    }
    bool confirmDeviceChanges(const std::string& question, const ConfigDiff* diff,
                              const WriteFindings* findings) override {
        comparisons.emplace_back(question, diff ? diffText(*diff) : std::string("-"));
        shownWithComparison.push_back(findings ? findings->toShow : std::vector<Finding>{});
        events.push_back("compare");
        return agreeToChanges;
    }
    bool confirmRoleChange(const std::string& holds, const std::string& target) override {
        events.push_back("role: " + roleChangeQuestion(holds, target));
        return agreeToRoleChange;
    }
    ReadPlacement placeReadConfiguration(const ReadRoleQuestion& q) override {
        readRoleQuestions.push_back(q.text);
        events.push_back("read role: " + q.text);
        if (!agreeToReadRole) return ReadPlacement::nothing;
        return q.ownRole.empty() ? ReadPlacement::chosenRole : ReadPlacement::ownRole;
    }
    bool confirmWriteDespiteFindings(const std::string& device,
                                     const WriteFindings& findings) override {
        findingsAsked.emplace_back(device, findings);
        events.push_back("findings: " + device);
        return agreeDespiteFindings;
    }
    void showWriteRefused(const std::string& device, const WriteFindings& findings) override {
        refusedFor.emplace_back(device, findings);
        events.push_back("refused: " + device);
    }

    // --- the answers ---
    bool answer = true;                 // Yes/Cancel, and Yes/No unless answerYesNo is set
    std::optional<bool> answerYesNo;    // Yes/No apart from Yes/Cancel
    std::optional<bool> answerCaution;  // none: asked as a plain Yes/No
    std::optional<std::string> openName;
    std::optional<std::string> saveName;
    std::optional<std::string> firmwareName;
    SaveAnswer saveAnswer = SaveAnswer::no;
    bool agreeToChanges = true;
    bool agreeDespiteFindings = true;
    bool agreeToRoleChange = true;
    bool agreeToReadRole = true;  // Ja to the question after a read of another device

    // --- what was asked ---
    // Yes/Cancel and Yes/No (a caution asked as one too): question, title.
    std::vector<std::pair<std::string, std::string>> asked;
    std::vector<std::string> cautions;
    std::vector<std::string> presets;  // of the configuration file dialogs
    std::vector<std::string> askedToSave;
    // Before a write: the question and the comparison shown ("-" for none),
    // and the check's findings shown beside it (none when it had none).
    std::vector<std::pair<std::string, std::string>> comparisons;
    std::vector<std::vector<Finding>> shownWithComparison;
    // Before a write: the device and the check's findings it was asked about.
    std::vector<std::pair<std::string, WriteFindings>> findingsAsked;
    // Writes refused for values the device cannot hold: the device, the findings.
    std::vector<std::pair<std::string, WriteFindings>> refusedFor;
    // After a read: the questions about what the device held.
    std::vector<std::string> readRoleQuestions;
    // The questions and file dialogs in order: "confirm: QUESTION", "open",
    // "save", "compare", "findings: DEVICE", "refused: DEVICE", "role: QUESTION",
    // "read role: QUESTION" or the question about unsaved changes.
    std::vector<std::string> events;
};

// A clock that stands still.
class FixedClock : public Clock {
  public:
    CivilDate today() override { return day; }
    std::string dateText() override { return date; }
    std::string timeText() override { return time; }
    CivilTime timeOfDay() override { return clock; }

    // Sets all four, the texts in the German form.
    void set(CivilDate d, CivilTime t) {
        day = d;
        date = twoDigits(d.day) + "." + twoDigits(d.month) + "." + std::to_string(d.year);
        clock = t;
        time = twoDigits(t.hour) + ":" + twoDigits(t.minute) + ":" + twoDigits(t.second);
    }

    CivilDate day{5, 3, 2024};
    std::string date = "05.03.2024";
    CivilTime clock{14, 5, 9};
    // The system's text of the time, which may be of another form than the
    // clock (a 12-hour region setting: "2:05:09 PM").
    std::string time = "14:05:09";

  private:
    static std::string twoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }
};

// All three ports in one, for a session: Session{ports, ports, ports}.
struct RecordingPorts : RecordingLog, RecordingDialogs, FixedClock {};

// Remembers what a transfer sequence shows; `onKeepAlive` runs where the
// window would take its events.
class RecordingTransferWindow : public TransferWindow {
  public:
    void show() override { open = true; }
    void close() override {
        open = false;
        text.clear();
    }
    void addLine(const std::string& line) override {
        text.push_back(line);
        allText.push_back(line);
    }
    void startProgress(int maximum) override {
        progressStarts.push_back(maximum);
        position = 0;
    }
    void setProgress(int p) override { position = p; }
    void hideProgress() override {}
    void showFigures(const TransferFigures& f) override { figures.push_back(f); }
    void setReadWriteEnabled(bool enabled) override { readWrite = enabled; }
    void setUpdateEnabled(bool enabled) override { update = enabled; }
    void addFirmwareLine(const std::string& line) override { firmwareLines.push_back(line); }
    void keepAlive() override {
        ++keepAlives;
        if (onKeepAlive) onKeepAlive();
    }

    bool open = false;
    std::vector<std::string> text;  // of the text box, until closed
    std::vector<std::string> allText;
    std::vector<int> progressStarts;
    int position = 0;
    std::vector<TransferFigures> figures;  // every one shown, never cleared
    int keepAlives = 0;
    bool readWrite = true;
    bool update = true;
    std::vector<std::string> firmwareLines;
    std::function<void()> onKeepAlive;
};

}  // namespace zr80::testing_support
