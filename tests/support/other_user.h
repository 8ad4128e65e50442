#pragma once

// A second user on this machine, for what another user may leave in a
// folder others may write to: root plays them in a child process that gives
// up root for their uid, so that what the child makes is theirs by the
// kernel's own account. Only root can do so.

#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>

namespace zr80::testing_support {

struct OtherUser {
    uid_t uid;
    gid_t gid;
};

// Why the tests of another user's entries cannot run here; empty when they can.
inline std::string whyNoOtherUser() {
    if (::geteuid() != 0)
        return "needs root to act as a second user (a child that changes its uid); run as "
               "uid " +
               std::to_string(::geteuid());
    return {};
}

// A user other than the one running the tests, chosen now: "nobody" when
// the system has one that is not the runner, else the first uid from 2000
// on that the system knows no name for. Nothing when not run as root.
inline std::optional<OtherUser> otherUser() {
    if (!whyNoOtherUser().empty()) return std::nullopt;
    if (const passwd* nobody = ::getpwnam("nobody"); nobody && nobody->pw_uid != ::getuid())
        return OtherUser{nobody->pw_uid, nobody->pw_gid};
    for (uid_t uid = 2000; uid < 60000; ++uid)
        if (uid != ::getuid() && !::getpwuid(uid)) return OtherUser{uid, static_cast<gid_t>(uid)};
    return std::nullopt;
}

// Runs `act` as `user` in a child process; true when it returned true
// there. `act` may only make system calls: no test assertions in it.
inline bool runAs(const OtherUser& user, const std::function<bool()>& act) {
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        const bool dropped =
            ::setgroups(0, nullptr) == 0 && ::setgid(user.gid) == 0 && ::setuid(user.uid) == 0;
        ::_exit(dropped && ::geteuid() == user.uid && act() ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace zr80::testing_support
