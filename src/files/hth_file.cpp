/*
 * Writes the image and its header as text lines and reads such lines back into an image. Reading,
 * from split lines or from a whole text, ends in one loop that sends each line by its first
 * characters either to an image cell or to a header value in the result. Header values are taken
 * from fixed character positions, so the blanks and key lengths used in writing and the positions
 * used in reading have to change together.
 */
#include "files/hth_file.h"

#include <charconv>

#include "base/text_lines.h"

#include "model/str_to_int.h"

namespace zr80 {
namespace {

constexpr std::string_view kKeyHthPath = "<<<hthpath>>>";
constexpr std::string_view kKeyHhxPath = "<<<hhxpath>>>";
constexpr std::string_view kKeyRelver = "<<<relver>>>";
constexpr std::string_view kKeyState = "<<<#mainform#state>>>";
constexpr std::string_view kKeyTop = "<<<#mainform#top>>>";
constexpr std::string_view kKeyLeft = "<<<#mainform#left>>>";
constexpr std::string_view kKeyHeight = "<<<#mainform#height>>>";
constexpr std::string_view kKeyWidth = "<<<#mainform#width>>>";
constexpr std::string_view kKeySplitter = "<<<#mainform#splitter#";

// Characters `from` (counted from 1) on, at most n of them; empty past the end.
std::string_view chars(std::string_view s, std::size_t from,
                       std::size_t n = std::string_view::npos) {
    // The test keeps substr from throwing on a short line; chars("abc", 2, 5) gives "bc".
    return from - 1 < s.size() ? s.substr(from - 1, n) : std::string_view();
}

bool startsWith(std::string_view s, std::string_view key) {
    // substr shortens itself to what is there, so a line shorter than the key simply compares
    // unequal.
    return s.substr(0, key.size()) == key;
}

std::optional<int> number(std::string_view s) {
    std::int32_t v = 0;
    if (!tryStrToInt(s, v)) return std::nullopt;
    return v;
}

std::optional<int> trimmedNumber(std::string_view s) {
    return number(trim(s));
}

// "<<<#mainform#splitter#NAME>>> 1 2 3": the name (lower-case letters) and
// two or more sizes; nothing when the line does not fit.
std::optional<SplitterSizes> splitterLine(std::string_view line) {
    // The caller has already matched kKeySplitter, so substr cannot run past the end. For
    // "<<<#mainform#splitter#data>>> 200 600" rest begins at "data", end is 4 and the sizes become
    // 200 and 600.
    const std::string_view rest = line.substr(kKeySplitter.size());
    const std::size_t end = rest.find(">>>");
    // Names have 1 to 16 letters.
    if (end == 0 || end == std::string_view::npos || end > 16) return std::nullopt;
    SplitterSizes s;
    s.name = std::string(rest.substr(0, end));
    for (const char c : s.name)
        if (c < 'a' || c > 'z') return std::nullopt;
    std::string_view numbers = rest.substr(end + 3);
    for (;;) {
        const std::size_t from = numbers.find_first_not_of(" \t\r");
        if (from == std::string_view::npos) break;
        numbers.remove_prefix(from);
        const std::size_t blank = numbers.find_first_of(" \t\r");
        const auto v = number(numbers.substr(0, blank));
        // One bad number, or a ninth one, rejects the whole line rather than keeping the sizes
        // read so far.
        if (!v || *v < 0 || *v > kMaxSplitterSize || s.sizes.size() == kMaxSplitterSizes)
            return std::nullopt;
        s.sizes.push_back(*v);
        // After the last number there is no further blank; removing everything lets the next round
        // end the loop.
        numbers.remove_prefix(blank == std::string_view::npos ? numbers.size() : blank);
    }
    if (s.sizes.size() < 2) return std::nullopt;
    return s;
}

// A later line for the same splitter with as many sizes replaces the earlier
// one, which the window would pass over anyway: a file that repeats a line
// does not make the list grow.
void keepSplitter(std::vector<SplitterSizes>& list, SplitterSizes s) {
    for (SplitterSizes& kept : list)
        if (kept.name == s.name && kept.sizes.size() == s.sizes.size()) {
            kept = std::move(s);
            return;
        }
    // A full list still takes replacements in the loop above; only a new combination of name and
    // size count is dropped.
    if (list.size() < kMaxSplitterLines) list.push_back(std::move(s));
}

// Declared here because both public parse functions stand before the definition. The cursor is
// taken by value, so the loop advances its own copy.
HthParseResult applyLines(LineCursor lines, bool windowFlag, std::vector<std::int32_t>& image);

}  // namespace

// The separator stays in the result: "C:\cfg\a.hth" gives "C:\cfg\" and "C:a.hth" gives "C:".
std::string directoryPart(const std::string& fileName) {
    const std::size_t pos = fileName.find_last_of("\\/:");
    return pos == std::string::npos ? std::string() : fileName.substr(0, pos + 1);
}

std::string buildHthText(const std::vector<std::int32_t>& image, const HthHeader& h) {
    std::string out;
    out.reserve(600 + image.size() * 16);
    auto line = [&out](std::string_view a, std::string_view b = {}) {
        out.append(a);
        out.append(b);
        out.append("\r\n");
    };
    const auto& w = h.window;
    line("<<<target>>> ZR80 ");
    line("<<<type>>> config ");
    line("<<<format>>>  0001 ");
    line(kHthVersionLine);
    line("<<<reldate>>> 12/2023");
    line("<<<date>>> ", h.date);
    line("<<<time>>> ", h.time);
    // A name without a directory leaves only the blank after the key, which applyLines takes as no
    // path.
    line("<<<hthpath>>> ", directoryPart(h.hthFileName));
    line("<<<hhxpath>>> ", directoryPart(h.hhxFileName));
    line("<<<#mainform#state>>> ", std::to_string(w.state));
    line("<<<#mainform#top>>> ", std::to_string(w.top));
    line("<<<#mainform#left>>> ", std::to_string(w.left));
    line("<<<#mainform#height>>> ", std::to_string(w.height));
    line("<<<#mainform#width>>> ", std::to_string(w.width));
    // These lines come on top of the 14 header lines; with an empty list none are written. Each
    // size brings its own leading blank, giving "...data>>> 200 600".
    for (const SplitterSizes& sp : w.splitters) {
        std::string sizes;
        for (const int v : sp.sizes)
            sizes += " " + std::to_string(v);
        line(std::string(kKeySplitter) + sp.name + ">>>", sizes);
    }
    char buf[32];
    // Cell 12 with value -5 becomes "[00012]--5": the first dash is the separator, the second the
    // sign. Five digits reach up to index 99999. The longest line takes 8 + 11 + 2 = 21
    // characters, so buf has room to spare.
    for (std::size_t i = 0; i < image.size(); ++i) {
        char* p = buf;
        *p++ = '[';
        // Five digits with leading zeros.
        for (std::size_t k = 0, d = 10000; k < 5; ++k, d /= 10)
            *p++ = static_cast<char>('0' + (i / d) % 10);
        *p++ = ']';
        *p++ = '-';
        p = std::to_chars(p, buf + sizeof buf, image[i]).ptr;
        *p++ = '\r';
        *p++ = '\n';
        out.append(buf, p);
    }
    return out;
}

std::optional<int> versionNumber(std::string_view text) {
    // "1.0_2" becomes "102". Any other character stays in and is left for the conversion to judge.
    std::string digits;
    for (char c : text)
        if (c != ' ' && c != '_' && c != '.') digits.push_back(c);
    if (digits.empty()) return 0;
    return number(digits);
}

HthParseResult parseHthLines(const std::vector<std::string_view>& lines, bool windowFlag,
                             std::vector<std::int32_t>& image) {
    return applyLines(LineCursor(lines), windowFlag, image);
}

HthParseResult parseHthText(std::string_view text, bool windowFlag,
                            std::vector<std::int32_t>& image) {
    return applyLines(LineCursor(text), windowFlag, image);
}

namespace {

HthParseResult applyLines(LineCursor lines, bool windowFlag, std::vector<std::int32_t>& image) {
    HthParseResult r;
    // Marks the cells already seen: a cell given twice adds 2 to cellsRead but 1 to cellsCovered,
    // and its last value stands.
    std::vector<bool> covered(image.size());
    for (std::string_view line; lines.next(line);) {
        if (line.empty()) continue;
        if (line[0] == '[') {
            // Index in characters 2..6, the value from character 9 to the end
            // of the line, all of it.
            const auto index = number(chars(line, 2, 5));
            const auto value = number(chars(line, 9));
            // A line that does not convert or points outside the image is dropped before it
            // touches a cell or a counter.
            if (!index || !value) continue;
            if (*index < 0 || static_cast<std::size_t>(*index) >= image.size()) continue;
            const auto cell = static_cast<std::size_t>(*index);
            image[cell] = *value;
            ++r.cellsRead;
            if (!covered[cell]) {
                covered[cell] = true;
                ++r.cellsCovered;
            }
            continue;
        }
        // Counted ahead of the key tests, so unknown keys count too, as do window lines whose
        // values are ignored without windowFlag.
        if (startsWith(line, "<<<") && line.find(">>>", 3) != std::string_view::npos)
            ++r.headerLinesRead;
        if (startsWith(line, kKeyHthPath)) {
            // The key has 13 characters, so the text from character 14 starts with the blank; more
            // than one character means that a path follows it.
            if (const auto rest = chars(line, 14); rest.size() > 1)
                r.hthStartPath = std::string(rest);
        } else if (startsWith(line, kKeyHhxPath)) {
            if (const auto rest = chars(line, 14); rest.size() > 1)
                r.hhxStartPath = std::string(rest);
        } else if (startsWith(line, kKeyRelver)) {
            // Stays true when the version text does not convert; only a number below this
            // program's own makes it false.
            r.compatible = true;
            if (const auto v = versionNumber(chars(line, 13)); v && *v < kThisVersionNumber)
                r.compatible = false;
        } else if (windowFlag && startsWith(line, kKeyState)) {
            // Just one character is read, after the 21 of the key and a blank. A state above 3,
            // such as 7, becomes the normal window.
            if (const auto v = number(chars(line, 23, 1)))
                r.state = *v > kWindowFullScreen ? kWindowNormal : *v;
        } else if (windowFlag && startsWith(line, kKeyTop)) {
            // Up to five characters, sign included; trimming removes blanks caught by the fixed
            // width.
            if (const auto v = trimmedNumber(chars(line, 21, 5))) r.top = *v;
        } else if (windowFlag && startsWith(line, kKeyLeft)) {
            if (const auto v = trimmedNumber(chars(line, 22, 5))) r.left = *v;
        } else if (windowFlag && startsWith(line, kKeyHeight)) {
            if (const auto v = trimmedNumber(chars(line, 24, 5))) r.height = *v;
        } else if (windowFlag && startsWith(line, kKeyWidth)) {
            if (const auto v = trimmedNumber(chars(line, 23, 5))) r.width = *v;
        } else if (windowFlag && startsWith(line, kKeySplitter)) {
            if (auto sp = splitterLine(line)) keepSplitter(r.splitters, std::move(*sp));
        }
    }
    return r;
}

}  // namespace
}  // namespace zr80
