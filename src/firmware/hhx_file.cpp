#include "firmware/hhx_file.h"

#include "model/printable.h"

#include <random>

#include "base/atomic_file.h"
#include "base/text_lines.h"
#include "firmware/hex_converter.h"
#include "model/str_to_int.h"

namespace zr80::firmware {
namespace {

// The two lines of a pair hold their payload at different columns, so a data line can only be read
// when its place in the pair is known.
constexpr std::size_t kFirstPayloadAt = 6;  // characters counted from 1
constexpr std::size_t kSecondPayloadAt = 3;
constexpr std::size_t kAddressDigits = 6;
constexpr std::size_t kWordDigits = 5;
constexpr std::size_t kChecksumDigits = 6;
constexpr char kDigits[] = "0123456789ABCDEF";

// Characters `from` (counted from 1) on, at most n of them; empty past the end.
std::string_view chars(std::string_view s, std::size_t from, std::size_t n) {
    // substr throws when it starts past the end, so a short line is turned into an empty field
    // here, which hexField then refuses.
    return from - 1 < s.size() ? s.substr(from - 1, n) : std::string_view();
}

// The value of exactly `digits` hexadecimal digits of either case.
bool hexField(std::string_view s, std::size_t digits, std::int64_t& value) {
    // The exact length makes a cut-off field an error instead of a smaller number.
    if (s.size() != digits) return false;
    std::int64_t v = 0;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else
            return false;
        v = v * 16 + d;
    }
    // Stored only after the last digit passed, so a failed call leaves the caller's value as it
    // was.
    value = v;
    return true;
}

// Writes the highest digit first, with leading zeros; bits above the field are lost, so the value
// must fit. Address 0x400 times 173 is 177152, written in six digits as 02B400.
void appendHex(std::string& out, std::int64_t value, std::size_t digits) {
    for (std::size_t k = digits; k-- > 0;)
        out.push_back(kDigits[(value >> (4 * k)) & 0xF]);
}

// The sum starts with a signed device code and % keeps the sign, so the second step lifts a
// negative remainder into range: -1 becomes 0xFFFFFF.
std::uint32_t checksumOf(std::int64_t sum) {
    const std::int64_t m = kHhxChecksumModulus;
    return static_cast<std::uint32_t>(((sum % m) + m) % m);
}

// The filler digits around checksum and payloads; the loader never reads them.
class FillerDigits {
  public:
    explicit FillerDigits(std::uint64_t seed) : engine_(seed) {}
    // Each digit takes one draw and uses its top four bits. The standard fixes the engine's
    // sequence, so a seed gives the same digits on any platform, as long as the order of the
    // append calls stays the same.
    void append(std::string& out, std::size_t n) {
        for (std::size_t k = 0; k < n; ++k)
            out.push_back(kDigits[engine_() >> 60]);
    }

  private:
    std::mt19937_64 engine_;
};

HhxLoad failed(HhxFault fault, std::size_t line, std::string detail, std::string reason,
               const FirmwareImage& base) {
    HhxLoad r;
    r.fault = fault;
    r.line = line;
    r.detail = std::move(detail);
    r.reason = std::move(reason);
    r.image = base;
    return r;
}

std::string lineText(std::size_t line) {
    return "line " + std::to_string(line) + ": ";
}

std::string zeile(std::size_t line) {
    return "Zeile " + std::to_string(line) + ": ";
}

}  // namespace

