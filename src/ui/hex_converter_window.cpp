/*
 * Turns an Intel HEX file into an .hhx firmware file in two steps, load and save, each with a slot
 * that asks for the file and a method that does the work. Loading keeps the file's text in
 * hexText_ and shows it with the parser's log; saving hands that same text, with the settings from
 * the input fields, to the conversion. The save button links the steps: it is enabled only when
 * the last load parsed without error.
 */
#include "ui/hex_converter_window.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

#include "base/atomic_file.h"
#include "session/firmware_files.h"

namespace zr80::ui {

namespace {

// The name serves as object name and as first text, so each pane shows its own name until
// something is loaded or saved. Without wrapping, one line of the file or log stays one line on
// screen.
QPlainTextEdit* memo(const char* name) {
    auto* m = new QPlainTextEdit(QString::fromUtf8(name));
    m->setObjectName(QString::fromUtf8(name));
    m->setReadOnly(true);
    m->setLineWrapMode(QPlainTextEdit::NoWrap);
    return m;
}

QLineEdit* edit(const char* name, const char* text) {
    auto* e = new QLineEdit(QString::fromUtf8(text));
    e->setObjectName(QString::fromUtf8(name));
    e->setMaximumWidth(60);
    return e;
}

}  // namespace

// Qt::Window makes this a window of its own although it has an owner; the owner still deletes it.
TFhextohhx::TFhextohhx(QWidget* owner) : QWidget(owner, Qt::Window) {
    setObjectName(QStringLiteral("Fhextohhx"));
    setWindowTitle(QStringLiteral("Fhextohhx"));
    mhex_ = memo("Mhex");
    mparse_ = memo("Mparse");
    mhhx_ = memo("Mhhx");
    minfo_ = memo("Minfo");

    auto* load = new QPushButton(QStringLiteral("load hex"));
    load->setObjectName(QStringLiteral("BloadHex"));
    connect(load, &QPushButton::clicked, this, &TFhextohhx::BloadHexClick);
    bSave_ = new QPushButton(QStringLiteral("save hhx"));
    bSave_->setObjectName(QStringLiteral("BsaveHhx"));
    // There is no text to convert yet; loadHexFile enables the button.
    bSave_->setEnabled(false);
    connect(bSave_, &QPushButton::clicked, this, &TFhextohhx::BsaveHhxClick);

    cbTyp_ = new QComboBox;
    cbTyp_->setObjectName(QStringLiteral("CBtyp"));
    // The entries keep the order of kHhxTypeNames, since the handler below passes the row index to
    // hhxTypeCode. A string_view need not end in a zero byte, hence the explicit size.
    for (const std::string_view name : firmware::kHhxTypeNames)
        cbTyp_->addItem(QString::fromUtf8(name.data(), static_cast<int>(name.size())));
    cbTyp_->setCurrentIndex(0);
    eCodeH_ = edit("EcodeH", "1");
    eCodeL_ = edit("EcodeL", "1");
    eFirmH_ = edit("EfirmH", "0");
    eFirmL_ = edit("EfirmL", "1");
    // The type decides the device code's first number.
    connect(cbTyp_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The index is -1 when nothing is selected; cast to size_t it would become a huge number.
        // The operator can still overwrite the code afterwards, and saving takes what the field
        // then holds.
        if (index >= 0)
            eCodeH_->setText(
                QString::number(firmware::hhxTypeCode(static_cast<std::size_t>(index))));
    });
    datePick_ = new QDateEdit(QDate::currentDate());
    datePick_->setObjectName(QStringLiteral("DatePick"));
    datePick_->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    // A current date outside the range is moved to its nearer end: with the clock in 2010 the
    // field starts at 01.10.2015.
    datePick_->setDateRange(QDate(2015, 10, 1), QDate(2050, 12, 31));

