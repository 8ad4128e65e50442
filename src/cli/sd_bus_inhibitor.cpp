#include "cli/sd_bus_inhibitor.h"

#include <fcntl.h>
#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

namespace zr80::cli {

namespace {

struct BusCloser {
    void operator()(sd_bus* bus) const { sd_bus_close_unref(bus); }
};
struct MessageUnref {
    void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
struct SlotUnref {
    void operator()(sd_bus_slot* s) const { sd_bus_slot_unref(s); }
};

std::uint64_t monotonicUsec() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000000u +
           static_cast<std::uint64_t>(ts.tv_nsec) / 1000u;
}

// The answer to the call: the lock's descriptor, our own copy; -1 while
// none came, or when logind refused.
struct Answer {
    bool done = false;
    int fd = -1;
};

int takeAnswer(sd_bus_message* reply, void* userdata, sd_bus_error*) {
    Answer& answer = *static_cast<Answer*>(userdata);
    answer.done = true;
    int fd = -1;
    // An error reply (refused, time-out) carries no descriptor. The reply
    // owns the one it carries: the lock is a copy, kept out of children.
    if (!sd_bus_message_is_method_error(reply, nullptr) &&
        sd_bus_message_read_basic(reply, 'h', &fd) > 0)
        answer.fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    return 0;
}

}  // namespace

std::unique_ptr<SuspendLock> SdBusSuspendInhibitor::inhibit(const std::string& why) {
    // The connection is made and authenticated while the call waits, so
    // that one deadline bounds it all: a bus that does not answer never
    // holds up the transfer for longer.
    const std::uint64_t timeout =
        static_cast<std::uint64_t>(std::chrono::microseconds(timeout_).count());
    const std::uint64_t deadline = monotonicUsec() + timeout;

    sd_bus* opened = nullptr;
    if (sd_bus_open_system(&opened) < 0) return nullptr;
    const std::unique_ptr<sd_bus, BusCloser> bus(opened);

    sd_bus_message* made = nullptr;
    if (sd_bus_message_new_method_call(bus.get(), &made, "org.freedesktop.login1",
                                       "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                       "Inhibit") < 0)
        return nullptr;
    const std::unique_ptr<sd_bus_message, MessageUnref> call(made);
    if (sd_bus_message_append(call.get(), "ssss", kInhibitWhat, who_.c_str(), why.c_str(),
                              kInhibitMode) < 0)
        return nullptr;

    Answer answer;
    sd_bus_slot* pending = nullptr;
    if (sd_bus_call_async(bus.get(), &pending, call.get(), takeAnswer, &answer, timeout) < 0)
        return nullptr;
    const std::unique_ptr<sd_bus_slot, SlotUnref> slot(pending);

    while (!answer.done) {
        const int r = sd_bus_process(bus.get(), nullptr);
        if (r < 0) break;  // the connection failed or went
        if (r > 0) continue;
        const std::uint64_t now = monotonicUsec();
        if (now >= deadline) break;
        if (const int w = sd_bus_wait(bus.get(), deadline - now); w < 0 && w != -EINTR) break;
    }
    if (answer.fd < 0) return nullptr;
    return std::make_unique<FdSuspendLock>(answer.fd);
}

}  // namespace zr80::cli
