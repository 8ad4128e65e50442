#include "session/tar_gz.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace zr80 {
namespace {

constexpr std::size_t kBlock = 512;

// `value` in octal, right-aligned with leading zeros, filling `width` - 1
// digits and a NUL.
void putOctal(char* field, std::size_t width, std::uint64_t value) {
    for (std::size_t i = width - 1; i-- > 0;) {
        field[i] = static_cast<char>('0' + (value & 7));
        value >>= 3;
    }
    field[width - 1] = '\0';
}

// Splits `name` into the header's prefix (up to 155 bytes) and name (up to
// 100 bytes) parts, cut at a '/'; false when it cannot be.
bool splitName(const std::string& name, std::string& prefix, std::string& rest) {
    if (name.size() <= 100) {
        prefix.clear();
        rest = name;
        return true;
    }
    for (std::size_t cut = std::min<std::size_t>(name.size() - 1, 155) + 1; cut-- > 0;) {
        if (name[cut] != '/') continue;
        if (name.size() - cut - 1 > 100 || name.size() - cut - 1 == 0) return false;
        prefix = name.substr(0, cut);
        rest = name.substr(cut + 1);
        return true;
    }
    return false;
}

bool appendHeader(std::string& tar, const TarFile& file, std::time_t mtime, std::string& error) {
    std::string prefix, rest;
    if (file.name.empty() || !splitName(file.name, prefix, rest)) {
        error = "Name zu lang für das Archiv: " + file.name;
        return false;
    }
    char h[kBlock] = {};
    std::memcpy(h, rest.data(), rest.size());
    putOctal(h + 100, 8, 0600);                  // mode
    putOctal(h + 108, 8, 0);                     // uid
    putOctal(h + 116, 8, 0);                     // gid
    putOctal(h + 124, 12, file.content.size());  // size
    putOctal(h + 136, 12, static_cast<std::uint64_t>(std::max<std::time_t>(0, mtime)));
    std::memset(h + 148, ' ', 8);      // checksum, counted as blanks
    h[156] = '0';                      // a regular file
    std::memcpy(h + 257, "ustar", 6);  // magic with its NUL
    std::memcpy(h + 263, "00", 2);     // version
    std::memcpy(h + 345, prefix.data(), prefix.size());
    unsigned sum = 0;
    for (const char c : h)
        sum += static_cast<unsigned char>(c);
    putOctal(h + 148, 7, sum);
    h[155] = ' ';
    tar.append(h, kBlock);
    return true;
}

}  // namespace

std::string tarGzArchive(const std::vector<TarFile>& files, std::time_t mtime, std::string& error) {
    std::string tar;
    for (const TarFile& file : files) {
        if (!appendHeader(tar, file, mtime, error)) return {};
        tar += file.content;
        tar.append((kBlock - file.content.size() % kBlock) % kBlock, '\0');
    }
    tar.append(2 * kBlock, '\0');  // the end: two empty blocks

    z_stream z{};
    // 15 bits of window, +16: a gzip wrapper (with no name and time 0).
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        error = "Archiv: zlib lässt sich nicht starten";
        return {};
    }
    std::string out(deflateBound(&z, static_cast<uLong>(tar.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(tar.data());
    z.avail_in = static_cast<uInt>(tar.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    const std::size_t written = z.total_out;
    deflateEnd(&z);
    if (rc != Z_STREAM_END) {
        error = "Archiv: Komprimieren fehlgeschlagen";
        return {};
    }
    out.resize(written);
    return out;
}

}  // namespace zr80