    auto* grid = new QGridLayout(this);
    grid->addWidget(load, 0, 0);
    grid->addWidget(bSave_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("typ")), 0, 2);
    grid->addWidget(cbTyp_, 0, 3);
    grid->addWidget(new QLabel(QString::fromUtf8("geräte-code")), 0, 4);
    grid->addWidget(eCodeH_, 0, 5);
    grid->addWidget(eCodeL_, 0, 6);
    grid->addWidget(new QLabel(QStringLiteral("firmware")), 0, 7);
    grid->addWidget(eFirmH_, 0, 8);
    grid->addWidget(eFirmL_, 0, 9);
    grid->addWidget(new QLabel(QStringLiteral("datum")), 0, 10);
    grid->addWidget(datePick_, 0, 11);
    // The three panes take 4 columns each, which matches the 12 columns of the top row; the
    // message pane below spans all 12.
    grid->addWidget(mhex_, 1, 0, 1, 4);
    grid->addWidget(mparse_, 1, 4, 1, 4);
    grid->addWidget(mhhx_, 1, 8, 1, 4);
    grid->addWidget(minfo_, 2, 0, 1, 12);
    // Only the row of the three panes has a stretch factor, so it takes the spare height when the
    // window grows.
    grid->setRowStretch(1, 1);
    resize(1000, 600);
}

void TFhextohhx::BloadHexClick() {
    const QString name = QFileDialog::getOpenFileName(this);
    if (!name.isEmpty()) loadHexFile(name);
}

void TFhextohhx::loadHexFile(const QString& fileName) {
    // Disabled before reading, so that a failed read or parse cannot leave the button enabled from
    // an earlier file.
    bSave_->setEnabled(false);
    std::string error;
    hexText_.clear();
    if (!readWholeFile(fileName.toStdString(), hexText_, error)) {
        mparse_->setPlainText(QString::fromStdString(error));
        return;
    }
    mhex_->setPlainText(QString::fromStdString(hexText_));
    const firmware::HexParse parse = firmware::parseIntelHex(hexText_);
    QStringList log;
    for (const std::string& l : parse.log)
        log << QString::fromStdString(l);
    mparse_->setPlainText(log.join(u'\n'));
    // The outcome stands at the end of the log: show it.
    mparse_->moveCursor(QTextCursor::End);
    mparse_->ensureCursorVisible();
    // The log is shown either way; only a successful parse opens the way to saving.
    bSave_->setEnabled(parse.ok);
}

void TFhextohhx::BsaveHhxClick() {
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("hhx (*.hhx)"));
    // "ZR80-neu" is saved as "ZR80-neu.hhx", which the firmware tab lists.
    dialog.setDefaultSuffix(QStringLiteral("hhx"));
    dialog.selectFile(QStringLiteral("ZR80-firmware"));
    // The file is replaced without a question, as the converter always did.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // A cancelled dialog leaves a line in the message pane, and neither conversion nor writing
    // starts.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        minfo_->appendPlainText(QString::fromUtf8(firmware::kHhxSaveCancelledLine));
        return;
    }
    saveHhxFile(dialog.selectedFiles().front());
}

// The code and version numbers go on as text, just as they stand in the fields.
void TFhextohhx::saveHhxFile(const QString& fileName) {
    firmware::HhxFileSettings s;
    s.typ = cbTyp_->currentText().toStdString();
    s.codeH = eCodeH_->text().toStdString();
    s.codeL = eCodeL_->text().toStdString();
    s.firmH = eFirmH_->text().toStdString();
    s.firmL = eFirmL_->text().toStdString();
    // The format is fixed here and does not depend on the locale; day and month keep their leading
    // zero, as in 01.10.2015.
    s.date = datePick_->date().toString(QStringLiteral("dd.MM.yyyy")).toStdString();
    // The filler digits only need to differ from file to file.
    const auto seed = static_cast<std::uint64_t>(QDateTime::currentMSecsSinceEpoch());
    // Conversion and writing happen in this one call. The result carries the converted lines and
    // the write error separately, so the lines are shown even when the file could not be written.
    const HexToHhx made = convertHexToHhxFile(hexText_, s, seed, fileName.toStdString());
    QStringList lines;
    for (const std::string& l : made.conversion.lines)
        lines << QString::fromStdString(l);
    mhhx_->setPlainText(lines.join(u'\n'));
    // An empty error adds nothing to the message pane. Otherwise a general line comes first and
    // the cause follows, indented.
    if (const std::string& error = made.writeError; !error.empty()) {
        minfo_->appendPlainText(QString::fromUtf8(firmware::kHhxSaveFailedLine));
        // What went wrong, so that the operator can mend it.
        minfo_->appendPlainText(QStringLiteral("    ") + QString::fromStdString(error));
    }
}

}  // namespace zr80::ui
