/*
 * Moves one node's value between its record and the image cells it occupies, with `nv.kind`
 * choosing the layout. encodeNode and decodeNode mirror each other: byte kinds go through
 * walkBytes, which alone knows how bytes fall on even and odd addresses, while whole-cell kinds
 * use putCell and cellAt directly. nodeCells walks the same addresses without an image to tell
 * which cells a node holds, and also covers kinds the other two pass over, such as tRepeater and
 * tKombination. A change to the packing or to a kind's length range therefore has to agree across
 * all three.
 */
#include "model/cell_codec.h"

#include <cstdio>
#include <string>

#include "model/layout.h"
#include "model/str_to_int.h"

namespace zr80 {
namespace {

constexpr int kMaxTextLen = 21;
// Shorter than kMaxTextLen: a tZahlText of 14 to 21 bytes is written by encodeNode, but decodeNode
// leaves its record as it was.
constexpr int kMaxZahlTextReadLen = 13;
constexpr int kMaxNumberLen = 3;

bool isEven(std::int64_t a) {
    return (a & 1) == 0;
}

// Visits the addresses that `len` bytes starting at `addr` occupy: two bytes
// per even address, one per odd; an even address reached with one byte left
// still takes two. f(address, index of its first byte, byte count).
template <class F>
void walkBytes(std::int32_t addr, std::int32_t len, F&& f) {
    std::int64_t a = addr;
    for (std::int32_t pos = 0; pos < len; ++a) {
        const int n = isEven(a) ? 2 : 1;
        f(a, pos, n);
        pos += n;
    }
}

bool inImage(std::size_t size, std::int64_t a) {
    return a >= 0 && a < static_cast<std::int64_t>(size);
}

std::int32_t cellAt(std::span<const std::int32_t> image, std::int64_t a) {
    return inImage(image.size(), a) ? image[static_cast<std::size_t>(a)] : 0;
}

void putCell(std::span<std::int32_t> image, std::int64_t a, std::int32_t v) {
    if (inImage(image.size(), a)) image[static_cast<std::size_t>(a)] = v;
}

// Length of the longest prefix of s that is at most `limit` bytes and does
// not end inside a UTF-8 multi-byte character.
std::size_t utf8Prefix(const std::string& s, std::size_t limit) {
    // With "Grün" and a limit of 3 the cut falls on the second byte of "ü", so the result is 2 and
    // "Gr" remains.
    if (s.size() <= limit) return s.size();
    std::size_t n = limit;
    // Back up over continuation bytes to the lead byte of the character cut.
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

// Positions past the end of `bytes` give 0, so a short text also clears what a longer one left in
// the node's cells. The cast to unsigned char keeps bytes from 0x80 up from turning negative and
// filling the upper bits of the cell.
void writeBytes(std::span<std::int32_t> image, const TNodeValue& nv, const std::string& bytes) {
    auto byteAt = [&](std::int32_t pos) -> std::int32_t {
        return static_cast<std::size_t>(pos) < bytes.size() ? static_cast<unsigned char>(bytes[pos])
                                                            : 0;
    };
    walkBytes(nv.addr, nv.len, [&](std::int64_t a, std::int32_t pos, int n) {
        std::int32_t cell = byteAt(pos);
        if (n == 2) cell |= byteAt(pos + 1) << 8;
        putCell(image, a, cell);
    });
}

std::string readBytes(std::span<const std::int32_t> image, const TNodeValue& nv, bool limitToLen) {
    std::string out;
    // walkBytes cannot be stopped early, so this flag makes the remaining visits do nothing once a
    // zero byte is met.
    bool ended = false;
    walkBytes(nv.addr, nv.len, [&](std::int64_t a, std::int32_t, int n) {
        if (ended) return;
        const std::int32_t cell = cellAt(image, a);
        const auto lo = static_cast<char>(cell & 0xFF);
        if (lo == 0) {
            ended = true;
            return;
        }
        out.push_back(lo);
        // When the length ends on the low half of an even cell, the high half lies beyond it.
        // Without `limitToLen` that byte is taken too, and the text can be one byte longer than
        // `nv.len`.
        if (n == 2 && (!limitToLen || static_cast<std::int32_t>(out.size()) < nv.len)) {
            const auto hi = static_cast<char>((cell >> 8) & 0xFF);
            if (hi == 0) {
                ended = true;
                return;
            }
            out.push_back(hi);
        }
    });
    return out;
}

std::string twoDigits(std::int64_t v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2lld", static_cast<long long>(v));
    return buf;
}

std::string versionText(std::int32_t v) {
    if (v == 0) return "__.__";
    // Major number in the upper 16 bits, minor in the lower: 65538 gives "01.02".
    return twoDigits(v / 65536) + "." + twoDigits(v % 65536);
}

}  // namespace

void encodeNode(std::span<std::int32_t> image, const TNodeValue& nv) {
    switch (nv.kind) {
        case tWert:
        case tZahl:
        case tEingang:
        case tAusgang: {
            if (nv.len < 1 || nv.len > kMaxNumberLen) return;
            // The value's bytes, lowest first; bytes beyond them are 0.
            const auto raw = static_cast<std::uint32_t>(nv.value);
            // A length of 1 at an even address still stores two bytes, so 300 survives there
            // whole. The fourth byte is not reached with lengths up to 3: -1 over three bytes
            // reads back as 16777215 at factor 1.
            std::string bytes(4, '\0');
            for (std::size_t k = 0; k < 4; ++k)
                bytes[k] = static_cast<char>((raw >> (8 * k)) & 0xFFu);
            writeBytes(image, nv, bytes);
            return;
        }
        case tText:
        case tZahlText: {
            if (nv.len < 1 || nv.len > kMaxTextLen) return;
            std::string padded = nv.text;
            const auto len = static_cast<std::size_t>(nv.len);
            // Short texts are right-aligned with leading blanks: "AB" in five bytes becomes three
            // blanks and "AB". Padding counts bytes, not characters.
            if (padded.size() < len) padded.insert(0, len - padded.size(), ' ');
            padded.resize(utf8Prefix(padded, len));
            writeBytes(image, nv, padded);
            return;
        }
        case tComboT: {
            if (nv.len < 1 || nv.len > kMaxTextLen) return;
            std::string t = nv.text;
            // No padding here: the zero bytes that writeBytes adds mark the end of a shorter text,
            // and a text of full length has no end mark.
            t.resize(utf8Prefix(t, static_cast<std::size_t>(nv.len)));
            writeBytes(image, nv, t);
            return;
        }
        case tComboI:
        case tVersion:
            putCell(image, nv.addr, nv.value);
            return;
        case tDatum: {
            // The upper half is the year, the lower half month × 256 + day: 1575967 splits into 24
            // and 3103, which decodeNode shows as "31.12.2024".
            const std::int32_t high = nv.value / 65536;
            putCell(image, nv.addr, nv.value - high * 65536);
            putCell(image, static_cast<std::int64_t>(nv.addr) + 1, high);
            return;
        }
        default:
            return;
    }
}

void decodeNode(std::span<const std::int32_t> image, TNodeValue& nv) {
    switch (nv.kind) {
        case tWert:
        case tZahl:
        case tEingang:
        case tAusgang: {
            if (nv.len < 1 || nv.len > kMaxNumberLen) return;
            std::int64_t sum = 0;
            // Starting the weight at the factor scales the whole sum. At factor 1, cells 4660 and
            // 5 from an even address give 4660 + 5 × 65536 = 332340. Cells are not masked to their
            // width, so a value too wide for its cell enters the sum in full.
            std::int64_t weight = nv.factor;
            walkBytes(nv.addr, nv.len, [&](std::int64_t a, std::int32_t, int) {
                sum += static_cast<std::int64_t>(cellAt(image, a)) * weight;
                weight *= isEven(a) ? 65536 : 256;
            });
            nv.value = static_cast<std::int32_t>(sum);
            return;
        }
        case tText:
            if (nv.len < 1 || nv.len > kMaxTextLen) return;
            nv.text = readBytes(image, nv, false);
            return;
        case tZahlText: {
            if (nv.len < 1 || nv.len > kMaxZahlTextReadLen) return;
            std::string t = readBytes(image, nv, false);
            if (t.empty()) t = nv.defText;
            // Converted before the record is touched, since strToInt may throw; value and text
            // change together or not at all.
            const std::int32_t v = strToInt(t);
            nv.value = v;
            nv.text = std::move(t);
            return;
        }
        case tComboT:
            if (nv.len < 1 || nv.len > kMaxTextLen) return;
            nv.text = readBytes(image, nv, true);
            return;
        case tComboI:
            nv.value = cellAt(image, nv.addr);
            return;
        case tVersion:
            nv.value = cellAt(image, nv.addr);
            nv.text = versionText(nv.value);
            return;
        case tDatum: {
            // Only the text is set; `nv.value` keeps what it held before.
            const std::int32_t dm = cellAt(image, nv.addr);
            const std::int32_t year = cellAt(image, static_cast<std::int64_t>(nv.addr) + 1);
            nv.text =
                twoDigits(dm & 0xFF) + "." + twoDigits((dm >> 8) & 0xFF) + ".20" + twoDigits(year);
            return;
        }
        default:
            return;
    }
}

// Addresses are not checked against the image size, so a caller that indexes with them must do so
// itself.
std::vector<std::int32_t> nodeCells(const TNodeValue& nv, int index) {
    constexpr int kKombinationCells = 8;  // four terms of a word and a flag cell
    std::vector<std::int32_t> out;
    const auto bytes = [&](int maxLen) {
        if (nv.len >= 1 && nv.len <= maxLen)
            walkBytes(nv.addr, nv.len, [&](std::int64_t a, int, int) {
                out.push_back(static_cast<std::int32_t>(a));
            });
    };
    switch (nv.kind) {
        case tWert:
        case tZahl:
        case tEingang:
        case tAusgang:
            bytes(kMaxNumberLen);
            break;
        case tText:
        case tZahlText:
        case tComboT:
            bytes(kMaxTextLen);
            break;
        case tComboI:
        case tVersion:
        case tSonderfunktion:
        case tRxDzusatz:
            out.push_back(nv.addr);
            break;
        case tDatum:
            out = {nv.addr, nv.addr + 1};
            break;
        case tRepeater:
            out = {nv.addr, nv.addr + kRepeaterHigh};
            break;
        case tKombination:
            for (int k = 0; k < kKombinationCells; ++k)
                out.push_back(nv.addr + k);
            break;
        case tRxD:
            // The divisor goes with the baud rate; the module node speaks for both.
            out.push_back(slotAddress(index / kBlockSize - 1, index % kBlockSize / kSlotSize) +
                          kRsBaudDivisor);
            break;
        default:
            break;
    }
    return out;
}

}  // namespace zr80