namespace {

HhxLoad loadLines(LineCursor lines, const FirmwareImage& base) {
    HhxLoad r;
    FirmwareImage& img = r.image;
    img = base;
    img.imageBottom = kImageLastWord;
    img.imageTop = 0;
    img.header = {};

    std::string_view line;
    bool checksumLine = false;
    while (lines.next(line)) {
        if (line.starts_with(':')) {
            checksumLine = true;
            break;
        }
        const std::string_view key = line.substr(0, 4);
        std::string* value = key == "-typ"   ? &img.header.typ
                             : key == "-dev" ? &img.header.dev
                             : key == "-fir" ? &img.header.fir
                             : key == "-con" ? &img.header.con
                             : key == "-rel" ? &img.header.rel
                                             : nullptr;
        if (value) value->assign(line.substr(4));
    }
    if (!checksumLine)
        return failed(HhxFault::noChecksumLine, 0, "no line begins with \":\"",
                      "keine Zeile beginnt mit \":\" - die Prüfsummenzeile fehlt", base);

    const std::size_t checksumLineNo = lines.count();
    std::int64_t checksum = 0;
    if (!hexField(chars(line, 2, kChecksumDigits), kChecksumDigits, checksum))
        return failed(HhxFault::notHexadecimal, checksumLineNo,
                      lineText(checksumLineNo) + "the checksum is not six hexadecimal digits",
                      zeile(checksumLineNo) + "die Prüfsumme sind keine sechs Hexadezimalziffern",
                      base);
    img.checksum = static_cast<std::uint32_t>(checksum);

    // The words the file names, beyond the image included.
    std::vector<bool> named(static_cast<std::size_t>(kFileLastWord) + 1, false);
    std::int32_t fileTop = 0;
    auto decode = [&](std::string_view payload, std::size_t lineNo) -> std::optional<HhxLoad> {
        std::int64_t field = 0;
        if (!hexField(payload.substr(0, kAddressDigits), kAddressDigits, field))
            return failed(HhxFault::notHexadecimal, lineNo,
                          lineText(lineNo) + "the address is not hexadecimal",
                          zeile(lineNo) + "die Adresse ist nicht hexadezimal", base);
        const std::int64_t a = field / kHhxAddressFactor;
        if (a + kHhxWordsPerLine - 1 > kFileLastWord)
            return failed(HhxFault::outsideImage, lineNo,
                          lineText(lineNo) + "words beyond the image",
                          zeile(lineNo) + "Wörter außerhalb des Firmware-Bereichs", base);
        for (std::int32_t k = 0; k < kHhxWordsPerLine; ++k) {
            const std::size_t at = kAddressDigits + static_cast<std::size_t>(k) * kWordDigits;
            if (!hexField(payload.substr(std::min(at, payload.size()), kWordDigits), kWordDigits,
                          field))
                return failed(HhxFault::notHexadecimal, lineNo,
                              lineText(lineNo) + "a word is not hexadecimal",
                              zeile(lineNo) + "ein Datenwort ist nicht hexadezimal", base);
            const std::int64_t address = a + k;
            const auto word =
                static_cast<std::uint16_t>(((field / kHhxDataFactor) ^ (address % 65536)) & 0xFFFF);
            named[static_cast<std::size_t>(address)] = true;
            if (address > kImageLastWord) {
                if (word != kWordBeyondImage)
                    return failed(HhxFault::dataBeyondImage, lineNo,
                                  lineText(lineNo) + "data for word " + std::to_string(address) +
                                      ", beyond the image",
                                  zeile(lineNo) + "Daten für Wort " + std::to_string(address) +
                                      ", außerhalb des Firmware-Bereichs",
                                  base);
                continue;
            }
            img.words[static_cast<std::size_t>(address)] = word;
        }
        const auto first = static_cast<std::int32_t>(a);
        const std::int32_t last = first + kHhxWordsPerLine - 1;
        fileTop = std::max(fileTop, last);
        if (first <= kImageLastWord) {
            img.imageTop = std::max(img.imageTop, std::min(last, kImageLastWord));
            img.imageBottom = std::min(img.imageBottom, first);
        }
        return std::nullopt;
    };

    // Data lines in pairs; a last line without its partner is not read.
    for (std::string_view first, second; lines.next(first) && lines.next(second);) {
        const std::size_t secondNo = lines.count();
        if (auto f = decode(chars(first, kFirstPayloadAt, kHhxPayloadLength), secondNo - 1))
            return *f;
        if (auto f = decode(chars(second, kSecondPayloadAt, kHhxPayloadLength), secondNo))
            return *f;
    }

    const std::string_view dev = img.header.dev;
    const std::size_t dot = dev.find('.');
    std::int32_t code = 0;
    if (dot == std::string_view::npos || !tryStrToInt(trim(dev.substr(0, dot)), code))
        return failed(HhxFault::noDeviceCode, 0, "\"-dev\" holds no device code",
                      "\"-dev\" enthält keine Gerätekennung", base);
    img.hhxDeviceCode = code;

    // The sum covers the words this file names, all 16 bits of each, those
    // beyond the image as the erased value they must hold. Words left from an
    // earlier load do not count: whether a file is sound must not depend on
    // what was loaded before it. The image then keeps 8 bits at odd
    // addresses, as the device does.
    std::int64_t sum = code;
    for (std::int32_t a = kFirmwareFirstWord; a <= fileTop; ++a) {
        if (!named[static_cast<std::size_t>(a)]) continue;
        sum += a <= kImageLastWord ? img.words[static_cast<std::size_t>(a)] : kWordBeyondImage;
    }
    if (checksumOf(sum) != img.checksum)
        return failed(HhxFault::checksumMismatch, checksumLineNo,
                      lineText(checksumLineNo) + "the checksum does not match the data",
                      zeile(checksumLineNo) + "die Prüfsumme passt nicht zu den Daten", base);
    for (std::int32_t a = img.imageBottom | 1; a <= img.imageTop; a += 2)
        img.words[static_cast<std::size_t>(a)] &= 0xFF;
    return r;
}

}  // namespace

