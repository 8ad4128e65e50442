/*
 * Installs the German Qt translations in the test's application and then reads texts that Qt
 * itself supplies: the buttons of a message box and two labels of a file dialog. The installation
 * has to come first, since both dialogs are built afterwards and take their texts from the
 * translators present then.
 */
#include "ui/translations.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>

#include "qt_test_support.h"

namespace zr80::ui {
namespace {

using TranslationsTest = testing::AppFixture<>;

TEST_F(TranslationsTest, StandardButtonsAndFileDialogsSpeakGerman) {
    ASSERT_TRUE(installGermanTranslations(app_))
        << "looked in " << qtTranslationsPath().toStdString();

    QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("q"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text(), QStringLiteral("&Ja"));
    EXPECT_EQ(box.button(QMessageBox::No)->text(), QStringLiteral("&Nein"));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("Abbrechen"));

    // The dialog the window uses on Linux without a desktop's own dialogs.
    QFileDialog dialog;
    // Qt's own dialog carries the labels that are looked up below by object name; a native one
    // would not offer them.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    const auto* fileName = dialog.findChild<QLabel*>(QStringLiteral("fileNameLabel"));
    ASSERT_NE(fileName, nullptr);
    EXPECT_EQ(fileName->text(), QStringLiteral("Datei&name:"));
    const auto* lookIn = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"));
    ASSERT_NE(lookIn, nullptr);
    EXPECT_EQ(lookIn->text(), QStringLiteral("Suchen in:"));
}

}  // namespace
}  // namespace zr80::ui
