/*
 * Checks which cells of the image the default routines and the device table write, and which they
 * leave alone. The table is packed by writePattern and unpacked by readPattern. The module
 * defaults are run on an image filled with -1, so an untouched cell differs from one set to 0. The
 * last cases look at a started system, where defaults written before the tree is built stay and
 * those that come with new device nodes are discarded by the rebuild.
 */
#include <gtest/gtest.h>

#include "base/version.h"
#include "model/cell_codec.h"
#include "model/configuration.h"
#include "tree_fixture.h"

namespace zr80 {
namespace {

using testing_support::StartedSystem;

// Decodes a text straight from the image with a record of its own, independent of the tree. The
// length counts characters, two per cell, so 9 characters take 5 cells.
std::string imageText(const Configuration& cfg, int addr, int len) {
    TNodeValue nv;
    nv.kind = tText;
    nv.addr = addr;
    nv.len = len;
    decodeNode(cfg.cfgImage, nv);
    return nv.text;
}

TEST(DevicePattern, WriteAndReadMirrorTheTableIntoEveryBlock) {
    Configuration cfg;
    cfg.pattern[3] = {18, 9, 0x15, 0x20, 0x10, 0x1F, 0x10, 0};
    cfg.writePattern();
    // Each device has 4 cells in the table, which starts at 256: 256 + 4 * 3 = 268. They hold
    // entries 1 and 2, entry 3, entries 4 and 5, and entry 6, the first of a pair in the low byte.
    // 32 devices fill cells 256 to 383.
    const int a = 256 + 12;
    EXPECT_EQ(cfg.cfgImage[a], 9 | (0x15 << 8));
    EXPECT_EQ(cfg.cfgImage[a + 1], 0x20);
    EXPECT_EQ(cfg.cfgImage[a + 2], 0x10 | (0x1F << 8));
    EXPECT_EQ(cfg.cfgImage[a + 3], 0x10);
    for (int d = 0; d < 32; ++d)
        for (int k = 256; k <= 383; ++k)
            ASSERT_EQ(cfg.cfgImage[deviceBase(d) + k], cfg.cfgImage[k])
                << "device " << d << " cell " << k;

    // Emptied first, so what is found afterwards can only come from the image.
    cfg.pattern = {};
    cfg.readPattern();
    EXPECT_EQ(cfg.pattern[3], (std::array<std::int32_t, 8>{0, 9, 0x15, 0x20, 0x10, 0x1F, 0x10, 0}))
        << "entries 0 and 7 are not in the image";
}

TEST(DevicePattern, ResetKeepsMasterAndSlave1WithBaseModules) {
    Configuration cfg;
    // A module in a device that the reset has to empty. Without it the zero checks would pass on a
    // fresh table anyway.
    cfg.pattern[5][kPatternModule(1)] = 0x10;
    cfg.resetPattern();
    for (int d = 0; d < 32; ++d) {
        EXPECT_EQ(cfg.pattern[d][kPatternRowStart], d * 6);
        const std::int32_t used = d < 2 ? 1 : 0;
        EXPECT_EQ(cfg.pattern[d][kPatternDataBytes], used);
        EXPECT_EQ(cfg.pattern[d][kPatternModule(0)], used * 16);
        for (int k = kPatternModule(1); k < kPatternWidth; ++k)
            EXPECT_EQ(cfg.pattern[d][k], 0);
    }
    // 0x1001 is one data byte in the low half and module 0x10 in the high half. Master and Slave1
    // lie 4 cells apart, Slave2 is empty, and the last check shows that the reset also reaches the
    // copy in the Master's block.
    EXPECT_EQ(cfg.cfgImage[256], 0x1001);
    EXPECT_EQ(cfg.cfgImage[260], 0x1001);
    EXPECT_EQ(cfg.cfgImage[264], 0);
    EXPECT_EQ(cfg.cfgImage[2048 + 260], 0x1001);
}

TEST(ModuleDefaults, MasterAndSlavesFollowEachOtherAndBaseOut4ReportsErrors) {
    struct Case {
        int d;
        int m;
        std::int32_t partner;
        bool base;
    };
    // The partner is a source code: the Master follows Slave1, code 6, and the slaves follow the
    // Master, code 5. The cases include the highest device with slot 4, and extension slots, where
    // out4 gets no special treatment.
    for (const Case& c :
         {Case{0, 0, 6, true}, Case{1, 0, 5, true}, Case{0, 2, 6, false}, Case{31, 4, 5, false}}) {
        Configuration cfg;
        // No default is -1, so this value marks the cells that the call did not touch.
        std::fill(cfg.cfgImage.begin(), cfg.cfgImage.end(), -1);
        cfg.setModuleDefaults(c.d, c.m);
        const auto& img = cfg.cfgImage;
        const int M = slotAddress(c.d, c.m);
        SCOPED_TRACE("device " + std::to_string(c.d) + " slot " + std::to_string(c.m));
        EXPECT_EQ(img[M + 1], -1) << "myID is not a module default";
        EXPECT_EQ(img[M + 2], 339);
        EXPECT_EQ(img[M + 4], 226);
        EXPECT_EQ(img[M + 6], 10000);
        EXPECT_EQ(img[M + 8], 1000);
        EXPECT_EQ(img[M + 9], 5);
        EXPECT_EQ(img[M + 11], 0);
        EXPECT_EQ(img[M + 12], 0);
        EXPECT_EQ(img[M + 14], 0);
        for (int w = 0; w < 4; ++w) {
            EXPECT_EQ(img[M + 16 + 6 * w], 0);
            EXPECT_EQ(img[M + 17 + 6 * w], 0);
            EXPECT_EQ(img[M + 19 + 6 * w], -1) << "global flags keep their content";
            // Only out4 of a base module reports errors: source 1 is the status, and 0 its first
            // element, the general error. Extensions keep following their partner.
            const bool status = c.base && w == 3;
            EXPECT_EQ(img[M + 41 + 10 * w], status ? 1 : c.partner);
            EXPECT_EQ(img[M + 43 + 10 * w], status ? 0 : w);
            EXPECT_EQ(img[M + 45 + 10 * w], status ? 5 : 4);
            EXPECT_EQ(img[M + 47 + 10 * w], status ? 6 : 4);
            EXPECT_EQ(img[M + 40 + 10 * w], -1) << "the error value is not a module default";
        }
        for (int k = 0; k < 4; ++k) {
            // The four words name the partner's inputs in1 to in4. Their flags are 1, without the
            // bit 0x80 that marks a term as used, so the combinations start out empty.
            const int K = M + 80 + 10 * k;
            EXPECT_EQ(img[K], c.partner * 256 + 0);
            EXPECT_EQ(img[K + 1], 1);
            EXPECT_EQ(img[K + 2], c.partner * 256 + 1);
            EXPECT_EQ(img[K + 3], 1);
            EXPECT_EQ(img[K + 4], c.partner * 256 + 2);
            EXPECT_EQ(img[K + 5], 1);
            EXPECT_EQ(img[K + 6], c.partner * 256 + 3);
            EXPECT_EQ(img[K + 7], -1) << "the last term's flags keep their content";
        }
        EXPECT_EQ(img[M + 120], -1);
    }
}

TEST(ModuleDefaults, RsDefaultsTouchOnlyTheirFourCells) {
    Configuration cfg;
    std::fill(cfg.cfgImage.begin(), cfg.cfgImage.end(), -1);
    cfg.setRSDefaults(4);
    // The call takes only the device, since the RS defaults go to slot 1: 384 + 128 = 512. The
    // loop covers the 128 cells of that slot.
    const int M = deviceBase(4) + 512;
    for (int k = 0; k < 128; ++k) {
        const std::int32_t expected = k == 25 ? 1 : k == 27 ? 103 : k == 29 ? 0 : k == 31 ? 0 : -1;
        EXPECT_EQ(cfg.cfgImage[M + k], expected) << "M+" << k;
    }
}

class NewSystemImage : public ::testing::Test, protected StartedSystem {};

TEST_F(NewSystemImage, SystemNodeDefaultsStand) {
    const auto& img = cfg.cfgImage;
    EXPECT_EQ(imageText(cfg, 10, 9), "A00000000");
    EXPECT_EQ(imageText(cfg, 16, 6), "D01000");
    EXPECT_EQ(imageText(cfg, 36, 9), "869500000");
    EXPECT_EQ(imageText(cfg, 42, 9), "433920000");
    // Two characters share a cell, the low byte first, so "25" is followed by a cell with '0'
    // alone.
    EXPECT_EQ(img[48], '2' | ('5' << 8));
    EXPECT_EQ(img[49], '0');
    EXPECT_EQ(img[51], 1);
    EXPECT_EQ(img[52], '0' | (' ' << 8));
    EXPECT_EQ(img[53], 0);
    EXPECT_EQ(img[54], 's' | ('f' << 8));
    EXPECT_EQ(img[55], '9');
    EXPECT_EQ(img[56], ' ');
    EXPECT_EQ(img[58], 'l' | ('o' << 8));
    EXPECT_EQ(img[88], 216) << "computed cycle duration replaces the default 200";
    EXPECT_EQ(img[90], 14);
    EXPECT_EQ(img[91], 2);
    EXPECT_EQ(img[92], 400);
    EXPECT_EQ(img[93], 4);
    EXPECT_EQ(img[94], 200);
    EXPECT_EQ(img[95], 50);
    EXPECT_EQ(img[96], 5000);
    EXPECT_EQ(img[98], 3);
    EXPECT_EQ(img[192], 108);
    EXPECT_EQ(img[194], 108);
    EXPECT_EQ(img[196], 0);
    EXPECT_EQ(img[164], 0) << "the system name is not written at creation";
    EXPECT_EQ(std::string(kWindowCaption), std::string("ZR80 configuration v") + kToolVersion);
}

TEST_F(NewSystemImage, RebuildDiscardsTheDefaultsOfTheNewDeviceNodes) {
    const auto& img = cfg.cfgImage;
    for (int d : {0, 1}) {
        const int B = deviceBase(d);
        const int M = B + 384;
        SCOPED_TRACE("device " + std::to_string(d));
        // A rebuild puts the image back as it was before the nodes were created, so their defaults
        // are lost. A device added later with addDevice keeps its name and its myID.
        EXPECT_EQ(img[B + 2034], 0) << "device name default discarded";
        EXPECT_EQ(cfg.nodeValues[B].text, "");
        EXPECT_EQ(img[M + 1], 0) << "myID default discarded";
        EXPECT_EQ(img[M + 2], 339) << "module defaults written by the new-system defaults stay";
        EXPECT_EQ(img[M + 40], 0) << "error value default discarded";
        EXPECT_EQ(img[M + 41], d == 0 ? 6 : 5);
        EXPECT_EQ(cfg.nodeValues[B + 1 + 2].value, 339);
    }
    // Module defaults are written for the base slot of every device, present or not.
    EXPECT_EQ(img[deviceBase(20) + 384 + 2], 339);
    EXPECT_EQ(img[deviceBase(20) + 384 + 41], 5);
}

TEST_F(NewSystemImage, NewDefaultsKeepCellsTheTreeDoesNotCover) {
    // newSystemDefaults does write the base slot of this absent device, but the error value is not
    // among the module defaults, so 777 has to survive.
    cfg.cfgImage[deviceBase(5) + 384 + 40] = 777;  // error value of an absent device
    cfg.cfgImage[150] = 55;                        // not used by the system part
    // Tree first, then the defaults in the image, then the build, which reads the records from
    // that image. The device count at the end shows that the table was reset to two devices as
    // well.
    cfg.clearTree();
    cfg.newSystemDefaults();
    cfg.buildSystemTree();
    EXPECT_EQ(cfg.cfgImage[deviceBase(5) + 384 + 40], 777);
    EXPECT_EQ(cfg.cfgImage[150], 55);
    EXPECT_EQ(cfg.anzahlGeraete, 2);
}

}  // namespace
}  // namespace zr80
