// The HEX converter window: a HEX file in, its parse log, the type setting
// the device code, a firmware file out that loads with those values.
#include "ui/hex_converter_window.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "firmware/hhx_file.h"
#include "qt_test_support.h"

namespace zr80::ui {
namespace {

using HexConverterWindowTest = testing::AppFixture<>;

TEST_F(HexConverterWindowTest, ConvertsWithTheChosenTypeAndCode) {
    testing::TemporaryWorkingDirectory dir;
    QFile hex(dir.file("a.hex"));
    ASSERT_TRUE(hex.open(QIODevice::WriteOnly));
    hex.write(":020000040000FA\r\n:10080000000102030405060708090A0B0C0D0E0F70\r\n:00000001FF\r\n");
    hex.close();

    TFhextohhx w(nullptr);
    auto* save = w.findChild<QPushButton*>("BsaveHhx");
    EXPECT_FALSE(save->isEnabled());
    w.loadHexFile(dir.file("a.hex"));
    EXPECT_TRUE(save->isEnabled());
    EXPECT_TRUE(
        w.findChild<QPlainTextEdit*>("Mparse")->toPlainText().contains("finale Endadresse"));

    auto* typ = w.findChild<QComboBox*>("CBtyp");
    EXPECT_EQ(typ->count(), 11);
    typ->setCurrentIndex(10);  // ZR80 Buzzer
    EXPECT_EQ(w.findChild<QLineEdit*>("EcodeH")->text(), "11");
    w.findChild<QLineEdit*>("EfirmL")->setText("31");
    w.saveHhxFile(dir.file("a.hhx"));

    const firmware::HhxLoad load = firmware::loadHhxFile(dir.file("a.hhx").toStdString());
    ASSERT_TRUE(load.ok()) << load.detail;
    EXPECT_EQ(load.image.hhxDeviceCode, 11);
    EXPECT_EQ(load.image.header.fir, " 0.31");
    EXPECT_EQ(load.image.words[0x400], 256);

    // A HEX file that does not parse leaves nothing to save.
    QFile bad(dir.file("bad.hex"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(":10080000000102030405060708090A0B0C0D0E0F71\r\n");
    bad.close();
    w.loadHexFile(dir.file("bad.hex"));
    EXPECT_FALSE(save->isEnabled());
}

}  // namespace
}  // namespace zr80::ui
