/*
 * Shows fixed German texts in a dialog of three tabs and closes it at a key press or a click into
 * a text. The constructor builds the memos, fills the history and, as its last step, installs the
 * dialog as event filter on its descendants; a widget added after that would not close the window.
 * The other texts are put in by FormActivate() when the dialog is shown. Key presses reach
 * eventFilter() through a focused child and keyPressEvent() when the dialog itself gets them.
 */
#include "ui/info_window.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QShowEvent>
#include <QStringList>
#include <QTabWidget>
#include <QTextCursor>
#include <QVBoxLayout>

#include <initializer_list>
#include "base/version.h"

namespace zr80::ui {

namespace {

constexpr int kClientWidth = 360;
constexpr int kClientHeight = 407;
constexpr int kDataHeight = 84;

// The maker's line and contact block name this project: it has no postal
// address, telephone or fax, so they point to where reports are taken.
constexpr const char* kVersionLine = "Version: " ZR80_VERSION;
// ZR80_VERSION must be a string literal, since kVersionLine is formed by joining adjacent literals
// at compile time. The entries here become the lines of Mdata, which has no scroll bar and is 84
// pixels high.
const char* const kData[] = {" ", "ZR80-config.exe", kVersionLine, "zr80-config project"};

// A comma starts a new line of the text; adjacent literals without one are joined into the same
// line, so a lost comma silently merges two paragraphs.
const char* const kDisclaimer[] = {
    "",
    " ",
    "Diese Software dient alleine der Konfiguration der Komponenten eines ZR80-Funksystems.",
    "Der Betrieb eines Funksystems unterliegt gesetzlichen Bestimmungen. Die Einstellung einiger "
    "Parameter durch diese Software beinflusst das Verhalten des Systems entscheidend, so dass die "
    "Kenntnis der gesetzlichen Normung für eigenständige Verwendung dieser Software unabdingbar "
    "ist!",
    "Eigenständige Änderungen der Parameter ohne schriftliche Freigabe von uns führen zum "
    "Erlöschen der allgemeinen Betriebserlaubnis des ZR80-Funksystems.",
    "Der Nutzer dieser Software ist für alle Änderungen daher in vollem Umfang selbst "
    "verantwortlich!",
    "Für Schäden, die im Zusammenhang mit der Nutzung dieser Software entstehen, übernehmen wir "
    "keine Haftung!",
    " ",
    "Für Fehlerberichte und Verbesserungsvorschläge sind wir stets dankbar.",
};

const char* const kContact[] = {
    "",
    "zr80-config project",
    "keine Postanschrift",
    "",
    "Fehlerberichte und Vorschläge: über den Issue-Tracker des Projekts",
    "",
    "Web und E-Mail: siehe README des Projekts",
};

const char* const kHistory[] = {
    "0v09:",
    "Parameterberechnung für sf12/125kHz geändert",
    "",
    "0v10:",
    "Kalibrierfunktionen für analoge Ein- und Ausgänge implementiert. Parameterberechnungen "
    "geändert.",
    "(Firmware ab v0.10 erforderlich!)",
    "",
    "0v12:",
    "Logische Verknüpfungen (=Kombinationen) von verschiedenen Signalquellen für die "
    "Ausgangsauswahl hinzugefügt.",
    "(Firmware ab 0v12 erforderlich!)",
    "",
    "0v13:",
    "Funkprotokoll-Parameter erweitet und optimiert.",
    "Aufbau der Config-Files wurde verändert Dateien von früheren Versionen sind i.d.R. nicht "
    "damit kompatibel!",
    "(Firmware ab 0v14 erforderlich!)",
    "",
    "0v16:",
    "Repeaterfunktion integriert.",
    "(Firmware ab 0v17 erforderlich!)",
    "",
    "0v17:",
    "Feld \"Sonderfunktionen\" integriert. Kalibrierparameter für Stromausgang korrigiert.",
    "",
    "0v18:",
    "Diverse Fehlerkorrekturen. Dazu aktuellste Firmware: 0v20.",
    "",
    "0v19:",
    "Funktionen \"toggle\" und \"Impuls\" integriert.",
    "Sonderfunktion #02 integriert.",
    "Für die neuen Funktionen ist die Firmware 0v21 erforderlich.",
    "",
    "0v21:",
    "Sonderfunktion #03 (\"nur Empfänger\") integriert.",
    "Für diese Funktion ist eine Firmware ab 0v23 erforderlich.",
    "",
    "0v24:",
    "RS232/RS485/MODBUS RTU Modul hinzugefügt.",
    "Globale flags integriert.",
    "Die Verwendung einer Firmware ab 0v30 ist erforderlich.",
    "",
};

// N is deduced from the array, so lines can be added without keeping a count. {"a", "b"} becomes
// "a\nb" with no newline at the end; the literals are read as UTF-8 for the umlauts.
template <std::size_t N>
QString joinLines(const char* const (&lines)[N]) {
    QStringList list;
    for (const char* line : lines)
        list << QString::fromUtf8(line);
    return list.join(QLatin1Char('\n'));
}

QPlainTextEdit* memo(const char* name) {
    auto* m = new QPlainTextEdit;
    m->setObjectName(QString::fromUtf8(name));
    m->setReadOnly(true);
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    return m;
}

// The widgets arrive without a parent. The layout hands them to the page, addTab() hands the page
// to the tab widget, and so the dialog deletes them in the end. Zero margins and spacing make
// stacked memos look like one text.
QWidget* page(std::initializer_list<QWidget*> widgets) {
    auto* p = new QWidget;
    auto* layout = new QVBoxLayout(p);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QWidget* w : widgets)
        layout->addWidget(w);
    return p;
}

}  // namespace

