/*
 * Runs a D-Bus daemon and a mock logind as child processes, and asks the mock which locks it
 * holds. spawn and stop start and end both children, while connect and call make blocking requests
 * and turn errors into exceptions. A PrivateSystemBus has to exist first, as LogindMock takes its
 * address, and has to stay alive while the mock is queried. For that time it changes
 * DBUS_SYSTEM_BUS_ADDRESS for the whole process, so bus clients in the test that honour the
 * variable reach this daemon.
 */
#include "support/logind_mock.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <thread>

namespace zr80::testing_support {

namespace {

using namespace std::chrono_literals;

// Found by the build; empty when missing.
constexpr const char* kDbusDaemon = ZR80_DBUS_DAEMON;
constexpr const char* kDbusmockPython = ZR80_DBUSMOCK_PYTHON;

constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";

// Starts `argv` with `env` ("NAME=value") over the test program's
// environment, its standard output to `out` (-1: /dev/null), its standard
// error to the test's or, `quiet`, to /dev/null. The child gets SIGTERM when
// the test program ends, however it ends.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int out,
            bool quiet) {
    // All the child needs is made before the fork: between fork and exec a
    // program with threads may only call what is safe in a signal handler.
    std::vector<std::string> environment;
    // Inherited entries that `env` names again are left out, so no such name appears twice. With
    // A=1 and B=3 inherited and A=2 in `env`, the child gets B=3 and A=2.
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const std::string& v : env)
            replaced = replaced || v.substr(0, v.find('=')) == name;
        if (!replaced) environment.push_back(entry);
    }
    environment.insert(environment.end(), env.begin(), env.end());
    // These arrays point into the strings of `argv` and `environment`, so neither may change
    // before the exec. Both end with the null pointer that execvpe needs.
    std::vector<char*> args, envp;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // Close-on-exec drops this descriptor in the new program; the copies dup2 makes do not inherit
    // the flag and stay open.
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent ended before prctl took effect, no signal would ever come. The changed
        // parent id shows this, and the child leaves by itself.
        if (::getppid() != parent) ::_exit(127);
        ::dup2(out >= 0 ? out : devNull, STDOUT_FILENO);
        if (quiet) ::dup2(devNull, STDERR_FILENO);
        ::execvpe(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    if (devNull >= 0) ::close(devNull);
    if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    return pid;
}

// Ends a child started by spawn: SIGTERM, and SIGKILL when that is not enough.
void stop(pid_t pid) {
    // kill takes 0 and negative numbers as process groups or as every process it may signal, so a
    // pid of -1 must not get that far.
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    const auto giveUp = std::chrono::steady_clock::now() + 3s;
    // 0 means the child still runs. Its pid, now reaped, or -1 when there is no such child ends
    // the loop.
    while (::waitpid(pid, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > giveUp) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            return;
        }
        std::this_thread::sleep_for(5ms);
    }
}

