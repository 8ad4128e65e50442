/*
 * Answers the session's log lines and questions for the command line, and sets up the session that
 * the tool works on. The answers come from streams and flags set on CliPorts beforehand. An unset
 * stream silences its output, and an unset prompt also means Yes, while findings, role changes,
 * damaged reads and downgrades are decided by flags alone. A Workspace starts its session first
 * and then loads a file into it; saveAs goes the other way, from the image to a file. Failures of
 * both leave as std::runtime_error carrying the reason as text.
 */
#include "cli/workspace.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <iostream>

#include "base/atomic_file.h"
#include "check/write_findings.h"
#include "compare/config_diff.h"
#include "model/printable.h"

namespace zr80::cli {

void CliPorts::info(const std::string& message, bool withTime) {
    if (!out_) return;
    // Runs after the test of out_, so a dropped message does not disturb whatever the callback
    // clears away.
    if (before_) before_();
    if (withTime) *out_ << clock_.timeText() << ":\n";
    // The lines of a message stay lines; control characters within them,
    // which may come from a file or a device, are escaped.
    std::size_t start = 0;
    // For "a\nb" the loop prints "a" and leaves start at 2; the statement after it prints "b" and
    // the closing line of one blank. A message that ends in a newline gets an empty line before
    // that blank one.
    for (std::size_t nl; (nl = message.find('\n', start)) != std::string::npos; start = nl + 1)
        *out_ << printableText(std::string_view(message).substr(start, nl - start)) << '\n';
    *out_ << printableText(std::string_view(message).substr(start)) << "\n \n";
}

bool CliPorts::ask(const std::string& question, const std::string& title) {
    if (!prompt_) return true;
    *prompt_ << title << ": " << question << " [j/N] " << std::flush;
#ifdef _WIN32
    const bool terminal = ::_isatty(0) != 0;
#else
    const bool terminal = ::isatty(STDIN_FILENO) == 1;
#endif
    // Piped or redirected input is not read as an answer; it stays unread and the question counts
    // as No.
    if (!terminal) {
        *prompt_ << "(keine Eingabe vom Terminal: Nein)\n";
        return false;
    }
    std::string answer;
    // End of input, or a read that a signal breaks off, fails here and counts as No.
    if (!std::getline(std::cin, answer)) return false;
    // The match is exact: a bare Enter, "ja " with a trailing blank or any other spelling is No.
    return answer == "j" || answer == "J" || answer == "ja" || answer == "y" || answer == "yes";
}

// The first two cautions bypass ask(), so neither an unset prompt, which means Yes elsewhere, nor
// a typed answer can grant them. A new Caution without a case here would end in ask() and be
// granted whenever no prompt is set.
bool CliPorts::confirmCaution(Caution what, const std::string& question, const std::string& title) {
    switch (what) {
        case Caution::damagedRead:
            return acceptDamaged_;
        case Caution::firmwareDowngrade:
            return allowDowngrade_;
        case Caution::firmwareUpdate:
            break;
    }
    return ask(question, title);
}

// Shows and never refuses: the result is true on both paths. Either pointer may be null, which
// leaves its section out.
bool CliPorts::confirmDeviceChanges(const std::string& question, const ConfigDiff* diff,
                                    const WriteFindings* findings) {
    if (!comparison_) return true;
    *comparison_ << printableText(question) << "\n";
    if (diff)
        // Equal, the stamps a write leaves still show, apart.
        *comparison_ << (diff->equal() ? std::string("Keine Unterschiede\n") : std::string())
                     << diffText(*diff);
    if (findings && !findings->toShow.empty()) {
        *comparison_ << "Die Prüfung meldet außerdem:\n";
        for (const Finding& f : findings->toShow)
            *comparison_ << findingLine(f) << "\n";
    }
    return true;
}

// The flag alone decides. Without a stream the refusal still holds, but nothing tells the user
// why.
bool CliPorts::confirmWriteDespiteFindings(const std::string& device,
                                           const WriteFindings& findings) {
    if (findingsErr_) {
        *findingsErr_ << "zr80ctl: write: die Prüfung meldet " << findings.toAgree.size()
                      << " Fehler für das Gerät \"" << printableText(device) << "\":\n";
        for (const Finding& f : findings.toAgree)
            *findingsErr_ << findingLine(f) << "\n";
        *findingsErr_ << (ignoreCheck_ ? "zr80ctl: write: --ignore-check: es wird trotzdem "
                                         "geschrieben\n"
                                       : "zr80ctl: write: es wurde nichts geschrieben; "
                                         "--ignore-check schreibt trotzdem\n");
    }
    return ignoreCheck_;
}

// Returns nothing, so no option can turn the refusal into consent here; the count picks the German
// singular or plural.
void CliPorts::showWriteRefused(const std::string& device, const WriteFindings& findings) {
    if (!findingsErr_) return;
    const std::size_t n = findings.blocking.size();
    *findingsErr_ << "zr80ctl: write: " << n
                  << (n == 1 ? " Zelle enthält einen Wert, den" : " Zellen enthalten Werte, die")
                  << " das Gerät \"" << printableText(device) << "\" nicht speichern kann:\n";
    for (const Finding& f : findings.blocking)
        *findingsErr_ << findingLine(f) << "\n";
    *findingsErr_ << "zr80ctl: write: es wurde nichts geschrieben; auch --ignore-check schreibt "
                     "solche Werte nicht\n";
}

// At most one of the two messages is printed, the refusal or the note that the role is
// overwritten. The answer does not depend on the stream.
bool CliPorts::confirmRoleChange(const std::string& holds, const std::string& target) {
    if (roleErr_ && !changeRole_)
        *roleErr_ << "zr80ctl: write: das Gerät enthält bisher " << printableText(holds)
                  << "; zum Überschreiben --change-role angeben\n";
    if (roleErr_ && changeRole_)
        *roleErr_ << "zr80ctl: write: das Gerät enthält bisher " << printableText(holds)
                  << "; --change-role: es wird als \"" << printableText(target)
                  << "\" beschrieben\n";
    return changeRole_;
}

// The device's own role goes first: with both flags set and ownDevice at 0 or above, the chosen
// role is not used. A negative ownDevice means that no device of the system matches, and then only
// readChosenRole_ can place the data.
ReadPlacement CliPorts::placeReadConfiguration(const ReadRoleQuestion& q) {
    if (q.ownDevice >= 0 && readOwnRole_) return ReadPlacement::ownRole;
    if (readChosenRole_) return ReadPlacement::chosenRole;
    if (readErr_) {
        *readErr_ << "zr80ctl: read: ";
        // With readOwnRole_ set, this point is reached only when ownDevice is negative, which is
        // why the text may say that the file has no such device.
        if (readOwnRole_)
            *readErr_ << "--device auto: das Gerät enthält " << printableText(q.holds)
                      << ", kein Gerät der Datei; --device N --change-role übernimmt es "
                         "trotzdem als Gerät N\n";
        else
            *readErr_ << "das Gerät enthält " << printableText(q.holds) << ", nicht \""
                      << printableText(q.chosen) << "\"; "
                      << (q.ownDevice >= 0
                              ? "--device auto oder --device " + std::to_string(q.ownDevice) +
                                    " übernimmt es als \"" + q.ownRole + "\", "
                              : std::string())
                      << "--change-role trotzdem als \"" << printableText(q.chosen) << "\"\n";
    }
    return ReadPlacement::nothing;
}

// The member order in the header matters: ports needs clock, and session is given ports, clock and
// the inhibitor's address. Declared last, session is constructed after them and destroyed before
// them.
Workspace::Workspace(HidBus* bus) : session(ports, ports, clock, bus) {
    session.setSuspendInhibitor(&suspendInhibitor);
    session.startUp();
}

Workspace::Workspace(const std::string& file, HidBus* bus, std::ostream* warnings, Load load)
    : Workspace(bus) {
    std::string text;
    std::string error;
    if (!readWholeFile(file, text, error)) throw std::runtime_error(error);
    if (load == Load::inspect) {
        ConfigFileContent c;
        // A file that cannot be read this way, or that has no damage, falls through to the normal
        // load, which reports its own failure.
        if (session.files.readConfigText(text, false, c, error) && !c.damaged.empty()) {
            // No tree and no timing can be built from it: the cells as the
            // file gives them, and what is wrong with them.
            if (warnings) {
                for (const DamagedText& d : c.damaged)
                    *warnings << "zr80ctl: " << printableText(file) << ": "
                              << describeDamagedText(d) << '\n';
                if (const std::string w = shortFileWarning(file, c.lines); !w.empty())
                    *warnings << "zr80ctl: " << w << '\n';
            }
            // The image is all that is taken; the return skips refreshAllNodes, so the session's
            // nodes must not be read as a view of this file.
            session.cfg.cfgImage = std::move(c.image);
            return;
        }
    }
    if (!session.files.loadConfigText(text, file, error)) throw std::runtime_error(error);
    if (warnings)
        for (const std::string& w : session.files.loadWarnings())
            *warnings << "zr80ctl: " << w << '\n';
    session.cfg.refreshAllNodes();
}

// Changes the session too: writePattern updates its image before anything is written, and that
// stays so if the write fails.
void Workspace::saveAs(const std::string& file, std::ostream* warnings) {
    // The image takes the current device table only now, as "save file" does.
    session.cfg.writePattern();
    const bool written = session.files.writeHthFile(file, WindowPlacement{});
    // Printed before the throw below, so that a warning is not lost when the write fails.
    if (warnings && !session.files.lastWriteWarning().empty())
        *warnings << "zr80ctl: " << printableText(session.files.lastWriteWarning()) << '\n';
    if (!written) throw std::runtime_error(session.files.lastWriteError());
}

}  // namespace zr80::cli
