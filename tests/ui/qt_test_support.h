#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <string>
#include <utility>
#include <vector>

#include "base/ports.h"
#include "compare/config_diff.h"

namespace zr80::ui::testing {

// Owns the process's application object for one test; every test gets a
// fresh one. Derived fixtures declare their widgets after it.
template <class App = QApplication>
class AppFixture : public ::testing::Test {
  protected:
    int argc_ = 1;
    char name_[16] = "zr80ui_tests";
    char* argv_[2] = {name_, nullptr};
    App app_{argc_, argv_};
};

// Runs a test in a fresh, empty working directory, where the window keeps
// its start settings, and goes back afterwards.
class TemporaryWorkingDirectory {
  public:
    TemporaryWorkingDirectory() : previous_(QDir::currentPath()) { QDir::setCurrent(dir_.path()); }
    ~TemporaryWorkingDirectory() { QDir::setCurrent(previous_); }
    TemporaryWorkingDirectory(const TemporaryWorkingDirectory&) = delete;
    TemporaryWorkingDirectory& operator=(const TemporaryWorkingDirectory&) = delete;
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }

  private:
    QString previous_;
    QTemporaryDir dir_;
};

// Remembers every log entry.
class RecordingLog : public zr80::InfoLog {
  public:
    void info(const std::string& message, bool withTime) override {
        entries.emplace_back(message, withTime);
    }
    std::vector<std::pair<std::string, bool>> entries;
};

// Answers every confirmation with `answer`, every file dialog with the
// name set for it, and remembers what was asked.
class ScriptedDialogs : public zr80::Dialogs {
  public:
    bool confirmYesCancel(const std::string& question, const std::string& title) override {
        asked.emplace_back(question, title);
        return answer;
    }
    bool confirmYesNo(const std::string& question, const std::string& title) override {
        asked.emplace_back(question, title);
        return answer;
    }
    std::optional<std::string> openConfigFile(const std::string&) override { return openName; }
    std::optional<std::string> saveConfigFile(const std::string&) override { return saveName; }
    std::optional<std::string> openFirmwareFile(const std::string&) override {
        return firmwareName;
    }
    bool confirmDeviceChanges(const std::string& question, const zr80::ConfigDiff* diff) override {
        comparisons.emplace_back(question, diff ? diffText(*diff) : std::string("-"));
        return agreeToChanges;
    }
    zr80::SaveAnswer askSaveChanges(const std::string& file) override {
        askedToSave.push_back(zr80::askSaveChangesText(file));
        return saveAnswer;
    }

    bool answer = true;
    std::optional<std::string> openName;
    std::optional<std::string> saveName;
    std::optional<std::string> firmwareName;
    std::vector<std::pair<std::string, std::string>> asked;
    // Unsaved changes: the questions asked and the answer to each.
    zr80::SaveAnswer saveAnswer = zr80::SaveAnswer::no;
    std::vector<std::string> askedToSave;
    // Before a write: the question and the comparison shown ("-" for none).
    bool agreeToChanges = true;
    std::vector<std::pair<std::string, std::string>> comparisons;
};

}  // namespace zr80::ui::testing
