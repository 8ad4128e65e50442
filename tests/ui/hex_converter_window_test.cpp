// The HEX converter window: a HEX file in, its parse log, the type setting
// the device code, a firmware file out that loads with those values.
#include "ui/hex_converter_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "firmware/hhx_file.h"
#include "qt_test_support.h"

namespace zr80::ui {
namespace {

using HexConverterWindowTest = testing::AppFixture<>;

// Sixteen bytes at word 0x400, the smallest firmware the converter takes.
constexpr char kSmallHex[] =
    ":020000040000FA\r\n:10080000000102030405060708090A0B0C0D0E0F70\r\n:00000001FF\r\n";

bool writeFile(const QString& path, const char* text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) >= 0;
}

TEST_F(HexConverterWindowTest, ConvertsWithTheChosenTypeAndCode) {
    testing::TemporaryWorkingDirectory dir;
    ASSERT_TRUE(writeFile(dir.file("a.hex"), kSmallHex));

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
    ASSERT_TRUE(writeFile(dir.file("bad.hex"), ":10080000000102030405060708090A0B0C0D0E0F71\r\n"));
    w.loadHexFile(dir.file("bad.hex"));
    EXPECT_FALSE(save->isEnabled());
}

TEST_F(HexConverterWindowTest, ANameTypedWithoutSuffixIsSavedAsHhx) {
    testing::TemporaryWorkingDirectory dir;
    ASSERT_TRUE(writeFile(dir.file("a.hex"), kSmallHex));
    TFhextohhx w(nullptr);
    w.loadHexFile(dir.file("a.hex"));
    // The save dialog, answered with a bare name once it is up.
    QTimer::singleShot(0, &w, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(dir.file("neu"));
        static_cast<QDialog*>(dialog)->accept();  // the button "Save"
    });
    w.findChild<QPushButton*>("BsaveHhx")->click();
    EXPECT_TRUE(QFile::exists(dir.file("neu.hhx")));
    EXPECT_FALSE(QFile::exists(dir.file("neu")));
}

TEST_F(HexConverterWindowTest, TheParseOutcomeIsInViewAndAFailedSaveSaysWhy) {
    testing::TemporaryWorkingDirectory dir;
    QFile hex(dir.file("a.hex"));
    ASSERT_TRUE(hex.open(QIODevice::WriteOnly));
    // Many records, so that the parse log is longer than its box.
    for (int a = 0x800; a < 0x1000; a += 16) {
        const int sum = 0x10 + (a >> 8) + (a & 0xFF) + 120;  // 120: the bytes 0 to 15
        const QString record =
            QStringLiteral(":10") + QString::number(a, 16).rightJustified(4, u'0') +
            QStringLiteral("00000102030405060708090A0B0C0D0E0F") +
            QString::number((0x100 - sum % 0x100) % 0x100, 16).rightJustified(2, u'0') + u'\n';
        hex.write(record.toUpper().toLatin1());
    }
    hex.write(":00000001FF\n");
    hex.close();

    TFhextohhx w(nullptr);
    w.show();
    w.loadHexFile(dir.file("a.hex"));
    ASSERT_TRUE(w.findChild<QPushButton*>("BsaveHhx")->isEnabled());
    auto* parse = w.findChild<QPlainTextEdit*>("Mparse");
    EXPECT_TRUE(parse->textCursor().atEnd()) << "the end address is the line that matters";

    w.saveHhxFile(dir.file("missing/a.hhx"));
    const QStringList info = w.findChild<QPlainTextEdit*>("Minfo")->toPlainText().split(u'\n');
    ASSERT_EQ(info.size(), 3) << info.join(u'|').toStdString();
    EXPECT_EQ(info[0], "Minfo");
    EXPECT_EQ(info[1], "!!! Fehler bei \"Datei speichern\"");
    EXPECT_TRUE(info[2].contains("missing")) << info[2].toStdString();
    EXPECT_FALSE(QFile::exists(dir.file("missing/a.hhx")));
}

}  // namespace
}  // namespace zr80::ui
