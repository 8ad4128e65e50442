// The tool's version comes from the build description alone; every place
// that shows or sends it follows.
#include "base/version.h"

#include <gtest/gtest.h>

#include <string>

#include "base/version.h"
#include "device/protocol.h"
#include "files/hth_file.h"
#include "model/constants.h"

namespace zr80 {
namespace {

// A version is split at its point into two numbers, so "1.05" gives 1 and 5 and the leading zero
// is lost.
TEST(ToolVersion, OneSourceForTextsNumbersAndBytes) {
    struct Case {
        const char* text;
        int high, low;
    };
    for (const Case& c : {Case{"0.24", 0, 24}, Case{"1.05", 1, 5}, Case{"12.3", 12, 3}}) {
        EXPECT_EQ(version_detail::part(c.text, 0), c.high) << c.text;
        EXPECT_EQ(version_detail::part(c.text, 1), c.low) << c.text;
    }
    const std::string text = toolVersion();
    EXPECT_EQ(text, kToolVersion);
    EXPECT_EQ(kToolVersionHigh, version_detail::part(toolVersion(), 0));
    EXPECT_EQ(kToolVersionLow, version_detail::part(toolVersion(), 1));
    // High part times 256 plus low part keeps versions in order as long as the low part stays
    // below 256: 1.05 becomes 261, above the 24 of 0.24. The protocol's two version bytes must
    // join to the same number.
    EXPECT_EQ(kToolVersionNumber, kToolVersionHigh * 256 + kToolVersionLow);
    EXPECT_EQ(protocol::kPcVersionHigh * 256 + protocol::kPcVersionLow, kToolVersionNumber);
    EXPECT_EQ(std::string(kWindowCaption), "ZR80 configuration v" + text);
    EXPECT_EQ(std::string(kHthVersionLine), "<<<relver>>> " + text);
}

}  // namespace
}  // namespace zr80
