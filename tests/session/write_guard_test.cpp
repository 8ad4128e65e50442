// What a write does before it erases anything: it reads what the device
// holds and keeps it as a file, and it writes nothing when either fails.
#include "session/write_guard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "base/atomic_file.h"
#include "files/hth_file.h"
#include "support/emulated_device.h"
#include "support/temp_dir.h"

namespace zr80 {
namespace {

using device::TransferResult;

class WriteGuardTest : public testing_support::EmulatedDeviceTest {
  protected:
    WriteGuardTest() {
        clock.set({3, 4, 2024}, "10:00:00");
        connect();
    }
    std::string dir() const { return (temp.path() / "backups").string(); }

    testing_support::TempDir temp;
};

TEST_F(WriteGuardTest, KeepsWhatTheDeviceHeldAsAFileThatLoadsBackToIt) {
    cfg.ix_usb = 1;
    cfg.cfgImage[static_cast<std::size_t>(deviceBase(1) + 1500)] = 77;
    ASSERT_EQ(transfers.writeConfiguration(), TransferResult::success);
    settle();
    // The tool's configuration moves on; the device still holds 77.
    cfg.cfgImage[static_cast<std::size_t>(deviceBase(1) + 1500)] = 5;
    const std::vector<std::int32_t> tool = cfg.cfgImage;
    log.lines.clear();

    const DeviceSnapshot s = snapshotDevice(cfg, transfers, clock, log, dir());
    ASSERT_TRUE(s.ok()) << s.error;
    EXPECT_EQ(cfg.cfgImage, tool) << "nothing taken";
    EXPECT_EQ(s.backupFile, dir() + "/2024-04-03_100000_Slave_1.hth");
    EXPECT_TRUE(
        log.has("Die Konfiguration im Gerät \"Slave 1\" wurde gesichert: " + s.backupFile, true))
        << log.all();
    EXPECT_EQ(s.image[static_cast<std::size_t>(deviceBase(1) + 1500)], 77);
    EXPECT_EQ(s.image[1500], 77);

    // The file reads back to the image of the device.
    std::ifstream in(s.backupFile);
    std::ostringstream text;
    text << in.rdbuf();
    std::vector<std::int32_t> back(cfg.cfgImage.size(), -1);
    const HthParseResult r = parseHthLines(splitLines(text.str()), false, back);
    EXPECT_EQ(r.cellsRead, kImageSize);
    EXPECT_EQ(back, s.image);

    // Unset folder: the device is read for the comparison, nothing is kept.
    const DeviceSnapshot noCopy = snapshotDevice(cfg, transfers, clock, log, std::nullopt);
    EXPECT_TRUE(noCopy.ok());
    EXPECT_TRUE(noCopy.backupFile.empty());
    EXPECT_EQ(noCopy.image, s.image);
}

TEST_F(WriteGuardTest, NoWriteWhenTheDeviceCannotBeReadOrKept) {
    cfg.ix_usb = 0;
    bus.setFaults({{sim::SimFault::Kind::unplug, 3, false, 0}});
    const DeviceSnapshot gone = snapshotDevice(cfg, transfers, clock, log, dir());
    EXPECT_FALSE(gone.ok());
    EXPECT_TRUE(log.has("konnte nicht gelesen werden; es wurde nichts geschrieben", true))
        << log.all();
    EXPECT_FALSE(std::filesystem::exists(dir()));
}

TEST_F(WriteGuardTest, ABackupThatCannotBeWrittenStopsTheWrite) {
    const std::string blocker = (temp.path() / "file").string();
    std::ofstream(blocker) << "x";
    const DeviceSnapshot s = snapshotDevice(cfg, transfers, clock, log, blocker + "/backups");
    EXPECT_FALSE(s.ok());
    EXPECT_NE(s.error.find("nicht gesichert"), std::string::npos) << s.error;
    EXPECT_TRUE(log.has("es wurde nichts geschrieben", true));
}

}  // namespace
}  // namespace zr80
