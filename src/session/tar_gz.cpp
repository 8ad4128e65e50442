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

bool appendHeader(std::string& tar, const std::string& name, std::uint64_t size, std::time_t mtime,
                  std::string& error) {
    std::string prefix, rest;
    if (!splitName(name, prefix, rest)) {
        error = "Name zu lang für das Archiv: " + name;
        return false;
    }
    char h[kBlock] = {};
    std::memcpy(h, rest.data(), rest.size());
    putOctal(h + 100, 8, 0600);   // mode
    putOctal(h + 108, 8, 0);      // uid
    putOctal(h + 116, 8, 0);      // gid
    putOctal(h + 124, 12, size);  // size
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

std::string tarGzArchive(const std::vector<TarFile>& files, std::time_t mtime, std::string& error,
                         const std::string& folder) {
    z_stream z{};
    // 15 bits of window, +16: a gzip wrapper (with no name and time 0).
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        error = "Archiv: zlib lässt sich nicht starten";
        return {};
    }
    // The tar stream is compressed as it is made, each file straight from
    // its content: no copy of the whole archive is ever held. The room the
    // result may need is reserved once; it is only touched as it fills.
    std::uint64_t tarSize = 2 * kBlock;
    for (const TarFile& file : files)
        tarSize += kBlock + (file.content.size() + kBlock - 1) / kBlock * kBlock;
    std::string out;
    out.reserve(static_cast<std::size_t>(tarSize + tarSize / 1000 + 64 * 1024));
    bool sound = true;
    bool ended = false;  // the gzip trailer is out
    const auto feed = [&](const char* data, std::size_t size, int flush) {
        constexpr std::size_t kChunk = std::size_t{1} << 20;
        if (!sound || (size == 0 && flush == Z_NO_FLUSH)) return;
        do {
            const std::size_t part = std::min(size, kChunk);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
            z.avail_in = static_cast<uInt>(part);
            data += part;
            size -= part;
            const int mode = size == 0 ? flush : Z_NO_FLUSH;
            int rc = Z_OK;
            do {
                char buf[64 * 1024];
                z.next_out = reinterpret_cast<Bytef*>(buf);
                z.avail_out = sizeof buf;
                rc = deflate(&z, mode);
                if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
                    sound = false;
                    return;
                }
                out.append(buf, sizeof buf - z.avail_out);
                ended = rc == Z_STREAM_END;
            } while (z.avail_out == 0 || (mode == Z_FINISH && rc == Z_OK));
        } while (size > 0);
    };
    static constexpr char kZeros[2 * kBlock] = {};
    for (const TarFile& file : files) {
        std::string header;
        if (file.name.empty()) error = "Archiv: eine Datei ohne Namen";
        if (file.name.empty() ||
            !appendHeader(header, folder.empty() ? file.name : folder + "/" + file.name,
                          file.content.size(), mtime, error)) {
            deflateEnd(&z);
            return {};
        }
        feed(header.data(), header.size(), Z_NO_FLUSH);
        feed(file.content.data(), file.content.size(), Z_NO_FLUSH);
        feed(kZeros, (kBlock - file.content.size() % kBlock) % kBlock, Z_NO_FLUSH);
    }
    feed(kZeros, 2 * kBlock, Z_FINISH);  // the end: two empty blocks
    deflateEnd(&z);
    if (!sound || !ended) {
        error = "Archiv: Komprimieren fehlgeschlagen";
        return {};
    }
    return out;
}

}  // namespace zr80
