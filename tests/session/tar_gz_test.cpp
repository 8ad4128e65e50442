// The support bundle's archive, unpacked by hand: zlib for the gzip layer,
// the tar headers field by field. (On Linux the bundle tests read whole
// bundles back with libarchive too.)
#include "session/tar_gz.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zr80 {
namespace {

// 15 + 16 asks zlib for the largest window and accepts a gzip wrapper only. Everything is inflated
// in one call into 8 MiB, so a larger tar would end without Z_STREAM_END and fail here.
std::string gunzip(const std::string& gz) {
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, 15 + 16), Z_OK);
    std::string out(8 << 20, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
    z.avail_in = static_cast<uInt>(gz.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&z, Z_FINISH);
    out.resize(z.total_out);
    inflateEnd(&z);
    EXPECT_EQ(rc, Z_STREAM_END) << "one whole gzip stream";
    return out;
}

// Stops at the first character that is no octal digit, so a closing NUL or space ends the number:
// "0000600" gives 6 * 64 = 384, the mode 0600.
std::uint64_t octal(const std::string& block, std::size_t at, std::size_t width) {
    std::uint64_t v = 0;
    for (std::size_t i = at; i < at + width && block[i] >= '0' && block[i] <= '7'; ++i)
        v = v * 8 + static_cast<std::uint64_t>(block[i] - '0');
    return v;
}

// A field filled to its full width has no NUL; find then gives npos and the whole width is kept.
std::string field(const std::string& block, std::size_t at, std::size_t width) {
    const std::string f = block.substr(at, width);
    return f.substr(0, f.find('\0'));
}

struct Unpacked {
    std::string name;
    std::string content;
    std::uint64_t mode = 0, mtime = 0;
};

// The files of a tar, checking every header's checksum and the end.
std::vector<Unpacked> untar(const std::string& tar) {
    std::vector<Unpacked> files;
    std::size_t at = 0;
    while (at + 512 <= tar.size()) {
        const std::string h = tar.substr(at, 512);
        if (h == std::string(512, '\0')) {
            // The rest must be exactly 1024 zero bytes, so padding to a larger record would fail
            // too.
            EXPECT_EQ(tar.substr(at), std::string(1024, '\0')) << "two empty blocks end it";
            return files;
        }
        // The checksum's own field, bytes 148 to 155, counts as eight spaces. The other bytes are
        // added unsigned, or UTF-8 names would give a different sum where char is signed.
        unsigned sum = 0;
        for (std::size_t i = 0; i < 512; ++i)
            sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(h[i]);
        EXPECT_EQ(octal(h, 148, 8), sum) << "checksum";
        EXPECT_EQ(field(h, 257, 6), "ustar");
        EXPECT_EQ(h[156], '0') << "a regular file";
        Unpacked f;
        const std::string prefix = field(h, 345, 155);
        f.name = (prefix.empty() ? "" : prefix + "/") + field(h, 0, 100);
        f.mode = octal(h, 100, 8);
        f.mtime = octal(h, 136, 12);
        const std::size_t size = octal(h, 124, 12);
        f.content = tar.substr(at + 512, size);
        files.push_back(f);
        // Content is padded to whole blocks: 1000 bytes take (1000 + 511) / 512 = 2 blocks, so the
        // next header is 512 + 1024 bytes on; an empty file takes its header alone.
        at += 512 + (size + 511) / 512 * 512;
    }
    ADD_FAILURE() << "no end blocks";
    return files;
}

// Bytes that do not compress, the same on every run.
std::string noise(std::size_t size) {
    std::string s(size, '\0');
    std::uint32_t x = 12345;
    for (char& c : s) {
        // The top byte is used because the low bits of such a generator repeat after few steps,
        // which zlib could compress.
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

TEST(TarGz, FilesComeBackWithNameContentModeAndTime) {
    // The folder has 33 + 90 = 123 bytes and the file name 64, too long together for the 100-byte
    // name field; cut at the last slash they fit prefix (155) and name.
    const std::string longFolder = "zr80-support_2026-12-16_14-30-00/" + std::string(90, 'a');
    const std::vector<TarFile> files = {
        {"top/info.txt", "Übersicht\n"},
        {"top/empty.txt", ""},
        {"top/block.bin", std::string(512, 'x')},
        {"top/odd.bin", std::string(1000, '\x01')},
        {longFolder + "/" + std::string(60, 'b') + ".txt", "long"},  // needs the prefix field
        {"top/noise.bin", noise(3 * 1024 * 1024 + 7)},               // more than one piece for zlib
    };
    std::string error;
    const std::string gz = tarGzArchive(files, 1765891800, error);
    ASSERT_EQ(error, "");
    const std::vector<Unpacked> back = untar(gunzip(gz));
    ASSERT_EQ(back.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].name);
        EXPECT_EQ(back[i].name, files[i].name);
        EXPECT_EQ(back[i].content, files[i].content);
        EXPECT_EQ(back[i].mode, 0600u);
        EXPECT_EQ(back[i].mtime, 1765891800u);
    }
    // Holds only while the time comes from the argument; a clock value in any header could differ
    // between the two calls.
    EXPECT_EQ(gz, tarGzArchive(files, 1765891800, error)) << "the same files, the same bytes";
}

TEST(TarGz, AFolderGoesBeforeEveryName) {
    std::string error;
    const std::vector<Unpacked> back =
        untar(gunzip(tarGzArchive({{"info.txt", "a"}, {"traces/x.trace", "b"}}, 0, error, "top")));
    ASSERT_EQ(error, "");
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].name, "top/info.txt");
    EXPECT_EQ(back[1].name, "top/traces/x.trace");
    EXPECT_EQ(back[1].content, "b");
    // Refused although the folder alone would make the path non-empty.
    EXPECT_EQ(tarGzArchive({{"", "x"}}, 0, error, "top"), "") << "no file without a name";
    EXPECT_NE(error, "");
}

TEST(TarGz, ANameThatFitsNoHeaderIsRefused) {
    const struct {
        const char* why;
        std::string name;
    } cases[] = {
        {"longer than 255 bytes", std::string(120, 'a') + "/" + std::string(140, 'b')},
        {"no cut at a slash fits", std::string(150, 'a')},
        {"the last part alone is longer than 100", "top/" + std::string(101, 'c')},
        {"empty", ""},
    };
    // Each refusal must give both an empty archive and a message; error is new in every pass, so
    // an earlier message cannot satisfy the check.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::string error;
        EXPECT_EQ(tarGzArchive({{c.name, "x"}}, 0, error), "");
        EXPECT_NE(error, "");
    }
}

}  // namespace
}  // namespace zr80
