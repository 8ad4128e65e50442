// zr80ctl hex2hhx and hhx-info: a HEX file through the converter, the
// firmware file's values and words back.
#include <gtest/gtest.h>

#include <fstream>

#include "cli_run.h"

namespace zr80::cli::testing {
namespace {

class CliFirmware : public CliFiles {
  protected:
    void SetUp() override {
        // 16 bytes at byte address 0x800, word address 0x400.
        std::ofstream(path("a.hex")) << ":020000040000FA\r\n"
                                        ":10080000000102030405060708090A0B0C0D0E0F70\r\n"
                                        ":00000001FF\r\n";
    }
};

TEST_F(CliFirmware, ConvertThenDescribe) {
    const CliRun c = run({"hex2hhx", path("a.hex"), path("a.hhx"), "--type", "ZR80 Buzzer",
                          "--firmware", "0.31", "--date", "01.02.2026"});
    ASSERT_EQ(c.rc, 0) << c.out << c.err;
    EXPECT_NE(c.out.find("finale Endadresse: 2047"), std::string::npos) << c.out;

    const CliRun info = run({"hhx-info", path("a.hhx"), "--words", "1024-1027"});
    EXPECT_EQ(info.rc, 0) << info.err;
    const auto l = lines(info.out);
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
    EXPECT_EQ(l[11], "1025 2");
    EXPECT_EQ(l[12], "1026 1284");
    EXPECT_EQ(l[13], "1027 6");

    const CliRun json = run({"hhx-info", path("a.hhx"), "--json", "--words", "1026-1026"});
    EXPECT_NE(json.out.find("{\"typ\":\"ZR80 Buzzer\",\"dev\":\"11.1\","), std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("\"deviceCode\":11,\"kind\":11,\"kindName\":\"ZR80 Buzzer\","),
              std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("\"words\":[1284]"), std::string::npos) << json.out;
}

TEST_F(CliFirmware, MistakesAndDamage) {
    struct Case {
        std::vector<std::string> args;
        int rc;
        const char* says;
    };
    std::ofstream(path("bad.hex")) << ":10080000000102030405060708090A0B0C0D0E0F71\r\n";
    std::ofstream(path("bad.hhx")) << "-dev 1.1\r\n";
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

}  // namespace
}  // namespace zr80::cli::testing
