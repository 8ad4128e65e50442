// What the support bundle holds of the system, without reading the archive
// back: so that it runs on Windows too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/support_bundle.h"
#include "support/temp_dir.h"

namespace zr80 {
namespace {

TEST(SupportBundleEntries, NameTheSystemAsItsOwnFilesDo) {
    testing_support::TempDir temp;
    SupportBundleRequest request;
    request.facts = {"zr80ctl", "0.13.1", temp.file("state"), temp.path().string()};
    std::vector<std::string> notes;
    const std::vector<BundleEntry> entries = supportBundleEntries(request, notes);
    std::vector<std::string> names;
    std::string info;
    for (const BundleEntry& e : entries) {
        names.push_back(e.name);
        if (e.name == "info.txt") info = e.content;
    }
#ifdef _WIN32
    // No file of a Linux: under wine it would be the host's, on Windows a
    // missing file named in every bundle.
    EXPECT_EQ(names, (std::vector<std::string>{"info.txt", "connection.txt", "zr80-config.log"}));
    EXPECT_NE(info.find("\nSystem: Windows "), std::string::npos) << info;
    EXPECT_EQ(info.find("os-release"), std::string::npos) << info;
    for (const std::string& n : notes)
        EXPECT_EQ(n.find("os-release"), std::string::npos) << n;
#else
    EXPECT_EQ(names, (std::vector<std::string>{"info.txt", "os-release.txt", "connection.txt",
                                               "zr80-config.log"}));
    EXPECT_NE(info.find("\nSystem: Linux "), std::string::npos) << info;
    EXPECT_NE(info.find("os-release.txt   /etc/os-release\n"), std::string::npos) << info;
#endif
}

}  // namespace
}  // namespace zr80
