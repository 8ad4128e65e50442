#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <string>

#include "model/layout.h"
#include "qt_test_support.h"
#include "session/session.h"
#include "session/system_clock.h"
#include "ui/log_pane.h"
#include "ui/main_window.h"

namespace zr80::ui::testing {

// A started main window in an empty working directory, and an edit to make.
class EditWindowTest : public AppFixture<> {
  protected:
    EditWindowTest() { window.startUp(); }

    QAction* action(const char* name) {
        auto* a = window.findChild<QAction*>(QString::fromUtf8(name));
        EXPECT_NE(a, nullptr) << name;
        return a;
    }
    void trigger(const char* name) {
        if (QAction* a = action(name)) a->trigger();
    }
    // Commits a value to "Meldeintervall" as the editor does.
    void editMeldeintervall(const std::string& ms) {
        session.cfg.focusNode(kNodeMeldeintervall);
        ASSERT_FALSE(session.editor.operate("MEsingle", ms));
    }
    std::int32_t meldeintervall() const { return session.cfg.cfgImage[kAddrMeldeintervall]; }

    TemporaryWorkingDirectory workDir;
    ScriptedDialogs dialogs;
    LogPane log;
    zr80::SystemClock clock;
    Session session{log, dialogs, clock};
    TFZR80 window{session, log};
};

}  // namespace zr80::ui::testing