HhxLoad parseHhxLines(const std::vector<std::string_view>& lines, const FirmwareImage& base) {
    return loadLines(LineCursor(lines), base);
}

bool parseHhxLines(const std::vector<std::string_view>& lines, FirmwareImage& image,
                   std::string& error) {
    // The caller's image serves as the base, so words the file does not name survive into the new
    // image.
    HhxLoad r = parseHhxLines(lines, image);
    if (!r.ok()) {
        error = std::move(r.detail);
        return false;
    }
    image = std::move(r.image);
    return true;
}

HhxLoad loadHhx(std::string_view text, const FirmwareImage& base) {
    return loadLines(LineCursor(text), base);
}

bool loadHhx(std::string_view text, FirmwareImage& image, std::string& error) {
    HhxLoad r = loadHhx(text, image);
    if (!r.ok()) {
        error = std::move(r.detail);
        return false;
    }
    image = std::move(r.image);
    return true;
}

std::string unreadableReason(const std::string& error) {
    return "die Datei lässt sich nicht lesen (" + error + ")";
}

HhxLoad loadHhxFile(const std::string& path, const FirmwareImage& base) {
    std::string content, error;
    if (!readWholeFile(path, content, error))
        return failed(HhxFault::unreadable, 0, error, unreadableReason(error), base);
    return loadHhx(content, base);
}

std::optional<std::pair<int, int>> hhxVersionNumber(std::string_view text) {
    const std::string t = trim(text);
    const std::size_t dot = t.find('.');
    std::int32_t high = 0;
    std::int32_t low = 0;
    if (dot == std::string::npos || !tryStrToInt(t.substr(0, dot), high) ||
        !tryStrToInt(t.substr(dot + 1), low) || high < 0 || low < 0)
        return std::nullopt;
    return std::pair<int, int>{high, low};
}

