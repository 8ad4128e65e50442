#pragma once

#include <string>
#include <vector>

namespace zr80 {

// A program's help as a whole: what its --help texts are made of, and what
// its manual page is generated from, so that the two never drift apart.
//
// Texts are plain text as the terminal shows them, lines of at most about 90
// columns, blocks separated by blank lines. Within a block, lines that start
// at the margin are running text. A run of lines indented by two blanks is a
// list when its first line is "  -OPTION..." or a single word followed by two
// or more blanks ("  NODE:menu=ROW   what it does"): each line indented by
// exactly two blanks starts an item, its term ending at the first two blanks,
// and deeper lines continue the item's text. Any other indented run is shown
// as it stands (commands, examples).
struct ManualSection {
    std::string title;  // upper case for a section; a subsection's is any text
    std::string text;
    bool subsection = false;
};

struct ManualPage {
    std::string program;                // "zr80ctl"
    std::string summary;                // what it is, in one line (NAME)
    std::vector<std::string> synopsis;  // each a form of the command line, the program first
    std::vector<ManualSection> sections;
};

// Where the program's own files go, as the help texts name them (macros, so
// that they join the literals of the help tables).
#ifdef _WIN32
#define ZR80_BACKUPS_FOLDER_TEXT "%LOCALAPPDATA%\\zr80-config\\backups"
#define ZR80_LOG_FILE_TEXT "%LOCALAPPDATA%\\zr80-config\\zr80-config.log"
#else
#define ZR80_BACKUPS_FOLDER_TEXT \
    "$XDG_DATA_HOME/zr80-config/backups, else ~/.local/share/zr80-config/backups"
#define ZR80_LOG_FILE_TEXT                          \
    "$XDG_STATE_HOME/zr80-config/zr80-config.log, " \
    "else\n~/.local/state/zr80-config/zr80-config.log"
#endif

// The entries of the FILES texts both programs share: the backups and the
// log folder, in the list form above.
#ifdef _WIN32
inline constexpr char kBackupAndLogFiles[] =
    "  %LOCALAPPDATA%\\zr80-config\\backups\\\n"
    "      what a device held before a write, as DATE_TIME_DEVICE.hth (TIME as HHMMSS on\n"
    "      the 24-hour clock), and before a firmware update a copy of the .hhx file and a\n"
    "      note of the version; never replaced or removed.\n"
    "  %LOCALAPPDATA%\\zr80-config\\zr80-config.log\n"
    "      the log, with its predecessor zr80-config.log.1; traces\\ beside it holds the\n"
    "      USB reports of the last five device sessions.\n";
#else
inline constexpr char kBackupAndLogFiles[] =
    "  ~/.local/share/zr80-config/backups/\n"
    "      ($XDG_DATA_HOME/zr80-config/backups/ when XDG_DATA_HOME is set) what a device\n"
    "      held before a write, as DATE_TIME_DEVICE.hth (TIME as HHMMSS on the 24-hour\n"
    "      clock), and before a firmware update a copy of the .hhx file and a note of the\n"
    "      version; never replaced or removed.\n"
    "  ~/.local/state/zr80-config/zr80-config.log\n"
    "      ($XDG_STATE_HOME/zr80-config/ when XDG_STATE_HOME is set) the log, with its\n"
    "      predecessor zr80-config.log.1; traces/ beside it holds the USB reports of the\n"
    "      last five device sessions.\n"
    "      These folders are the user's alone: made 0700, set to 0700 when found open;\n"
    "      one of another user, or a link to it of another user, is not used.\n"
    "  /tmp and every folder that others may write to (sticky)\n"
    "      no file written there goes through a link unless the link is the user's or\n"
    "      the folder owner's and leads to a file, and no file there is replaced unless\n"
    "      it is theirs and has one name; else nothing is written and one line names the\n"
    "      link or file and its owner.\n";
#endif

// The page in the man(7) macros of section 1, for `version` of the tool.
// Non-ASCII characters are written as groff escapes, so that the page needs
// no input encoding; nothing depends on the time it is made.
std::string roffManualPage(const ManualPage& page, const std::string& version);

}  // namespace zr80
