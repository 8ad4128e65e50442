#pragma once

// What the fuzz harnesses share: ports for a session that nobody watches, a
// session that starts afresh for every input, and a check that stops the run
// the way a sanitizer finding does.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/ports.h"
#include "session/session.h"
#include "support/quiet_ports.h"

namespace zr80::fuzz {

// A property of the code under test that the input broke: reported, then
// aborted, so that both libFuzzer and the corpus replay keep the input.
inline void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "fuzz property violated: %s\n", what);
    std::abort();
}

using testing_support::QuietPorts;

// What start-up leaves in a configuration: the image, the tree and what its
// nodes show.
struct StartState {
    std::vector<std::int32_t> image;
    std::vector<int> order;
    std::vector<std::pair<std::string, std::int32_t>> shown;

    static StartState of(const Configuration& cfg) {
        StartState s{cfg.cfgImage, cfg.treeOrder(), {}};
        for (int i : s.order) {
            const TNodeValue& nv = cfg.nodeValues[static_cast<std::size_t>(i)];
            s.shown.emplace_back(nv.text, nv.value);
        }
        return s;
    }
    // Compared in place: copying the image for every input would cost more
    // than the comparison.
    bool matches(const Configuration& cfg) const {
        if (cfg.cfgImage != image || cfg.treeOrder() != order) return false;
        for (std::size_t k = 0; k < order.size(); ++k) {
            const TNodeValue& nv = cfg.nodeValues[static_cast<std::size_t>(order[k])];
            if (nv.text != shown[k].first || nv.value != shown[k].second) return false;
        }
        return true;
    }
};

// A configuration holds tens of megabytes; under the sanitizers making a new
// one costs far more than a whole run. So each harness keeps one session per
// process and empties its configuration before every input: the tree, every
// cell and every node record, as a new configuration has them.
inline void emptyConfiguration(Configuration& cfg) {
    cfg.clearTree();
    std::fill(cfg.cfgImage.begin(), cfg.cfgImage.end(), 0);
    cfg.nodeValues.clear();
    cfg.pattern = {};
    cfg.anzahlGeraete = 0;
    cfg.ix_usb = 0;
    cfg.timeslot = {};
}

// The session of the process, started up afresh for every input. Every
// start-up is checked against the first one: an input must not see what an
// earlier one left, or its findings would not repeat on their own.
class FreshSession {
  public:
    // What start-up has built when it turns to the start settings, and what
    // it leaves without them.
    FreshSession() {
        session_.startUp([this](Session& s) {
            start_ = StartState::of(s.cfg);
            return false;
        });
        started_ = StartState::of(session_.cfg);
    }

    // Starts the session up again, reading start settings with `reader`
    // when given; returns it.
    Session& restart(const Session::StartSettingsReader& reader = {}) {
        emptyConfiguration(session_.cfg);
        session_.startUp([&](Session& s) {
            require(start_.matches(s.cfg), "every input starts from the same session");
            return reader ? reader(s) : false;
        });
        return session_;
    }

    QuietPorts& ports() { return ports_; }
    const StartState& start() const { return start_; }
    const StartState& started() const { return started_; }

  private:
    QuietPorts ports_;
    Session session_{ports_, ports_, ports_};
    StartState start_;
    StartState started_;
};

// The one session of the process.
inline FreshSession& processSession() {
    static FreshSession session;
    return session;
}

}  // namespace zr80::fuzz