// Draws filler in writing order: the checksum line first, then before and after the payload of
// each data line. Changing that order changes the file a seed gives, though not what the loader
// reads from it.
std::vector<std::string> buildHhxLines(const std::vector<std::uint16_t>& words,
                                       std::int32_t endAddress, const HhxFileSettings& s,
                                       std::uint64_t seed) {
    // The same trimmed text goes into the "-dev" line and, as a number, into the checksum; the
    // loader takes the code from that line to check the sum.
    const std::string codeH = trim(s.codeH);
    const std::int32_t code = strToInt(codeH);  // a text that is no number stops here
    FillerDigits filler(seed);
    auto wordAt = [&words](std::int64_t a) -> std::int64_t {
        return static_cast<std::size_t>(a) < words.size() ? words[static_cast<std::size_t>(a)]
                                                          : kWordBeyondImage;
    };

    std::vector<std::string> lines;
    // An endAddress below 0x400, such as -1, would make the count negative; it then yields header
    // and checksum line only.
    const std::int32_t dataWords = std::max(0, endAddress - kFirmwareFirstWord + 1);
    lines.reserve(6 + static_cast<std::size_t>(dataWords / kHhxWordsPerLine) + 2);
    lines.push_back("-typ " + trim(s.typ));
    lines.push_back("-dev " + codeH + "." + trim(s.codeL));
    lines.push_back("-fir " + trim(s.firmH) + "." + trim(s.firmL));
    lines.push_back("-con 01.00");
    lines.push_back("-rel " + trim(s.date));

    // The loader sums whole line pairs, so both sums cover the same words when endAddress closes a
    // pair of 16, as the block end 0x7FF does.
    std::int64_t sum = code;
    for (std::int64_t a = kFirmwareFirstWord; a <= endAddress; ++a)
        sum += wordAt(a);
    std::string line = ":";
    appendHex(line, checksumOf(sum), kChecksumDigits);
    // One colon, 6 checksum digits and 42 filler digits make the 49 characters of a checksum line.
    filler.append(line, 7 * 6);
    lines.push_back(std::move(line));

    // The payload takes 46 characters and the colon one, so before and after must add up to 6 for
    // a full-length line.
    auto dataLine = [&](std::int64_t a, std::size_t before, std::size_t after) {
        std::string l;
        l.reserve(kHhxDataLineLength);
        l.push_back(':');
        filler.append(l, before);
        appendHex(l, a * kHhxAddressFactor, kAddressDigits);
        for (std::int64_t k = 0; k < kHhxWordsPerLine; ++k)
            appendHex(l, ((wordAt(a + k) ^ ((a + k) % 65536)) & 0xFFFF) * kHhxDataFactor,
                      kWordDigits);
        filler.append(l, after);
        lines.push_back(std::move(l));
    };
    // Each step covers 16 words in two lines, so a block of 0x400 words gives 64 pairs. A pair is
    // always written whole, because the loader skips a last line without a partner.
    for (std::int64_t a = kFirmwareFirstWord; a <= endAddress; a += 2 * kHhxWordsPerLine) {
        // Here 4 filler digits stand before the payload and 2 after it; in the second line it is 1
        // and 5.
        dataLine(a, kFirstPayloadAt - 2,
                 kHhxDataLineLength - kFirstPayloadAt + 1 - kHhxPayloadLength);
        dataLine(a + kHhxWordsPerLine, kSecondPayloadAt - 2,
                 kHhxDataLineLength - kSecondPayloadAt + 1 - kHhxPayloadLength);
    }
    return lines;
}

std::string hhxText(const std::vector<std::string>& lines) {
    std::string out;
    out.reserve(lines.size() * (kHhxDataLineLength + 2));
    for (const std::string& l : lines) {
        out.append(l);
        out.append("\r\n");
    }
    return out;
}

std::string writeHhxFile(const std::string& path, const std::vector<std::string>& lines) {
    return writeFileAtomically(path, hhxText(lines));
}

