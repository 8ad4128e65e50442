#pragma once

// logind on a bus of the test's own, for the lock against suspending: a
// dbus-daemon that stands in for the system bus (DBUS_SYSTEM_BUS_ADDRESS
// names it while it runs) and python3-dbusmock's logind template on it,
// which hands out Inhibit's descriptor, lists the locks held
// (ListInhibitors) and drops one when its last descriptor is closed. Both
// processes end with the objects, or with the test program at the latest.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace zr80::testing_support {

// Why the bus or the mock cannot run on this machine (dbus-daemon or
// python3-dbusmock missing); empty when they can.
std::string logindMockMissing();

class PrivateSystemBus {
  public:
    // Starts the daemon; throws what went wrong.
    PrivateSystemBus();
    ~PrivateSystemBus();
    PrivateSystemBus(const PrivateSystemBus&) = delete;
    PrivateSystemBus& operator=(const PrivateSystemBus&) = delete;

    const std::string& address() const { return address_; }

  private:
    std::string dir_;
    pid_t pid_ = -1;
    std::string address_;
    std::optional<std::string> previous_;  // DBUS_SYSTEM_BUS_ADDRESS before
};

// One lock as ListInhibitors names it.
struct Inhibitor {
    std::string what, who, why, mode;
    bool operator==(const Inhibitor&) const = default;
};

inline void PrintTo(const Inhibitor& i, std::ostream* out) {
    *out << "{" << i.what << ", " << i.who << ", \"" << i.why << "\", " << i.mode << "}";
}

class LogindMock {
  public:
    // Starts the mock on `bus` and waits until it owns logind's name;
    // throws what went wrong.
    explicit LogindMock(const PrivateSystemBus& bus);
    ~LogindMock();
    LogindMock(const LogindMock&) = delete;
    LogindMock& operator=(const LogindMock&) = delete;

    // The locks held now.
    std::vector<Inhibitor> inhibitors() const;
    // Waits until no lock is held, at most `wait`; true when none is. The
    // mock drops a lock when it sees its descriptor closed, a moment later.
    bool noneHeld(std::chrono::milliseconds wait = std::chrono::seconds(3)) const;
    // Inhibit runs `python` from now on (dbusmock's AddMethod; `args` holds
    // the call's arguments): a refusal, an answer that never comes.
    void replaceInhibit(const std::string& python) const;

  private:
    std::string address_;
    pid_t pid_ = -1;
};

}  // namespace zr80::testing_support
