#include "base/manual_page.h"

#include <cctype>
#include <cstdio>
#include <sstream>
#include <string_view>

namespace zr80 {
namespace {

// One character of UTF-8 at `i` as its code point; a malformed byte stands
// for itself (Latin-1), so that nothing is lost.
char32_t nextCodePoint(std::string_view s, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    const int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    char32_t cp = c & (0x3F >> more);
    for (int k = 1; k <= more; ++k) {
        const std::size_t at = i + static_cast<std::size_t>(k);
        if (at >= s.size() || (byte(at) & 0xC0) != 0x80) {
            ++i;
            return c;
        }
        cp = (cp << 6) | (byte(at) & 0x3F);
    }
    i += static_cast<std::size_t>(more) + 1;
    return more == 0 ? c : cp;
}

// Text as roff prints it: backslashes and minus signs escaped (options stay
// what a reader can copy), other characters than ASCII as \[uXXXX], and a
// control character at the start of a line made harmless.
std::string escaped(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = nextCodePoint(text, i);
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else if (c < 0x80)
            out += static_cast<char>(c);
        else {
            char buf[16];
            std::snprintf(buf, sizeof buf, "\\[u%04X]", static_cast<unsigned>(c));
            out += buf;
        }
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

std::size_t indentOf(const std::string& line) {
    const std::size_t n = line.find_first_not_of(' ');
    return n == std::string::npos ? line.size() : n;
}

std::string trimmed(const std::string& s) {
    const std::size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// Whether an indented run is a list of items: its first line is an option,
// a word with its text beside it, or a word alone with its text below it.
bool isList(const std::vector<std::string>& run) {
    const std::string body = run.front().substr(2);
    if (body.starts_with("-")) return true;
    const std::size_t space = body.find(' ');
    if (space == std::string::npos) return run.size() > 1 && indentOf(run[1]) > 2;
    return body.compare(space, 2, "  ") == 0;
}

void renderList(const std::vector<std::string>& run, std::string& out) {
    std::string text;
    const auto flush = [&] {
        if (!text.empty()) out += escaped(text) + "\n";
        text.clear();
    };
    for (const std::string& line : run) {
        if (indentOf(line) == 2) {
            flush();
            const std::string body = line.substr(2);
            const std::size_t gap = body.find("  ");
            const std::string term = gap == std::string::npos ? body : body.substr(0, gap);
            out += ".TP\n\\fB" + escaped(term) + "\\fR\n";
            text = gap == std::string::npos ? std::string() : trimmed(body.substr(gap));
        } else {
            const std::string more = trimmed(line);
            text += text.empty() ? more : " " + more;
        }
    }
    flush();
}

void renderVerbatim(const std::vector<std::string>& run, std::string& out) {
    out += ".PP\n.RS 4\n.nf\n";
    for (const std::string& line : run)
        out += escaped(line.substr(2)) + "\n";
    out += ".fi\n.RE\n";
}

// The blocks of a help text as roff.
std::string renderText(const std::string& text) {
    std::string out;
    const std::vector<std::string> lines = linesOf(text);
    std::size_t i = 0;
    while (i < lines.size()) {
        if (trimmed(lines[i]).empty()) {
            ++i;
            continue;
        }
        const bool indented = indentOf(lines[i]) >= 2;
        std::vector<std::string> run;
        while (i < lines.size() && !trimmed(lines[i]).empty() &&
               (indentOf(lines[i]) >= 2) == indented)
            run.push_back(lines[i++]);
        if (!indented) {
            out += ".PP\n";
            for (const std::string& l : run)
                out += escaped(trimmed(l)) + "\n";
        } else if (isList(run)) {
            renderList(run, out);
        } else {
            renderVerbatim(run, out);
        }
    }
    return out;
}

std::string upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

std::string roffManualPage(const ManualPage& page, const std::string& version) {
    std::string out = ".\\\" Generated from the program's help texts; do not edit.\n";
    out += ".TH " + upper(page.program) + " 1 \"\" \"zr80-config " + version +
           "\" \"User Commands\"\n";
    // Technical words and options read better unbroken and not stretched.
    out += ".nh\n.ad l\n";
    out += ".SH NAME\n" + escaped(page.program) + " \\- " + escaped(page.summary) + "\n";
    out += ".SH SYNOPSIS\n.nf\n";
    for (const std::string& s : page.synopsis) {
        const std::size_t space = s.find(' ');
        out += "\\fB" + escaped(s.substr(0, space)) + "\\fR";
        if (space != std::string::npos) out += escaped(s.substr(space));
        out += "\n";
    }
    out += ".fi\n";
    for (const ManualSection& s : page.sections) {
        out += s.subsection ? ".SS\n" + escaped(s.title) + "\n" : ".SH " + upper(s.title) + "\n";
        out += renderText(s.text);
    }
    return out;
}

}  // namespace zr80
