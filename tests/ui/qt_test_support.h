#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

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

}  // namespace zr80::ui::testing
