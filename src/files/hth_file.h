#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/version.h"
#include "model/constants.h"

namespace zr80 {

// The main window's states as the files keep them.
inline constexpr int kWindowNormal = 0;
inline constexpr int kWindowMinimized = 1;
inline constexpr int kWindowMaximized = 2;
inline constexpr int kWindowFullScreen = 3;

// The sizes of one of the window's splitters, by a short name ("data").
struct SplitterSizes {
    std::string name;
    std::vector<int> sizes;
    bool operator==(const SplitterSizes&) const = default;
};

// State, position and size of the main window as the files keep them, and
// the positions of its splitters, which only the start settings keep: one
// line "<<<#mainform#splitter#NAME>>> SIZE SIZE ..." each after the window's
// lines, which readers that do not know them pass over.
struct WindowPlacement {
    int state = kWindowNormal;
    int top = 0;
    int left = 0;
    int height = 880;
    int width = 1000;
    std::vector<SplitterSizes> splitters;
};

// At most this many sizes in a splitter line, each at most this large.
inline constexpr std::size_t kMaxSplitterSizes = 8;
inline constexpr int kMaxSplitterSize = 100000;
// At most this many splitter lines of different names or numbers of sizes.
inline constexpr std::size_t kMaxSplitterLines = 32;

// The header values of a configuration file that change from file to file.
struct HthHeader {
    std::string date;  // written as the system shows dates; never read back
    std::string time;
    std::string hthFileName;  // the header holds the directory parts of both names
    std::string hhxFileName;
    WindowPlacement window;
};

inline constexpr int kHthHeaderLines = 14;
inline constexpr const char* kHthVersionLine = "<<<relver>>> " ZR80_VERSION;
inline constexpr int kThisVersionNumber = kToolVersionNumber;

// Everything up to and including the last "\", "/" or drive colon; empty
// when the name has none.
std::string directoryPart(const std::string& fileName);

// The whole file: 14 header lines and one data line per image cell, each
// line ending CR LF.
std::string buildHthText(const std::vector<std::int32_t>& image, const HthHeader& header);

// What the lines of a file said besides the image cells.
struct HthParseResult {
    std::optional<std::string> hthStartPath;  // as read, with its leading blank
    std::optional<std::string> hhxStartPath;
    std::optional<bool> compatible;  // from the version line, if there was one
    // Window values, only with the window flag; each where its line stood.
    std::optional<int> state, top, left, height, width;
    // Splitter lines, only with the window flag, in their order; a line whose
    // name or sizes do not fit the form is passed over. Of lines with the same
    // name and number of sizes the last one stands where the first one stood;
    // lines beyond kMaxSplitterLines different ones are passed over.
    std::vector<SplitterSizes> splitters;
    int cellsRead = 0;
    // Different cells among them: fewer than the image has means a short file.
    int cellsCovered = 0;
    // Lines of the header form "<<<key>>> value", whatever their key.
    int headerLinesRead = 0;
    // A file with neither data nor header lines is no configuration file.
    bool isConfiguration() const { return cellsRead + headerLinesRead > 0; }
};

// Applies the lines of a configuration or start settings file to the image.
// Lines whose numbers do not convert are skipped; cells without a line keep
// their values. Window lines count only when windowFlag is set.
HthParseResult parseHthLines(const std::vector<std::string_view>& lines, bool windowFlag,
                             std::vector<std::int32_t>& image);
// The same over a file's whole text, a line at a time: what this keeps does
// not grow with the number of lines.
HthParseResult parseHthText(std::string_view text, bool windowFlag,
                            std::vector<std::int32_t>& image);

// The number of a version text: blanks, "_" and "." removed, empty is 0.
std::optional<int> versionNumber(std::string_view text);

}  // namespace zr80
