#pragma once

// Ctrl+C (SIGINT) and SIGTERM while zr80ctl works on a device. The default
// action would end the program wherever it is: after the erase of a
// configuration write that leaves a device without its configuration. So
// the signals are only counted here, and the transfer decides where it may
// stop (see Transfers::setStopRequests); the program then ends with
// 128 + the signal's number.
//
// On Windows the console's control events stand for them: Ctrl+C for SIGINT,
// Ctrl+Break, closing the console window, logging off and shutting down for
// SIGTERM. For the last three Windows ends the program once the handler
// returns, so the handler holds it back (up to the few seconds Windows
// grants) while the transfer gets to a safe stop and the program ends.

#ifndef _WIN32
#include <signal.h>
#endif

namespace zr80::cli {

class StopSignals {
  public:
    // Takes SIGINT and SIGTERM over until destroyed. Without SA_RESTART, so
    // that a question waiting on the terminal ends at once (answered No).
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // How many of them came since construction.
    int count() const;
    // The last one's number; 0 when none came.
    int signal() const;
    // 130 after SIGINT, 143 after SIGTERM; 0 when none came.
    int exitCode() const;
    // "SIGINT" or "SIGTERM".
    const char* name() const;

#ifdef _WIN32
    // What the handler does with a console control event (CTRL_C_EVENT, ...):
    // true when it was taken (counted). Windows calls it in a thread of its
    // own; exposed for the tests, which cannot raise the events safely (under
    // wine they reach the whole process group).
    static bool takeConsoleEvent(unsigned long event);
#endif

  private:
#ifndef _WIN32
    struct sigaction previousInt_ {};
    struct sigaction previousTerm_ {};
#endif
};

}  // namespace zr80::cli