std::vector<std::string> loadedLines(const FirmwareImage& image, std::string_view name,
                                     std::string_view timeText) {
    // The buzzer counts as unknown here although hhxKindName has a name for it, so its file shows
    // "-unknown-" and gets the extra line with "11 (ZR80 Buzzer)".
    const bool known = image.hhxDeviceCode == protocol::kKindBase ||
                       image.hhxDeviceCode == protocol::kKindExtension;
    std::vector<std::string> lines{
        " ",
        std::string(timeText) + ":",
        "Firmwaredatei \"" + std::string(name) + "\" erfolgreich geladen.",
        " ",
        "file ready to program - press \"start update firmware\"",
        " ",
        // Header values come from the file: escaped like every outside text.
        "   - target device: " +
            (known ? printableText(image.header.typ) : std::string("-unknown-")),
        "   - firmware version hhx-file: " + printableText(image.header.fir),
        "   - firmware release date: " + printableText(image.header.rel),
        " ",
    };
    // "-unknown-" alone does not say which kind the file was made for.
    if (!known)
        lines.push_back("   - Gerätetyp laut Gerätecode: " + hhxKindText(image.hhxDeviceCode));
    return lines;
}

std::string loadFailedLine(std::string_view name) {
    return std::string(kMsgHhxFailed) + " " + std::string(name);
}

// Codes count from 1 and the list from 0, hence the subtraction. The comparison also guards the
// index, since a code read from a file can be any number.
std::string hhxKindName(std::int32_t deviceCode) {
    // The places between the extension and the buzzer are free, no kind.
    if (deviceCode == protocol::kKindBase || deviceCode == protocol::kKindExtension ||
        deviceCode == protocol::kKindBuzzer)
        return trim(kHhxTypeNames[static_cast<std::size_t>(deviceCode - 1)]);
    return "unbekannt";
}

std::string hhxKindText(std::int32_t deviceCode) {
    return std::to_string(deviceCode) + " (" + hhxKindName(deviceCode) + ")";
}

// The header values are trimmed but not escaped here; a caller that prints them must do that, as
// hhxInfoLines does. That function also picks out "kind" and "kindName" by key, so renaming them
// affects it.
std::vector<HhxInfoField> hhxInfo(const FirmwareImage& image) {
    const HhxHeader& h = image.header;
    return {
        {"typ", trim(h.typ), false},
        {"dev", trim(h.dev), false},
        {"fir", trim(h.fir), false},
        {"con", trim(h.con), false},
        {"rel", trim(h.rel), false},
        {"deviceCode", std::to_string(image.hhxDeviceCode), true},
        {"kind", std::to_string(image.hhxDeviceCode), true},
        {"kindName", hhxKindName(image.hhxDeviceCode), false},
        {"imageBottom", std::to_string(image.imageBottom), true},
        {"imageTop", std::to_string(image.imageTop), true},
        {"checksum", std::to_string(image.checksum), true},
    };
}

std::vector<std::string> hhxInfoLines(const FirmwareImage& image) {
    std::vector<std::string> lines;
    for (const HhxInfoField& f : hhxInfo(image)) {
        if (f.key == "kindName") continue;  // it stands on the line of kind
        const std::string value = f.key == "kind" ? hhxKindText(image.hhxDeviceCode) : f.value;
        lines.push_back(f.key + ": " + printableText(value));
    }
    return lines;
}

std::vector<std::string> hhxWordLines(const FirmwareImage& image, std::int32_t first,
                                      std::int32_t last) {
    std::vector<std::string> out;
    // The order of the tests matters: once first is not negative and last not below it, last can
    // be cast to an unsigned type. The limit is the whole word vector, so words outside
    // imageBottom to imageTop can be listed too.
    if (first < 0 || last < first || static_cast<std::size_t>(last) >= image.words.size())
        return out;
    out.reserve(static_cast<std::size_t>(last - first + 1));
    for (std::int32_t a = first; a <= last; ++a)
        out.push_back(std::to_string(a) + " " +
                      std::to_string(image.words[static_cast<std::size_t>(a)]));
    return out;
}

}  // namespace zr80::firmware
