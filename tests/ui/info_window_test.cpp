// The info window: its fixed texts, filled once per opening, and how a
// click into a text or any key closes it.
#include "ui/info_window.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "base/version.h"
#include "qt_test_support.h"

namespace zr80::ui {
namespace {

using InfoWindowTest = testing::AppFixture<>;

// Splits a memo's text at its newlines. `memo` must name an existing child, since the result is
// used at once. An empty memo gives one empty string, not an empty list.
QStringList lines(const TFinfo& w, const char* memo) {
    return w.findChild<QPlainTextEdit*>(memo)->toPlainText().split(QLatin1Char('\n'));
}

// Decodes the literals as UTF-8, so the umlauts compare correctly, and makes one list entry of
// each, to match what lines() returns.
QStringList utf8(std::initializer_list<const char*> texts) {
    QStringList list;
    for (const char* t : texts)
        list << QString::fromUtf8(t);
    return list;
}

// Each entry is one line of the memo. Literals without a comma between them join into a single
// line, so a lost comma would merge two expected lines. The entries "" and " " are different: the
// comparison is exact.
const QStringList kDisclaimer = utf8({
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
});

// The empty last entry stands for a newline at the end of the text: "a\n" splits into "a" and "".
const QStringList kHistory = utf8({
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
});

// Opens the same window twice and compares whole texts, so a second filling that appended to the
// first would show up as doubled lines. The first round leaves a selection behind for the second
// to find gone.
TEST_F(InfoWindowTest, ShowsItsTextsLetterForLetterEachOpeningOnce) {
    TFinfo w;
    EXPECT_EQ(w.windowTitle(), "Software Info");
    auto* tabs = w.findChild<QTabWidget*>();
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), "disclaimer");
    EXPECT_EQ(tabs->tabText(1), "contact");
    EXPECT_EQ(tabs->tabText(2), "history");

    auto* disclaimer = w.findChild<QPlainTextEdit*>("Mdisclaimer");
    // Built from the constant, so the expectation follows a change of version. The string lives
    // outside the loop, which keeps its c_str() valid in both rounds.
    const std::string versionLine = std::string("Version: ") + kToolVersion;
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        w.show();
        EXPECT_EQ(w.size(), QSize(360, 407));
        EXPECT_EQ(w.findChild<QPlainTextEdit*>("Mdata")->height(), 84);
        EXPECT_EQ(lines(w, "Mdisclaimer"), kDisclaimer);
        EXPECT_EQ(lines(w, "Mhistory"), kHistory);
        EXPECT_EQ(lines(w, "Mdata"),
                  utf8({" ", "ZR80-config.exe", versionLine.c_str(), "zr80-config project"}));
        EXPECT_EQ(lines(w, "Mcontact"),
                  utf8({"", "zr80-config project", "keine Postanschrift", "",
                        "Fehlerberichte und Vorschläge: über den Issue-Tracker des Projekts", "",
                        "Web und E-Mail: siehe README des Projekts"}));
        // This matters in the second round: selectAll() at the end of the first moved the cursor
        // to the end of the text with everything selected.
        EXPECT_EQ(disclaimer->textCursor().position(), 0);
        EXPECT_FALSE(disclaimer->textCursor().hasSelection());
        for (const char* name : {"Mdata", "Mdisclaimer", "Mcontact", "Mhistory"})
            EXPECT_TRUE(w.findChild<QPlainTextEdit*>(name)->isReadOnly()) << name;

        // What the user left behind is gone the next time.
        disclaimer->selectAll();
        w.close();
    }
}

TEST_F(InfoWindowTest, AClickIntoTheDisclaimerEndsTheModalDialog) {
    TFinfo w;
    // exec() blocks until the dialog ends, so the click has to be queued beforehand and runs
    // inside the dialog's own event loop. With `&w` as context, a timer still pending is dropped
    // when the window is destroyed.
    QTimer::singleShot(0, &w, [&w] {
        QTest::mouseClick(w.findChild<QPlainTextEdit*>("Mdisclaimer")->viewport(), Qt::LeftButton);
    });
    // Should the click not close it, this ends exec() with a result the
    // window never gives itself.
    QTimer::singleShot(3000, &w, [&w] { w.done(99); });
    // A click that closes the dialog gives Rejected, which is 0; the fallback timer would give 99
    // and fail here instead of hanging the test.
    EXPECT_EQ(w.exec(), QDialog::Rejected);
}

// Each case opens a new window, sends one click or key to its target and expects the window to be
// hidden afterwards. The last part is the counterexample, a click that must leave it open.
TEST_F(InfoWindowTest, AnyTextClickOrKeyClosesTheWindow) {
    enum class Act { click, key };
    struct Case {
        const char* target;  // memo name; "" is the window, "tabs" its tab bar
        Act act;
        // Read only for Act::key; the click cases fill it with Key_unknown.
        Qt::Key key;
    };
    // Down, Space and Right usually scroll a text or switch a tab, so these cases show that
    // closing also works for keys the focused widget has a use for.
    const Case cases[] = {
        {"Mdata", Act::click, Qt::Key_unknown},
        {"Mdisclaimer", Act::click, Qt::Key_unknown},
        {"Mcontact", Act::click, Qt::Key_unknown},
        {"Mhistory", Act::click, Qt::Key_unknown},
        {"", Act::key, Qt::Key_A},
        {"Mdisclaimer", Act::key, Qt::Key_Down},
        {"Mhistory", Act::key, Qt::Key_Space},
        {"tabs", Act::key, Qt::Key_Right},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        TFinfo w;
        w.show();
        auto* tabs = w.findChild<QTabWidget*>();
        QWidget* target = &w;
        // "tabs" has to be sorted out before the memo branch, which would look it up as the name
        // of a text box.
        if (QString(c.target) == "tabs") {
            target = tabs->tabBar();
        } else if (*c.target != '\0') {
            auto* memo = w.findChild<QPlainTextEdit*>(c.target);
            // A memo on a page that is not current is hidden, so its tab is brought to the front
            // first. isAncestorOf finds the page even if the memo sits deeper inside it.
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->widget(i)->isAncestorOf(memo)) tabs->setCurrentIndex(i);
            // A text box receives mouse events through its viewport but key events itself.
            target = c.act == Act::click ? memo->viewport() : memo;
        }
        // Guards the check at the end of the round: a target that was never visible would make a
        // hidden window prove nothing.
        ASSERT_TRUE(target->isVisible());
        if (c.act == Act::click)
            QTest::mouseClick(target, Qt::LeftButton);
        else
            QTest::keyClick(target, c.key);
        EXPECT_FALSE(w.isVisible());
    }

    // A click on the tab bar only changes the tab.
    TFinfo w;
    w.show();
    auto* bar = w.findChild<QTabWidget*>()->tabBar();
    // tabRect() is in the bar's own coordinates, as mouseClick expects. The same bar closes the
    // window on a key in the cases above.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    EXPECT_EQ(w.findChild<QTabWidget*>()->currentIndex(), 1);
    EXPECT_TRUE(w.isVisible());
}

}  // namespace
}  // namespace zr80::ui