TFinfo::TFinfo(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Finfo"));
    setWindowTitle(QStringLiteral("Software Info"));
    resize(kClientWidth, kClientHeight);

    mdata_ = memo("Mdata");
    mdata_->setFixedHeight(kDataHeight);
    mdata_->setFrameShape(QFrame::NoFrame);
    mdata_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mdisclaimer_ = memo("Mdisclaimer");
    mdisclaimer_->setFrameShape(QFrame::NoFrame);
    mcontact_ = memo("Mcontact");
    mhistory_ = memo("Mhistory");
    mhistory_->setPlainText(joinLines(kHistory));

    tabs_ = new QTabWidget;
    tabs_->setObjectName(QStringLiteral("PageControl"));
    tabs_->addTab(page({mdata_, mdisclaimer_}), QStringLiteral("disclaimer"));
    tabs_->addTab(page({mcontact_}), QStringLiteral("contact"));
    tabs_->addTab(page({mhistory_}), QStringLiteral("history"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tabs_);

    // Keys close the window wherever the focus is (the tab bar, a memo);
    // clicks close it only from the texts. A memo takes its clicks on its
    // viewport.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}

void TFinfo::FormActivate() {
    mdata_->setPlainText(joinLines(kData));
    mdisclaimer_->setPlainText(joinLines(kDisclaimer));
    // The disclaimer starts at its first line at each show, even if it was scrolled before.
    QTextCursor start = mdisclaimer_->textCursor();
    start.movePosition(QTextCursor::Start);
    mdisclaimer_->setTextCursor(start);
    mdisclaimer_->verticalScrollBar()->setValue(0);
    mcontact_->setPlainText(joinLines(kContact));
}

void TFinfo::showEvent(QShowEvent* event) {
    // Only a real show, not the window system giving back a minimised one.
    if (!event->spontaneous()) FormActivate();
    QDialog::showEvent(event);
}

// The base class is not called: it would give Escape and Enter a meaning of their own, while here
// even Shift alone closes the window.
void TFinfo::keyPressEvent(QKeyEvent* event) {
    event->accept();
    close();
}

// The scroll bars are neither memo nor viewport, so a long text can be scrolled with the mouse
// without closing the window.
bool TFinfo::isMemoOrViewport(const QObject* object) const {
    for (const QPlainTextEdit* m : {mdata_, mdisclaimer_, mcontact_, mhistory_})
        if (object == m || object == m->viewport()) return true;
    return false;
}

bool TFinfo::eventFilter(QObject* watched, QEvent* event) {
    const bool closes = event->type() == QEvent::KeyPress ||
                        (event->type() == QEvent::MouseButtonPress && isMemoOrViewport(watched));
    if (closes) {
        close();
        // True ends the event here; otherwise the memo or the tab bar would still act on it after
        // close().
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace zr80::ui
