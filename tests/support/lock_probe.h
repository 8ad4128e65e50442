#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "support/logind_mock.h"
#include "support/recording_ports.h"

namespace zr80::testing_support {

// A transfer window that asks logind for the locks held at every answer of
// a running sequence, where the window would take its events.
class LockProbe : public RecordingTransferWindow {
  public:
    explicit LockProbe(const LogindMock& logind) {
        onKeepAlive = [this, &logind] { seen.push_back(logind.inhibitors()); };
    }

    // `lock` was held at some answer, and nothing else at any.
    ::testing::AssertionResult heldOnly(const Inhibitor& lock) const {
        bool held = false;
        for (const std::vector<Inhibitor>& now : seen) {
            if (now.empty()) continue;
            if (now != std::vector<Inhibitor>{lock})
                return ::testing::AssertionFailure() << now.size() << " lock(s) held, the first "
                                                     << ::testing::PrintToString(now.front());
            held = true;
        }
        if (!held)
            return ::testing::AssertionFailure()
                   << "no lock held at any of " << seen.size() << " answers";
        return ::testing::AssertionSuccess();
    }

    std::vector<std::vector<Inhibitor>> seen;
};

}  // namespace zr80::testing_support