struct BusCloser {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using Bus = std::unique_ptr<sd_bus, BusCloser>;
struct MessageUnref {
    void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

Bus connect(const std::string& address) {
    sd_bus* made = nullptr;
    if (sd_bus_new(&made) < 0) throw std::runtime_error("sd_bus_new failed");
    // Owned from here on, so a failed start below still releases the bus.
    Bus bus(made);
    sd_bus_set_address(bus.get(), address.c_str());
    // Makes the start say Hello to the daemon, which a message bus demands before it passes on
    // other calls.
    sd_bus_set_bus_client(bus.get(), 1);
    if (const int r = sd_bus_start(bus.get()); r < 0)
        throw std::runtime_error("cannot connect to " + address + ": " + std::strerror(-r));
    return bus;
}

// A call on `bus`; throws the error it gets.
Message call(sd_bus* bus, const char* destination, const char* path, const char* interface,
             const char* member, const char* types, auto... args) {
    sd_bus_error error{};  // what SD_BUS_ERROR_NULL gives in C
    sd_bus_message* reply = nullptr;
    const int r = sd_bus_call_method(bus, destination, path, interface, member, &error, &reply,
                                     types, args...);
    if (r < 0) {
        // The text is copied before the error that owns it is freed. Without a message from the
        // bus, the negative return value serves as errno.
        const std::string what =
            std::string(member) + ": " + (error.message ? error.message : std::strerror(-r));
        sd_bus_error_free(&error);
        throw std::runtime_error(what);
    }
    return Message(reply);
}

}  // namespace

std::string logindMockMissing() {
    if (std::string(kDbusDaemon).empty()) return "dbus-daemon is not installed";
    if (std::string(kDbusmockPython).empty())
        return "python3-dbusmock is not installed (no python3 imports dbusmock)";
    return {};
}

PrivateSystemBus::PrivateSystemBus() {
    // mkdtemp writes the name it chose over the six X's, in the string itself.
    std::string pattern = (std::filesystem::temp_directory_path() / "zr80-bus-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    const std::string config = dir_ + "/bus.conf";
    std::ofstream(config, std::ios::binary)
        << R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=)"
        << dir_ << R"(/system_bus_socket</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    // Quiet: as root without the right to raise its descriptor limit the
    // daemon says so on every start.
    pid_ = spawn({kDbusDaemon, "--config-file=" + config, "--nofork", "--print-address=1"}, {},
                 pipeFds[1], true);
    ::close(pipeFds[1]);
    // The daemon prints its address once it listens.
    std::string line;
    const auto giveUp = std::chrono::steady_clock::now() + 5s;
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < giveUp) {
        pollfd p{pipeFds[0], POLLIN, 0};
        // Waiting 100 ms at most per round lets the loop look at its deadline even when the daemon
        // prints nothing.
        if (::poll(&p, 1, 100) <= 0) continue;
        char buf[256];
        const ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
        // End of file comes when the daemon exits or could not be executed, but only because this
        // process closed its own write end above.
        if (n <= 0) break;
        line.append(buf, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    // Clean-up is done by hand here, as the destructor does not run when the constructor throws.
    if (line.find('\n') == std::string::npos) {
        stop(pid_);
        std::filesystem::remove_all(dir_);
        throw std::runtime_error("dbus-daemon did not start");
    }
    address_ = line.substr(0, line.find('\n'));
    // Copied before setenv, which may invalidate the pointer getenv gave. An unset variable leaves
    // `previous_` empty, and the destructor then unsets it again.
    if (const char* before = ::getenv("DBUS_SYSTEM_BUS_ADDRESS")) previous_ = before;
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
}

PrivateSystemBus::~PrivateSystemBus() {
    stop(pid_);
    if (previous_)
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", previous_->c_str(), 1);
    else
        ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

LogindMock::LogindMock(const PrivateSystemBus& bus) : address_(bus.address()) {
    pid_ = spawn({kDbusmockPython, "-m", "dbusmock", "--template", "logind", "--system"},
                 {"DBUS_SYSTEM_BUS_ADDRESS=" + address_}, -1, false);
    try {
        const Bus b = connect(address_);
        const auto giveUp = std::chrono::steady_clock::now() + 10s;
        for (;;) {
            const Message reply = call(b.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                       "org.freedesktop.DBus", "NameHasOwner", "s", kLogind);
            // sd-bus stores a D-Bus boolean in an int, so a bool would be too small here.
            int owned = 0;
            sd_bus_message_read(reply.get(), "b", &owned);
            if (owned) return;
            // This also catches a python that could not be executed. The child is reaped now, so
            // its pid is cleared to keep stop in the handler below from signalling a number that
            // may be reused.
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                throw std::runtime_error("python3-dbusmock's logind ended at its start");
            }
            if (std::chrono::steady_clock::now() > giveUp)
                throw std::runtime_error("python3-dbusmock's logind did not come up");
            std::this_thread::sleep_for(10ms);
        }
    } catch (...) {
        stop(pid_);  // the destructor of an object not made does not run
        throw;
    }
}

LogindMock::~LogindMock() {
    stop(pid_);
}

std::vector<Inhibitor> LogindMock::inhibitors() const {
    const Bus b = connect(address_);
    const Message reply = call(b.get(), kLogind, kLogindPath, kManager, "ListInhibitors", "");
    std::vector<Inhibitor> out;
    if (sd_bus_message_enter_container(reply.get(), 'a', "(ssssuu)") < 0)
        throw std::runtime_error("ListInhibitors: not a(ssssuu)");
    // The strings read into these belong to `reply`; push_back copies them into the Inhibitor
    // while it still lives.
    const char *what, *who, *why, *mode;
    std::uint32_t uid = 0, pid = 0;
    // The read gives 0 at the end of the array, so with no locks the result is empty. `uid` and
    // `pid` are read only to match the signature.
    while (sd_bus_message_read(reply.get(), "(ssssuu)", &what, &who, &why, &mode, &uid, &pid) > 0)
        out.push_back({what, who, why, mode});
    return out;
}

bool LogindMock::noneHeld(std::chrono::milliseconds wait) const {
    const auto giveUp = std::chrono::steady_clock::now() + wait;
    // The list is asked for before the time is checked, so even a `wait` of zero gets one real
    // answer.
    while (!inhibitors().empty()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

void LogindMock::replaceInhibit(const std::string& python) const {
    const Bus b = connect(address_);
    // The five strings are the interface, the method, its argument types, its result type and the
    // code to run. A refused AddMethod throws from call.
    call(b.get(), kLogind, kLogindPath, "org.freedesktop.DBus.Mock", "AddMethod", "sssss", kManager,
         "Inhibit", "ssss", "h", python.c_str());
}

}  // namespace zr80::testing_support
