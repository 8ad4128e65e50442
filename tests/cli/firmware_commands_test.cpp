// zr80ctl hex2hhx, hhx-info and hhx2hex: a HEX file through the converter,
// the firmware file's values and words back, and its image as HEX again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "cli_run.h"

namespace zr80::cli::testing {
namespace {

// Gives each test a small valid HEX file, a.hex, which the tests convert or set beside damaged
// ones.
class CliFirmware : public CliFiles {
  protected:
    // The record's last byte makes the sum of all its bytes zero modulo 256: 10 + 08 + the data
    // sum 78 is 90 hex, and 100 - 90 = 70. Binary mode keeps the CR LF line ends exactly as
    // written.
    void SetUp() override {
        // 16 bytes at byte address 0x800, word address 0x400.
        std::ofstream(path("a.hex"), std::ios::binary)
            << ":020000040000FA\r\n"
               ":10080000000102030405060708090A0B0C0D0E0F70\r\n"
               ":00000001FF\r\n";
    }
};

TEST_F(CliFirmware, ConvertThenDescribe) {
    const CliRun c = run({"hex2hhx", path("a.hex"), path("a.hhx"), "--type", "ZR80 Buzzer",
                          "--firmware", "0.31", "--date", "01.02.2026"});
    ASSERT_EQ(c.rc, 0) << c.out << c.err;
    // The data fill only words 1024 to 1031, but the image is carried on to the end of its block
    // of 1024 words, 1024 + 1023 = 2047.
    EXPECT_NE(c.out.find("finale Endadresse: 2047"), std::string::npos) << c.out;

    const CliRun info = run({"hhx-info", path("a.hhx"), "--words", "1024-1027"});
    EXPECT_EQ(info.rc, 0) << info.err;
    const auto l = lines(info.out);
    // Ten lines describe the file and four follow for the requested words, as the range includes
    // both ends. The first word is therefore at l[10].
    ASSERT_EQ(l.size(), 14u) << info.out;
    EXPECT_EQ(l[0], "typ: ZR80 Buzzer");
    EXPECT_EQ(l[1], "dev: 11.1");
    EXPECT_EQ(l[2], "fir: 0.31");
    EXPECT_EQ(l[4], "rel: 01.02.2026");
    EXPECT_EQ(l[5], "deviceCode: 11");
    EXPECT_EQ(l[6], "kind: 11 (ZR80 Buzzer)");
    EXPECT_EQ(l[7], "imageBottom: 1024");
    EXPECT_EQ(l[8], "imageTop: 2047");
    // Byte 2n + 256 x byte 2n+1; odd words keep 8 bits.
    EXPECT_EQ(l[10], "1024 256");
    // Bytes 02 03 form word 1025, whose high byte 03 is dropped, leaving 2. Word 1026 is even and
    // keeps both bytes: 4 + 256 x 5 = 1284.
    EXPECT_EQ(l[11], "1025 2");
    EXPECT_EQ(l[12], "1026 1284");
    EXPECT_EQ(l[13], "1027 6");

    // A range with equal ends asks for one word. JSON lists the bare values, without the addresses
    // that the text form puts before them.
    const CliRun json = run({"hhx-info", path("a.hhx"), "--json", "--words", "1026-1026"});
    EXPECT_NE(json.out.find("{\"typ\":\"ZR80 Buzzer\",\"dev\":\"11.1\","), std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("\"deviceCode\":11,\"kind\":11,\"kindName\":\"ZR80 Buzzer\","),
              std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("\"words\":[1284]"), std::string::npos) << json.out;
}

// Reads the file byte for byte, so that CR LF can be compared too. A file that cannot be opened
// gives an empty string, which then fails the comparisons of the caller.
std::string fileText(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(CliFirmware, FirmwareFileBackToHexAndAgain) {
    // Data in two blocks, the second above 64 KiB, with a gap in the first;
    // program words as a toolchain writes them, four bytes each, the last 00.
    std::ofstream(path("two.hex"), std::ios::binary)
        << ":020000040000FA\r\n"
           ":10080000000102000405060008090A000C0D0E0094\r\n"
           ":04090000A1B2C300DD\r\n"
           ":020000040001F9\r\n"
           ":040400001122330092\r\n"
           ":00000001FF\r\n";
    // Both conversions use the same options; otherwise the descriptions compared at the end would
    // differ in their header values.
    const std::vector<std::string> options{"--type", "ZR80X4in4out", "--firmware",
                                           "1.2",    "--date",       "01.02.2026"};
    auto hex2hhx = [&](const char* in, const char* outFile) {
        std::vector<std::string> args{"hex2hhx", path(in), path(outFile)};
        args.insert(args.end(), options.begin(), options.end());
        const CliRun r = run(args);
        EXPECT_EQ(r.rc, 0) << r.out << r.err;
    };
    hex2hhx("two.hex", "a.hhx");
    // The old content has to vanish completely: if the command appended to it, the check of the
    // first record below would fail.
    std::ofstream(path("back.hex"), std::ios::binary) << "an older file, replaced";
    const CliRun back = run({"hhx2hex", path("a.hhx"), path("back.hex")});
    ASSERT_EQ(back.rc, 0) << back.out << back.err;
    EXPECT_EQ(back.out, "");
    const std::string text = fileText(path("back.hex"));
    // The third record is gap filler: FF for each byte except the fourth of every group, the high
    // byte of an odd word, which is written as 00. This matches the toolchain's layout of program
    // words.
    EXPECT_TRUE(
        text.starts_with(":020000040000FA\r\n:10080000000102000405060008090A000C0D0E0094\r\n"
                         ":10081000FFFFFF00FFFFFF00FFFFFF00FFFFFF00E4\r\n"))
        << text.substr(0, 200);
    EXPECT_TRUE(text.ends_with("\r\n:00000001FF\r\n"));

    // Closes the circle: the HEX file just written becomes a second firmware file, which must
    // describe the same image as the first.
    hex2hhx("back.hex", "b.hhx");
    // The same decoded image up to the end of the last data word's block.
    const std::string top = std::to_string(0x83FF);
    const CliRun first = run({"hhx-info", path("a.hhx"), "--words", "1024-" + top});
    const CliRun again = run({"hhx-info", path("b.hhx"), "--words", "1024-" + top});
    ASSERT_EQ(first.rc, 0) << first.err;
    // The last data lie at byte address 0x10400, which is word 0x8200, and the block of 1024 words
    // around it ends at 0x83FF.
    EXPECT_NE(first.out.find("imageTop: " + top + "\n"), std::string::npos)
        << first.out.substr(0, 400);
    // Byte address 0x900 is word 0x480 = 1152, and bytes A1 B2 give 161 + 256 x 178 = 45729. The
    // line break in front makes sure that 1152 is matched as an address at the start of a line.
    EXPECT_NE(first.out.find("\n1152 45729\n1153 195\n1154 65535\n"), std::string::npos)
        << "words 0x480 to 0x482: B2A1, C3, a gap";
    // The extended address record puts this block at 0x10400, so halving gives word 33280; bytes
    // 11 22 make 17 + 256 x 34 = 8721.
    EXPECT_NE(first.out.find("\n33280 8721\n33281 51\n"), std::string::npos)
        << "words 0x8200 and 0x8201: 2211, 33";
    // All lines but the checksum, which sums the words as the files hold
    // them: the first file has its gaps as FFFF, the high byte of odd words
    // included, which the loader drops and the HEX written back holds as 00.
    auto withoutChecksum = [](const std::string& out) {
        auto l = lines(out);
        std::erase_if(l, [](const std::string& s) { return s.starts_with("checksum: "); });
        return l;
    };
    ASSERT_EQ(again.rc, 0) << again.err;
    EXPECT_EQ(withoutChecksum(again.out), withoutChecksum(first.out));
    // Compares the unfiltered line counts, because a checksum line present in only one of the
    // outputs would go unnoticed once the filter has removed it.
    EXPECT_EQ(lines(again.out).size(), lines(first.out).size());
}

TEST_F(CliFirmware, FirmwareFileBackToHexRefused) {
    struct Case {
        std::vector<std::string> args;
        int rc;
        const char* says;
    };
    std::ofstream(path("bad.hhx"), std::ios::binary) << "-dev 1.1\r\n";
    // A firmware file without data lines (the converter makes none such).
    std::ofstream(path("empty.hhx"), std::ios::binary)
        << "-dev 1.1\r\n:000001" + std::string(42, '0') + "\r\n";
    // A valid firmware file, so that the cases using it can fail only because of the output path
    // or the number of arguments.
    ASSERT_EQ(run({"hex2hhx", path("a.hex"), path("a.hhx")}).rc, 0);
    // Status 1 stands for a file that cannot be read, used or written, status 2 for a wrong
    // command line.
    const Case cases[] = {
        {{"hhx2hex", path("bad.hhx"), path("x.hex")}, 1, "bad.hhx: no line begins with"},
        {{"hhx2hex", path("none.hhx"), path("x.hex")}, 1, "none.hhx"},
        {{"hhx2hex", path("empty.hhx"), path("x.hex")},
         1,
         "empty.hhx: the firmware file holds no data lines"},
        {{"hhx2hex", path("a.hhx"), path("no-such-folder/x.hex")}, 1, "no-such-folder"},
        {{"hhx2hex", path("a.hhx")}, 2, "missing argument"},
        {{"hhx2hex", path("a.hhx"), path("x.hex"), path("y.hex")}, 2, "unexpected argument"},
    };
    for (const Case& c : cases) {
        const CliRun r = run(c.args);
        EXPECT_EQ(r.rc, c.rc) << joined(c.args) << r.out << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << joined(c.args) << r.err;
    }
    // Most of the cases name x.hex as their output, so one check after the loop covers them
    // together.
    EXPECT_FALSE(std::filesystem::exists(path("x.hex"))) << "nothing written on a failure";
    // The command reports a missing output folder and does not create it.
    EXPECT_FALSE(std::filesystem::exists(dir / "no-such-folder"));

    const CliRun help = run({"hhx2hex", "--help"});
    EXPECT_EQ(help.rc, 0);
    EXPECT_TRUE(help.out.starts_with("usage: zr80ctl hhx2hex FILE.hhx OUT.hex\n")) << help.out;
    EXPECT_NE(help.out.find("Exit status: 0 OUT.hex written; 1"), std::string::npos) << help.out;
    EXPECT_NE(run({"--help"}).out.find("  hhx2hex FILE.hhx OUT.hex\n"), std::string::npos);
}

TEST_F(CliFirmware, MistakesAndDamage) {
    struct Case {
        std::vector<std::string> args;
        int rc;
        const char* says;
    };
    // The same record as in a.hex, but with checksum 71 where the bytes call for 70.
    std::ofstream(path("bad.hex"), std::ios::binary)
        << ":10080000000102030405060708090A0B0C0D0E0F71\r\n";
    std::ofstream(path("bad.hhx"), std::ios::binary) << "-dev 1.1\r\n";
    // 31.02.2026 has the right form but is no calendar day, and 9-1 runs backwards. That last case
    // names a HEX file where a firmware file belongs and still ends with status 2, so the mistake
    // in the option is reported ahead of the one in the file.
    const Case cases[] = {
        {{"hex2hhx", path("a.hex"), path("x.hhx"), "--code", "x"}, 2, "--code"},
        {{"hex2hhx", path("a.hex"), path("x.hhx"), "--date", "31.02.2026"}, 2, "--date"},
        {{"hex2hhx", path("a.hex"), path("x.hhx"), "--type", "toaster"}, 2, "--type"},
        {{"hex2hhx", path("bad.hex"), path("x.hhx")}, 1, ""},
        {{"hhx-info", path("bad.hhx")}, 1, "bad.hhx"},
        {{"hhx-info", path("a.hex"), "--words", "9-1"}, 2, "--words"},
    };
    for (const Case& c : cases) {
        const CliRun r = run(c.args);
        EXPECT_EQ(r.rc, c.rc) << joined(c.args) << r.out << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << joined(c.args) << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(path("x.hhx"))) << "nothing written on a failure";
}

// A refused HEX file is one line on stderr with its place; what the file
// will not carry is named there too; --json gives the outcome alone.
TEST_F(CliFirmware, RefusalsNameTheLineAndJsonTellsTheOutcome) {
    struct Case {
        const char* hex;
        const char* err;
    };
    // The first record has a correct checksum, 01 + 02 + 10 + ED = 100 hex, so it is refused for
    // its length alone. In the last two cases the data record is good and only the order or the
    // blank line is at fault.
    const Case cases[] = {
        {":0100000210ED\r\n:00000001FF\r\n", "line 1: record type 0x02 needs 2 data bytes, has 1"},
        {":00000001FF\r\n", "no data in the firmware image"},
        {":10080000000102030405060708090A0B0C0D0E0F70\r\n\r\n:00000001FF\r\n",
         "line 2: blank line before the end-of-file record"},
        {":00000001FF\r\n:10080000000102030405060708090A0B0C0D0E0F70\r\n",
         "line 2: data after the end-of-file record"},
    };
    for (const Case& c : cases) {
        std::ofstream(path("r.hex"), std::ios::binary | std::ios::trunc) << c.hex;
        const CliRun r = run({"hex2hhx", path("r.hex"), path("r.hhx")});
        EXPECT_EQ(r.rc, 1) << c.hex;
        // Compares the whole of stderr, so a second message or a missing file name would fail. The
        // log on stdout repeats the reason without the path.
        EXPECT_EQ(r.err, "zr80ctl: hex2hhx: " + path("r.hex") + ": " + c.err + "\n");
        EXPECT_NE(r.out.find("FEHLER load and parse Datei HEX\n" + std::string(c.err) + "\n"),
                  std::string::npos)
            << r.out;
        EXPECT_FALSE(std::filesystem::exists(path("r.hhx")));
    }
    // 16 bytes beyond the image besides the good ones.
    std::ofstream(path("d.hex"), std::ios::binary)
        << ":10080000000102030405060708090A0B0C0D0E0F70\r\n"
           ":020000040003F7\r\n"
           ":10000000000102030405060708090A0B0C0D0E0F78\r\n"
           ":00000001FF\r\n";
    // The record type 04 with value 3 moves the second block to byte address 0x30000 = 196608,
    // which is word 0x18000 and lies above the last image word 0x157F7.
    const CliRun j = run({"hex2hhx", path("d.hex"), path("d.hhx"), "--json"});
    // Dropped data do not make the conversion fail: the file is written with the rest, and the
    // loss appears both in the JSON and on stderr.
    ASSERT_EQ(j.rc, 0) << j.err;
    // rfind with position 0 can match only at the very beginning, so this tests how the output
    // starts.
    EXPECT_EQ(j.out.rfind("{\"imageBottom\":1024,\"imageTop\":2047,\"checksum\":", 0), 0u) << j.out;
    EXPECT_NE(j.out.find("\"dropped\":[{\"from\":196608,\"to\":196623,\"bytes\":16,"),
              std::string::npos)
        << j.out;
    EXPECT_NE(j.out.find("\"log\":[\"addr: 2048  Länge: 16  typ: 0  \""), std::string::npos)
        << j.out;
    // The first line break is also the last character, so the output is exactly one line.
    EXPECT_EQ(j.out.find('\n'), j.out.size() - 1) << "one object, nothing else";
    EXPECT_EQ(j.err,
              "zr80ctl: hex2hhx: " + path("d.hex") +
                  ": dropped 16 bytes at byte addresses 0x30000-0x3000F: beyond the firmware "
                  "image (words 0x00000-0x157F7)\n");
}

}  // namespace
}  // namespace zr80::cli::testing
