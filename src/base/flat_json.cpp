/*
 * Writes and reads a small subset of JSON: one object whose values are strings or signed 64-bit
 * whole numbers, with no nesting. Writing walks the entries in order and quotes keys and string
 * values through one helper. Reading runs a recursive-descent parser over a view of the text, with
 * a position and a line counter shared by its methods. The first problem ends the parse: the
 * failing step stores a message with the line number, and false travels up until the caller gets
 * an empty optional.
 */
#include "base/flat_json.h"

#include <charconv>
#include <set>

namespace zr80::json {

namespace {

void appendQuoted(std::string& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char c : s) {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass the test for
        // control characters below; the unsigned copy prevents that.
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (u < 0x20) {
                    out += "\\u00";
                    out += kHex[u >> 4];
                    out += kHex[u & 0xF];
                } else {
                    out += c;  // UTF-8 goes through as it is
                }
        }
    }
    out += '"';
}

// Encodes one code point in one to four bytes: 0xFC gives C3 BC, 0x1F600 gives F0 9F 98 80.
// Surrogates are not checked here; readString() has to reject or combine them first.
void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Good for a single parse, since the position and line are never reset. It holds only a view, so
// the text must outlive it; the parsed keys and strings are copies.
class Parser {
  public:
    explicit Parser(std::string_view text) : text_(text) {}

    std::optional<Object> parse(std::string& error) {
        Object object;
        if (!parseInto(object, error)) return std::nullopt;
        return object;
    }

  private:
    bool parseInto(Object& object, std::string& error) {
        std::set<std::string, std::less<>> keys;
        skipSpace();
        if (!take('{')) return fail(error, "expected '{'");
        skipSpace();
        if (!take('}')) {
            while (true) {
                skipSpace();
                if (peek() != '"') return fail(error, "expected a key in double quotes");
                std::string key;
                if (!readString(key, error)) return false;
                if (!keys.insert(key).second) return fail(error, "key '" + key + "' given twice");
                skipSpace();
                if (!take(':')) return fail(error, "expected ':'");
                skipSpace();
                Value value;
                if (!readValue(value, error)) return false;
                object.emplace_back(std::move(key), std::move(value));
                skipSpace();
                // After a comma the loop insists on another key, so a trailing comma as in
                // {"a":1,} is refused.
                if (take(',')) continue;
                if (take('}')) break;
                return fail(error, "expected ',' or '}'");
            }
        }
        skipSpace();
        if (pos_ != text_.size()) return fail(error, "text after the closing '}'");
        return true;
    }

    // Gives '\0' at the end of the text, which matches no character the callers look for, so they
    // need no bounds check of their own.
    char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
    bool take(char c) {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    // The only place that counts lines. That is enough because a raw line break is accepted only
    // between tokens; readString() refuses one inside a string.
    void skipSpace() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == '\n') {
                ++line_;
            } else if (c != ' ' && c != '\t' && c != '\r') {
                return;
            }
            ++pos_;
        }
    }
    // Returns false so that callers can report and leave in one statement.
    bool fail(std::string& error, const std::string& what) const {
        error = "line " + std::to_string(line_) + ": " + what;
        return false;
    }

    // Takes exactly four hex digits. from_chars accepts neither a sign nor a 0x prefix for an
    // unsigned value, and the end check catches a run that stops early, as in "12G4". On failure
    // the position stays put.
    bool readHex4(std::uint32_t& v) {
        if (text_.size() - pos_ < 4) return false;
        const auto [end, ec] = std::from_chars(text_.data() + pos_, text_.data() + pos_ + 4, v, 16);
        if (ec != std::errc{} || end != text_.data() + pos_ + 4) return false;
        pos_ += 4;
        return true;
    }

    // Expects the position on the opening quote, which both callers have checked with peek(), and
    // leaves it just after the closing one.
    bool readString(std::string& out, std::string& error) {
        ++pos_;  // the opening quote
        while (true) {
            if (pos_ >= text_.size()) return fail(error, "unterminated string");
            const char c = text_[pos_++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20)
                return fail(error, "control character inside a string");
            if (c != '\\') {
                out += c;
                continue;
            }
            // If the text ends after the backslash, peek() gives '\0' and the default case reports
            // a bad escape.
            const char e = peek();
            ++pos_;
            switch (e) {
                case '"':
                case '\\':
                case '/':
                    out += e;
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    std::uint32_t cp = 0;
                    if (!readHex4(cp)) return fail(error, "bad \\u escape");
                    // A low surrogate is valid only as the second half of a pair, which the next
                    // branch consumes; one met here stands alone.
                    if (cp >= 0xDC00 && cp <= 0xDFFF)
                        return fail(error, "unpaired surrogate in \\u escape");
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        std::uint32_t low = 0;
                        if (!take('\\') || !take('u') || !readHex4(low) || low < 0xDC00 ||
                            low > 0xDFFF)
                            return fail(error, "unpaired surrogate in \\u escape");
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    }
                    appendUtf8(out, cp);
                    break;
                }
                default:
                    return fail(error, "bad escape in a string");
            }
        }
    }

    // Tells the type by the first character. Literals such as true and null are refused along with
    // everything else that starts neither a string nor a number.
    bool readValue(Value& value, std::string& error) {
        const char c = peek();
        if (c == '"') {
            std::string s;
            if (!readString(s, error)) return false;
            value = std::move(s);
            return true;
        }
        if (c == '{' || c == '[') return fail(error, "nested objects and lists are not supported");
        if (c != '-' && (c < '0' || c > '9'))
            return fail(error, "expected a string or a whole number");
        const std::size_t start = pos_;
        if (c == '-') ++pos_;
        const std::size_t digits = pos_;
        while (peek() >= '0' && peek() <= '9')
            ++pos_;
        if (pos_ == digits) return fail(error, "expected digits after '-'");
        // A lone 0 passes, and so does -0, which is stored as 0; 007 and -01 do not.
        if (text_[digits] == '0' && pos_ - digits > 1)
            return fail(error, "leading zeros in a number");
        if (peek() == '.' || peek() == 'e' || peek() == 'E')
            return fail(error, "only whole numbers are supported");
        std::int64_t n = 0;
        // The minus sign is converted together with the digits, so the smallest 64-bit value,
        // -9223372036854775808, can be read; negating afterwards would overflow. Without the sign
        // the same digits are out of range.
        const auto [end, ec] = std::from_chars(text_.data() + start, text_.data() + pos_, n);
        if (ec != std::errc{} || end != text_.data() + pos_)
            return fail(error, "number out of range");
        value = n;
        return true;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    int line_ = 1;
};

}  // namespace

// Puts one entry on each line, indented by two spaces, and keeps the order of `object`. An empty
// object becomes "{" and "}" on two lines, which parseFlatObject() reads back as empty.
std::string writeFlatObject(const Object& object) {
    std::string out = "{\n";
    for (std::size_t i = 0; i < object.size(); ++i) {
        out += "  ";
        appendQuoted(out, object[i].first);
        out += ": ";
        if (const auto* n = std::get_if<std::int64_t>(&object[i].second))
            out += std::to_string(*n);
        else
            appendQuoted(out, std::get<std::string>(object[i].second));
        out += i + 1 < object.size() ? ",\n" : "\n";
    }
    out += "}\n";
    return out;
}

// `error` is written only on failure; after a success it still holds whatever the caller had in
// it.
std::optional<Object> parseFlatObject(std::string_view text, std::string& error) {
    return Parser(text).parse(error);
}

}  // namespace zr80::json
