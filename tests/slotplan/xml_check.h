/*
 * Checks a document in two passes over one shared position: the first decodes every byte as UTF-8
 * and tests each character, the second parses the markup by recursive descent. The parsing methods
 * expect the position at the start of their construct and move it past what they accept. On
 * failure they record a message and hand false up to run(), which returns the text. The first
 * message is kept, so later failures on the way out cannot hide the cause. An object serves one
 * document and one run, as the message is not reset.
 */
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace zr80::testing_support {

// A strict, small check of XML well-formedness: one root element, tags
// balanced, attributes quoted and not repeated, only the predefined and
// numeric entities, no '<' in attribute values, only XML characters in
// valid UTF-8. Returns what is wrong and where, or an empty string.
class XmlCheck {
  public:
    // Holds a view, not a copy: the text must outlive the checker.
    explicit XmlCheck(std::string_view doc) : s_(doc) {}

    std::string run() {
        // Comes first so that the parser can compare single bytes: in valid UTF-8 no byte of a
        // longer character can look like '<', '&' or a quote.
        if (!validChars()) return error_;
        skipSpace();
        if (starts("<?xml")) {
            const auto end = s_.find("?>", pos_);
            if (end == std::string_view::npos) return fail("open declaration");
            pos_ = end + 2;
        }
        miscellany();
        if (!starts("<")) return fail("no root element");
        if (!element()) return error_;
        miscellany();
        // miscellany() returns nothing, so an open comment after the root shows up in error_
        // alone.
        if (!error_.empty()) return error_;
        // For "<a/><b/>" the position is 4 of 8 here, so the second root is reported at 4.
        if (pos_ != s_.size()) return fail("content after the root element");
        return {};
    }

  private:
    std::string fail(const std::string& what) {
        // Keeps the first message. An unclosed comment before the root leaves the position at its
        // '<', so element() fails next for lack of a name, yet "open comment" stays.
        if (error_.empty()) error_ = what + " at " + std::to_string(pos_);
        return error_;
    }
    // Lets a parsing method record the message and return false in one statement.
    bool failed(const std::string& what) {
        fail(what);
        return false;
    }
    // Needs pos_ <= s_.size(), as substr throws beyond the end. At the end itself it yields an
    // empty view, which equals no non-empty token.
    bool starts(std::string_view t) const { return s_.substr(pos_, t.size()) == t; }
    void skipSpace() {
        while (pos_ < s_.size() &&
               (s_[pos_] == ' ' || s_[pos_] == '\n' || s_[pos_] == '\t' || s_[pos_] == '\r'))
            ++pos_;
    }
    static bool nameStart(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
    }
    static bool nameChar(char c) {
        return nameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
    }
    // An empty result means that no name starts here; the position is then unchanged.
    std::string name() {
        const std::size_t from = pos_;
        if (pos_ >= s_.size() || !nameStart(s_[pos_])) return {};
        while (pos_ < s_.size() && nameChar(s_[pos_]))
            ++pos_;
        return std::string(s_.substr(from, pos_ - from));
    }
    // Skips blanks and comments in any number and stops at the first thing that is neither.
    void miscellany() {
        for (;;) {
            skipSpace();
            if (!starts("<!--")) return;
            const auto end = s_.find("-->", pos_);
            if (end == std::string_view::npos) {
                fail("open comment");
                return;
            }
            pos_ = end + 3;
        }
    }
    // An entity reference at pos_ ('&'): predefined or numeric.
    bool reference() {
        const auto end = s_.find(';', pos_);
        if (end == std::string_view::npos) return failed("unterminated entity");
        const std::string_view ref = s_.substr(pos_ + 1, end - pos_ - 1);
        static const std::set<std::string_view> known{"amp", "lt", "gt", "quot", "apos"};
        bool ok = known.count(ref) > 0;
        // The size test makes ref[1] readable; a lone "#" stays a bad entity.
        if (!ok && ref.size() > 1 && ref[0] == '#') {
            // "#x41" gives the digits "41" in base 16 and "#65" gives "65" in base 10; both are
            // character 65.
            const bool hex = ref[1] == 'x';
            const std::string_view digits = ref.substr(hex ? 2 : 1);
            ok = !digits.empty();
            std::uint32_t cp = 0;
            for (char c : digits) {
                const bool dec = c >= '0' && c <= '9';
                const bool hx = hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
                if (!dec && !hx) ok = false;
                // Stops adding digits once the value is past the last code point. That keeps a
                // long digit string from wrapping round to a valid character, and the value
                // reached is still refused by xmlChar().
                if (ok && cp < 0x110000)
                    cp = cp * (hex ? 16u : 10u) +
                         static_cast<std::uint32_t>(dec ? c - '0' : (c | 0x20) - 'a' + 10);
            }
            ok = ok && xmlChar(cp);
        }
        if (!ok) return failed("bad entity &" + std::string(ref) + ";");
        pos_ = end + 1;
        return true;
    }
    // Parses one element with all it contains and calls itself for children, so the stack grows
    // with the nesting depth. Expects the position at '<' and leaves it after the element's last
    // '>'.
    bool element() {
        ++pos_;  // '<'
        const std::string tag = name();
        if (tag.empty()) return failed("element without name");
        std::set<std::string> attributes;
        for (;;) {
            // Remembered to tell whether a blank was skipped: in <a x="1"y="2"> none follows the
            // first value, so y is refused. The tag's end is tested before that, as it needs no
            // blank.
            const std::size_t before = pos_;
            skipSpace();
            if (starts("/>")) {
                pos_ += 2;
                return true;
            }
            if (starts(">")) {
                ++pos_;
                break;
            }
            if (pos_ == before) return failed("no blank before attribute");
            const std::string attr = name();
            if (attr.empty()) return failed("bad attribute name in <" + tag + ">");
            if (!attributes.insert(attr).second) return failed("attribute " + attr + " repeated");
            skipSpace();
            if (!starts("=")) return failed("attribute " + attr + " without value");
            ++pos_;
            skipSpace();
            if (pos_ >= s_.size() || (s_[pos_] != '"' && s_[pos_] != '\''))
                return failed("attribute " + attr + " not quoted");
            // The value runs to the same kind of quote, so the other kind may stand inside it.
            const char quote = s_[pos_++];
            while (pos_ < s_.size() && s_[pos_] != quote) {
                if (s_[pos_] == '<') return failed("'<' in attribute " + attr);
                if (s_[pos_] == '&') {
                    // reference() has moved past the ';' itself, so no further step is made here.
                    if (!reference()) return false;
                } else {
                    ++pos_;
                }
            }
            if (pos_ >= s_.size()) return failed("open attribute value");
            ++pos_;
        }
        // Content up to the matching end tag.
        for (;;) {
            if (pos_ >= s_.size()) return failed("<" + tag + "> not closed");
            if (starts("</")) {
                pos_ += 2;
                const std::string end = name();
                skipSpace();
                // In "<a><b></a></b>" the inner call for b meets "</a>" and fails, which is how
                // crossed tags are found.
                if (end != tag || !starts(">"))
                    return failed("</" + end + "> closes <" + tag + ">");
                ++pos_;
                return true;
            }
            // Tested before the plain '<' below, which would take a comment for an element without
            // a name.
            if (starts("<!--")) {
                const auto end = s_.find("-->", pos_);
                if (end == std::string_view::npos) return failed("open comment");
                pos_ = end + 3;
            } else if (starts("<")) {
                if (!element()) return false;
            } else if (s_[pos_] == '&') {
                if (!reference()) return false;
            } else if (starts("]]>")) {
                return failed("]]> in text");
            } else {
                ++pos_;
            }
        }
    }
    static bool xmlChar(std::uint32_t c) {
        // Leaves out the control characters except tab, line feed and carriage return, the
        // surrogates D800 to DFFF, and FFFE and FFFF.
        return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
               (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
    }
    // Valid UTF-8 of XML characters throughout.
    bool validChars() {
        for (std::size_t i = 0; i < s_.size();) {
            const auto c = static_cast<unsigned char>(s_[i]);
            // The lead byte gives the length. C0 and C1 could start overlong forms alone, and F5
            // upwards would exceed 10FFFF, so they count as invalid, as does a stray continuation
            // byte.
            const std::size_t n = c < 0x80                 ? 1
                                  : c >= 0xC2 && c <= 0xDF ? 2
                                  : c >= 0xE0 && c <= 0xEF ? 3
                                  : c >= 0xF0 && c <= 0xF4 ? 4
                                                           : 0;
            // Set for the error message, which then names the offset of the character's first
            // byte.
            pos_ = i;
            if (n == 0 || i + n > s_.size()) return failed("invalid UTF-8");
            std::uint32_t cp = n == 1 ? c : n == 2 ? c & 0x1Fu : n == 3 ? c & 0x0Fu : c & 0x07u;
            for (std::size_t k = 1; k < n; ++k) {
                const auto cc = static_cast<unsigned char>(s_[i + k]);
                if ((cc & 0xC0) != 0x80) return failed("invalid UTF-8");
                cp = (cp << 6) | (cc & 0x3Fu);
            }
            // The smallest code point that needs n bytes, indexed by n. E0 80 80 decodes to 0,
            // below 0x800, and is refused as overlong.
            const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
            if (cp < least[n] || !xmlChar(cp)) return failed("no XML character");
            i += n;
        }
        // Back to the start for the parser.
        pos_ = 0;
        return true;
    }

    std::string_view s_;
    std::size_t pos_ = 0;
    std::string error_;
};

// The checker is a temporary that ends with this call, so the view needs to be valid no longer
// than that.
inline std::string xmlWellFormedError(std::string_view doc) {
    return XmlCheck(doc).run();
}

}  // namespace zr80::testing_support
