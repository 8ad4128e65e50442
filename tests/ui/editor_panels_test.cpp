/*
 * Drives the editor panels of a real, shown main window with synthetic keys and mouse clicks, then
 * compares three places: the cell written in the configuration image, the text the widgets show
 * afterwards, and the tree's content column. Most tests start with showNode(), which focuses a
 * node, lets the deferred panel sync run and empties the tree's signal spy. Edits then go through
 * typeInto(), click() or pick(), and cell() and inhalt() read the outcome. The window must be
 * visible and active first, because visibility checks and keyboard focus depend on it.
 */
#include "ui/editor_panels.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStyleOptionButton>
#include <QTest>
#include <string>
#include <vector>

#include "main_window_fixture.h"
#include "model/constants.h"
#include "model/element_texts.h"
#include "ui/config_tree_view.h"
#include "ui/tree_model.h"

namespace zr80::ui {
namespace {

// Nodes and image addresses of the Master (device 0) in the default system.
constexpr int kMeldeintervall = 41;
// Node numbers and image addresses are separate numberings: the reporting interval is node 41 but
// lives in cell 92, so a node constant must not be passed to cell().
constexpr int kFrequenz868 = 22;
constexpr int kSF = 25;
constexpr int kHF = 20;
constexpr int kMaster = 2048;
constexpr int kSonderfunktionen = kMaster - 2;
constexpr int kRepeaterfunktion = kMaster - 1;
constexpr int kGrundmodul = kMaster + 1;  // module node H; its cells start at M
// Gives 2432, the first cell of the Master's base module; the tests address its fields as offsets
// from here.
constexpr int M = kMaster + 384;
constexpr int kIn1 = kGrundmodul + 15;
constexpr int kIn2 = kGrundmodul + 21;
constexpr int kOut1 = kGrundmodul + 39;
constexpr int kKombination1 = kGrundmodul + 81;
// Nodes and cells both move on by 128 from the base module to this one: node 2049 becomes 2177,
// and the first cell 2432 becomes 2560.
constexpr int kRsModul = kMaster + 128 + 1;  // after adding the RS module in slot 1
constexpr int R = M + 128;                   // its cells
constexpr int kZusatz = kRsModul + 40;

// Counts what the editor reports, to see whether an action reached it.
class ReportCounter : public zr80::EditorListener {
  public:
    // Counts reports of any origin, so tests compare the count before and after an action and do
    // not rely on an absolute number.
    void panelsChanged() override { ++count; }
    int count = 0;
};

// Holds the helpers that act like an operator at the window. The ASSERT in a helper only leaves
// that helper; the test itself goes on after such a failure.
class EditorPanelsTest : public testing::MainWindowFixture {
  protected:
    // The window is made active last, since setFocus() in the helpers gives an edit real keyboard
    // focus only in an active window.
    void SetUp() override {
        window.startUp();
        showExposed();
        showActive();
    }

    // Focuses a node as the tree does and lets the panels follow.
    void showNode(int node) {
        // Focusing only marks the panels for a sync; processEvents() runs it, and without that the
        // widgets would still show the previous node.
        cfg.focusNode(node);
        QCoreApplication::processEvents();
        ASSERT_EQ(session.editor.ix_now, node);
        // Drops the tree signals caused by focusing, so that inhalt() accepts only changes
        // reported after this point.
        treeTold.clear();
    }

    // Finds a widget by its object name and type. A missing one fails the test here and yields
    // null, hence the ASSERT_NE in the helpers that go on using it.
    template <class T>
    T* control(const QString& name) {
        T* w = window.findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }

    // Replaces the edit's text by typing and confirms it with Enter.
    void typeInto(const QString& name, const QString& text) {
        QLineEdit* e = control<QLineEdit>(name);
        ASSERT_NE(e, nullptr);
        e->setFocus();
        // Ctrl+A selects the old text, so the first typed character replaces it; otherwise the new
        // digits would be added to the old ones.
        QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(e, text);
        QTest::keyClick(e, Qt::Key_Return);
    }

    // Clicks a check box or radio button on its indicator.
    void click(const QString& name) {
        auto* b = control<QAbstractButton>(name);
        ASSERT_NE(b, nullptr);
        // A synthetic click on a hidden or disabled button would have no effect, and the later
        // checks would then fail with a misleading message.
        ASSERT_TRUE(b->isVisible() && b->isEnabled()) << name.toStdString();
        QStyleOptionButton opt;
        opt.initFrom(b);
        const bool isRadio = qobject_cast<QRadioButton*>(b) != nullptr;
        // Asks the style where the indicator lies, because a button can be wider than its
        // clickable part and a click at the widget's centre could then miss it.
        const QRect r = b->style()->subElementRect(
            isRadio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &opt, b);
        QTest::mouseClick(b, Qt::LeftButton, {}, r.center());
    }

    // Picks a list item with the keyboard: Home, then Down to the item.
    void pick(const QString& name, int index) {
        // Key presses raise activated() as an operator's choice does, which setCurrentIndex()
        // would not. The items on the way become current one after another, so index 4 is reached
        // through 0, 1, 2 and 3.
        QComboBox* c = control<QComboBox>(name);
        ASSERT_NE(c, nullptr);
        c->setFocus();
        QTest::keyClick(c, Qt::Key_Home);
        for (int i = 0; i < index; ++i)
            QTest::keyClick(c, Qt::Key_Down);
        ASSERT_EQ(c->currentIndex(), index) << name.toStdString();
    }

    // Reads the image directly, so a test sees what was stored even when the panel shows a rounded
    // or converted value.
    std::int32_t cell(int addr) const { return cfg.cfgImage[static_cast<std::size_t>(addr)]; }

    // The tree's column "Inhalt" of a node, after the view was told of a change.
    std::string inhalt(int node) {
        // The spy is emptied in showNode() and not here, so several nodes can be read after one
        // edit. What the model shows must also equal contentText() computed afresh, which reveals
        // a stale row.
        EXPECT_FALSE(treeTold.isEmpty()) << "the tree was not told of the change";
        const TreeModel* m = window.tree()->treeModel();
        const QModelIndex i = m->indexOfNode(node, TreeModel::kColInhalt);
        EXPECT_TRUE(i.isValid()) << node;
        const std::string shown = i.data().toString().toStdString();
        EXPECT_EQ(shown, contentText(cfg, node));
        return shown;
    }

    QString textOf(const QString& name) { return control<QLineEdit>(name)->text(); }
    // isVisible() is false as well when a parent is hidden, so a control on a hidden panel counts
    // as not shown.
    bool shown(const QString& name) { return control<QWidget>(name)->isVisible(); }

    Configuration& cfg = session.cfg;
    // Attached when the fixture is constructed, before SetUp() starts the window, so signals from
    // starting up are recorded too until showNode() clears them.
    QSignalSpy treeTold{window.tree()->treeModel(), &QAbstractItemModel::dataChanged};
};

TEST_F(EditorPanelsTest, TheEditOfANameSaysWhatItHolds) {
    struct Case {
        int node;
        const char* label;  // none: no label beside the edit
    };
    // The last case has no caption: the label must be hidden there, yet still keep the edit as its
    // buddy.
    for (const Case& c : {Case{kNodeSystem, "Name der Anlage:"}, Case{deviceBase(1), "Gerätename:"},
                          Case{kMeldeintervall, nullptr}}) {
        SCOPED_TRACE(c.node);
        showNode(c.node);
        auto* label = control<QLabel>("L_single_caption");
        EXPECT_EQ(shown("L_single_caption"), c.label != nullptr);
        if (c.label) {
            EXPECT_EQ(label->text(), QString::fromUtf8(c.label));
        }
        EXPECT_EQ(label->buddy(), control<QLineEdit>("MEsingle"));
    }
}

TEST_F(EditorPanelsTest, SingleValueIsRoundedStoredAndShown) {
    showNode(kMeldeintervall);
    EXPECT_EQ(textOf("MEsingle"), "4000");
    EXPECT_EQ(control<QLabel>("L_single_unit")->text(), "ms");
    EXPECT_EQ(control<QLabel>("Lminwert")->text(), "50 ms");
    EXPECT_EQ(control<QLabel>("Lmaxwert")->text(), "655000 ms");

    // Letters do not get into a number edit.
    typeInto("MEsingle", "40x15");
    // The cell counts steps of 10 ms. The x is dropped, leaving 4015 ms or 401.5 steps; the tie
    // goes to the even 402, and the edit then shows 4020.
    EXPECT_EQ(cell(92), 402) << "401.5 rounds to the even 402";
    EXPECT_EQ(textOf("MEsingle"), "4020");
    EXPECT_EQ(inhalt(kMeldeintervall), "4020ms");
}

TEST_F(EditorPanelsTest, EnterAndLeavingTheFieldCommitOnce) {
    showNode(kMeldeintervall);
    ReportCounter reports;
    // The editor keeps a pointer to this local object, so it has to be removed again before the
    // test ends.
    session.editor.addListener(&reports);

    typeInto("MEsingle", "5000");
    EXPECT_EQ(cell(92), 500);
    const int afterEnter = reports.count;
    EXPECT_GT(afterEnter, 0);
    // Moving the focus away is a second occasion to commit, after Enter. The text is unchanged
    // since then, so no further report may follow.
    window.tree()->setFocus();
    EXPECT_FALSE(control<QLineEdit>("MEsingle")->hasFocus());
    EXPECT_EQ(reports.count, afterEnter) << "leaving the field after Enter commits again";
    typeInto("MEsingle", "5000");
    EXPECT_EQ(reports.count, afterEnter) << "the text shown again is no edit";

    // Leaving the field without Enter commits as well.
    QLineEdit* e = control<QLineEdit>("MEsingle");
    e->setFocus();
    QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(e, "10");
    EXPECT_EQ(cell(92), 500) << "typing alone commits nothing";
    window.tree()->setFocus();
    // 10 ms would be one step, but the minimum of 50 ms applies, which is stored as 5.
    EXPECT_EQ(cell(92), 5);
    EXPECT_EQ(textOf("MEsingle"), "50") << "limited to the minimum";
    session.editor.removeListener(&reports);
}

TEST_F(EditorPanelsTest, DottedNumberTakesNineDigitsInGroups) {
    showNode(kFrequenz868);
    EXPECT_EQ(textOf("MEsingle"), "869.500.000");
    EXPECT_EQ(control<QLabel>("Lminwert")->text(), "863.000.000 Hz");

    typeInto("MEsingle", "868100000");
    // The frequency is checked in the node's text, stored as plain digits; the dots are added for
    // display in the edit and in the tree.
    EXPECT_EQ(cfg.nodeValues[kFrequenz868].text, "868100000");
    EXPECT_EQ(textOf("MEsingle"), "868.100.000");
    EXPECT_EQ(inhalt(kFrequenz868), "868.100.000 Hz");
}

TEST_F(EditorPanelsTest, ALimitedValueIsShownAsStoredAndTheLogSaysSo) {
    const auto lastLogLine = [this] {
        const QStringList lines =
            window.findChild<QPlainTextEdit*>("Minfo")->toPlainText().split(u'\n');
        // The log text ends with a line break, so split() leaves an empty last piece and the
        // newest line is the one before it. With fewer than two pieces there is no line yet.
        return lines.size() >= 2 ? lines[lines.size() - 2] : QString();
    };
    showNode(kFrequenz868);
    // The entry is taken in Hz, not MHz, so 868 lies far below the minimum of 863.000.000 and is
    // raised to it.
    typeInto("MEsingle", "868");
    EXPECT_EQ(textOf("MEsingle"), "863.000.000");
    EXPECT_EQ(lastLogLine(), QString::fromUtf8("HF/Frequenzband/Frequenz 868MHz Band: 868 Hz ist "
                                               "kleiner als der Mindestwert 863.000.000 Hz. "
                                               "Gespeichert wurde 863.000.000 Hz."));

    showNode(kOut1);
    // The error value is entered in millivolts for an analog output, so the output is switched
    // over before the field is used.
    click("RBoutAna");
    typeInto("MEanalogOutFehlerwert", "60000");
    // 65535 is the largest value of 16 bits and corresponds to 54612 mV here, so the 60000 typed
    // cannot be stored.
    EXPECT_EQ(cell(M + 40), 65535);
    EXPECT_EQ(textOf("MEanalogOutFehlerwert"), "54612");
    EXPECT_EQ(lastLogLine(),
              QString::fromUtf8("Master/Grundmodul/Ausgang out1, Fehlerwert: 60000 mV ist größer "
                                "als der Höchstwert 54612 mV. Gespeichert wurde 54612 mV."));
    // The same entry again is an edit again, and says so again.
    window.findChild<QPlainTextEdit*>("Minfo")->clear();
    // The edit now shows 54612, so typing 60000 differs from it and counts as an edit, although
    // the stored cell ends up the same.
    typeInto("MEanalogOutFehlerwert", "60000");
    EXPECT_EQ(lastLogLine().left(26), QStringLiteral("Master/Grundmodul/Ausgang "));
}

TEST_F(EditorPanelsTest, ChoiceIsStoredAsTextAndRecomputesTheTiming) {
    showNode(kSF);
    auto* combo = control<QComboBox>("ComboSingle");
    EXPECT_EQ(combo->currentText(), "sf9 ");
    EXPECT_EQ(combo->count(), 6);
    const std::int32_t timingBefore = cell(88);

    pick("ComboSingle", 0);
    // The text sf7 with its trailing blank is spread over three cells: the first packs two
    // characters, low byte first, giving 0x6673, and the next two hold one character each.
    EXPECT_EQ(cell(54), 's' | ('f' << 8));
    EXPECT_EQ(cell(55), '7');
    EXPECT_EQ(cell(56), ' ');
    EXPECT_NE(cell(88), timingBefore) << "the air time follows the spreading factor";
    EXPECT_EQ(combo->currentText(), "sf7 ");
    EXPECT_EQ(inhalt(kSF), "sf7 ");
    // The parent node's summary contains the choice as well, so it has to be refreshed together
    // with the edited node.
    EXPECT_NE(inhalt(kHF).find("/ sf7  /"), std::string::npos) << inhalt(kHF);
}

TEST_F(EditorPanelsTest, ModuleThresholdsAreStoredAsConverterCounts) {
    showNode(kGrundmodul);
    EXPECT_EQ(textOf("MEwidR1"), "10000");
    EXPECT_EQ(textOf("MEwidR2"), "1000");
    EXPECT_EQ(textOf("MEschwelleOn"), "3005");

    typeInto("MEschwelleOn", "3000");
    // Thresholds are kept as whole converter counts. 3000 mV becomes 338 counts, which convert
    // back to 2996 mV, so the edit shows a slightly different number than was typed.
    EXPECT_EQ(cell(M + 2), 338);
    EXPECT_EQ(textOf("MEschwelleOn"), "2996");

    // Another divider keeps the counts and shows other millivolts.
    typeInto("MEwidR2", "2000");
    EXPECT_EQ(cell(M + 8), 2000);
    EXPECT_EQ(cell(M + 2), 338);
    // The shown voltage scales with (R1 + R2) / R2. That factor drops from 11 to 6, so 2996 mV
    // becomes 2996 * 6 / 11, about 1634, for the same 338 counts.
    EXPECT_EQ(textOf("MEschwelleOn"), "1634");
    EXPECT_EQ(inhalt(kGrundmodul), "IN: dig/dig/dig/dig  OUT: dig/dig/dig/dig ");
}

TEST_F(EditorPanelsTest, InputKindAndGlobalFlags) {
    showNode(kIn1);
    EXPECT_TRUE(control<QRadioButton>("RBinDig")->isChecked());
    EXPECT_TRUE(shown("Pinglob"));
    EXPECT_FALSE(shown("Pincal"));

    click("RBinAna");
    EXPECT_EQ(cell(M + 17), 1);
    EXPECT_TRUE(control<QRadioButton>("RBinAna")->isChecked());
    EXPECT_FALSE(control<QRadioButton>("RBinDig")->isChecked());
    EXPECT_TRUE(shown("Pincal"));
    EXPECT_TRUE(shown("Bincal"));
    EXPECT_TRUE(control<QWidget>("Bincal")->isEnabled()) << "without a device it says so";
    EXPECT_FALSE(shown("Pinglob"));
    EXPECT_EQ(inhalt(kIn1), "Analogeingang");

    showNode(kIn2);
    click("CBin_g2set");
    // Set and clear flags share one cell: setting g2 is bit 5, worth 32, and clearing g1 is bit 0.
    // The second click must add its bit to the first, giving 33.
    EXPECT_EQ(cell(M + 25), 32);
    click("CBin_g1clr");
    EXPECT_EQ(cell(M + 25), 33);
    EXPECT_TRUE(control<QCheckBox>("CBin_g2set")->isChecked());
    EXPECT_EQ(inhalt(kIn2), "Digitaleingang   - set global: g2   - clear global: g1");
}

TEST_F(EditorPanelsTest, OutputSourceKeepsTheElementAndRebuildsItsList) {
    showNode(kOut1);
    auto* quelle = control<QComboBox>("ComboQuelle");
    EXPECT_EQ(quelle->itemText(1), "Status");
    // Remembered before the source changes, because rebuilding the element list must not write a
    // new element into the image.
    const std::int32_t element = cell(M + 43);

    pick("ComboQuelle", 1);  // "Status"
    EXPECT_EQ(cell(M + 41), 1);
    EXPECT_EQ(cell(M + 43), element);
    auto* elements = control<QComboBox>("ComboElement");
    EXPECT_TRUE(elements->isVisible());
    EXPECT_EQ(elements->itemText(0), "Fehler allgemein") << "the status elements";
    EXPECT_EQ(elements->count(), static_cast<int>(optionList(1).size()));
    EXPECT_FALSE(shown("ComboFunktion"));
    EXPECT_FALSE(control<QWidget>("RB_out_keep")->isEnabled());
    EXPECT_EQ(inhalt(kOut1), contentText(cfg, kOut1));
    // rfind() with position 0 matches only at the start of the text, so this checks the prefix and
    // leaves the element's name open.
    EXPECT_EQ(inhalt(kOut1).rfind("= (dig)Status: ", 0), 0u) << inhalt(kOut1);

    pick("ComboQuelle", 4);  // "-not used"
    EXPECT_EQ(cell(M + 41), 4);
    EXPECT_FALSE(elements->isVisible());
    EXPECT_FALSE(shown("ComboFunktion"));
    EXPECT_EQ(inhalt(kOut1), "= (dig)-not used:   --> ");
}

TEST_F(EditorPanelsTest, OutputErrorBehaviourSetsTheFlagBits) {
    struct Case {
        const char* radio;
        std::int32_t bits;  // bits 2..4 of OutFlags
    };
    const Case cases[] = {
        {"RB_out_high", 0x08}, {"RB_noerror", 0x10}, {"RB_out_low", 0x04}, {"RB_out_keep", 0x00}};
    showNode(kOut1);
    // The mask 0x1C covers bits 2 to 4. The remaining flags of the cell are saved here, because
    // each radio click may change only those three bits.
    const std::int32_t others = cell(M + 47) & ~0x1C;
    for (const Case& c : cases) {
        click(c.radio);
        // High, no error and low have one bit each and keep has none, so every click must also
        // clear the bit of the choice before it.
        EXPECT_EQ(cell(M + 47) & 0x1C, c.bits) << c.radio;
        EXPECT_EQ(cell(M + 47) & ~0x1C, others) << c.radio;
        EXPECT_TRUE(control<QRadioButton>(c.radio)->isChecked()) << c.radio;
    }
    // A digital output has no error value.
    EXPECT_FALSE(control<QWidget>("RB_out_wert")->isEnabled());
    EXPECT_FALSE(shown("Pf_ana_out_wert"));
    EXPECT_FALSE(shown("BCalAnaOut"));
}

TEST_F(EditorPanelsTest, CombinationTermIsSwitchedOnByItsUseBox) {
    showNode(kKombination1);
    EXPECT_FALSE(control<QWidget>("PComboKombi2")->isEnabled());
    EXPECT_TRUE(control<QWidget>("CBkombi2use")->isEnabled()) << "the use box stays operable";
    EXPECT_FALSE(shown("ComboLogikKombi4"));

    click("CBkombi2use");
    EXPECT_EQ(cell(M + 83) & 0x80, 0x80);
    EXPECT_TRUE(control<QWidget>("PComboKombi2")->isEnabled());

    pick("ComboQuelleKombi2", 3);   // "Kombination"
    pick("ComboElementKombi2", 2);  // "Kombination Nr.3"
    // Source and element share one cell, with the source in the high byte: source 3 and element
    // index 2 give 770. Index 2 is shown as number 3 because the names count from one.
    EXPECT_EQ(cell(M + 82), 3 * 256 + 2);
    EXPECT_EQ(cell(M + 83) & 0xC0, 0x80) << "used, not negated";
    EXPECT_EQ(control<QComboBox>("ComboElementKombi2")->currentText(), "Kombination Nr.3");
    // Term 2 is the only one in use at this point, so the node's text names it alone, without an
    // operator.
    EXPECT_EQ(inhalt(kKombination1), "Kombination Nr.3");

    // An operator counts only between used terms.
    EXPECT_TRUE(control<QComboBox>("ComboLogikKombi1")->font().strikeOut());
    click("CBkombi1use");
    // Operator 1 stands between terms 1 and 2, which are now both used. Operator 2 stays struck
    // out because term 3 is still unused.
    EXPECT_FALSE(control<QComboBox>("ComboLogikKombi1")->font().strikeOut());
    EXPECT_TRUE(control<QComboBox>("ComboLogikKombi2")->font().strikeOut());
}

TEST_F(EditorPanelsTest, RepeaterChecksSetTheMaskAndTheCount) {
    const int a = cfg.nodeValues[kRepeaterfunktion].addr;
    showNode(kRepeaterfunktion);
    EXPECT_EQ(control<QCheckBox>("CLBrepeater_0")->text(), "Master");
    EXPECT_EQ(control<QCheckBox>("CLBrepeater_31")->text(), "Slave31");
    EXPECT_FALSE(shown("PRepAnzahl"));
    EXPECT_TRUE(shown("LkeineRepeater"));

    click("CLBrepeater_1");
    click("CLBrepeater_17");
    // The mask is split into 16 bits per cell, at a and a + 2. Slave1 is bit 1 of the first cell
    // and Slave17 is bit 17 - 16 = 1 of the second, so both cells hold 2.
    EXPECT_EQ(cell(a), 2);
    EXPECT_EQ(cell(a + 2), 2);
    EXPECT_TRUE(shown("PRepAnzahl"));
    EXPECT_FALSE(shown("LkeineRepeater"));
    EXPECT_EQ(control<QLabel>("Lrepanzahl")->text(), "2");
    EXPECT_EQ(inhalt(kRepeaterfunktion), " für Slave1, Slave17");

    click("CLBrepeater_1");
    click("CLBrepeater_17");
    EXPECT_EQ(cell(a), 0);
    EXPECT_EQ(cell(a + 2), 0);
    EXPECT_FALSE(shown("PRepAnzahl"));
    EXPECT_TRUE(shown("LkeineRepeater"));
    EXPECT_EQ(inhalt(kRepeaterfunktion), "-");
}

TEST_F(EditorPanelsTest, SpecialFunctionBoxSetsItsBit) {
    const int a = cfg.nodeValues[kSonderfunktionen].addr;
    showNode(kSonderfunktionen);
    click("CB_SF03");
    // Function number n uses bit n - 1, so #03 is 1 << 2 = 4.
    EXPECT_EQ(cell(a), 4);
    EXPECT_EQ(inhalt(kSonderfunktionen), " #03: nur Empfänger! ");
    EXPECT_EQ(inhalt(kMaster), "!!! Gerät ist nur ein Empfänger !!!");

    // "#04" is offered but not stored.
    click("CB_RS232");
    EXPECT_EQ(cell(a), 4);
    EXPECT_TRUE(control<QCheckBox>("CB_RS232")->isChecked());
}

TEST_F(EditorPanelsTest, SerialPortBaudRateWritesDivisorAndHighSpeedBit) {
    cfg.addRSModule(0, 1);
    // Has to come before showNode(), because refreshing walks through the nodes and leaves the
    // focus on the root.
    cfg.refreshAllNodes();
    showNode(kRsModul);
    EXPECT_EQ(control<QComboBox>("ComboBaud")->currentText(), "9600");

    pick("ComboBaud", 4);  // "57600"
    EXPECT_EQ(cell(R + 25), 4);
    EXPECT_EQ(cell(R + 27), 68);
    // Divisor and high speed bit belong together: 57600 baud needs 68 with the bit set, while 9600
    // needs 103 with the bit cleared. Changing only one of them would give another rate.
    EXPECT_EQ(cell(R + 29) & 1, 1);

    click("RB_RS485");
    EXPECT_EQ(cell(R + 29) & 0x40, 0x40);
    EXPECT_EQ(inhalt(kRsModul), "RS485 / 57600 baud / 8-N-1");

    pick("ComboBaud", 1);  // "9600"
    EXPECT_EQ(cell(R + 27), 103);
    EXPECT_EQ(cell(R + 29) & 1, 0);
}

TEST_F(EditorPanelsTest, ModbusBoxEnablesItsSettings) {
    cfg.addRSModule(0, 1);
    cfg.refreshAllNodes();
    showNode(kZusatz);
    EXPECT_FALSE(control<QWidget>("Pmodbus")->isEnabled());
    EXPECT_FALSE(control<QWidget>("CB_copyRadioData")->isEnabled());
    EXPECT_FALSE(control<QWidget>("CB_standardChecksum")->isEnabled());

    click("CB_Modbus");
    EXPECT_EQ(cell(R + 40) & 1, 1);
    EXPECT_TRUE(control<QWidget>("MMODBUS_ID")->isEnabled());
    // The last register follows from the first and is shown for information only: 250 registers
    // from 0 end at 249, and from 100 they end at 349.
    EXPECT_FALSE(control<QWidget>("MMODBUS_regmax")->isEnabled());
    EXPECT_TRUE(control<QLineEdit>("MMODBUS_regmax")->isReadOnly());
    EXPECT_EQ(inhalt(kZusatz), "MODBUS(RTU) mit Adresse 1 / reg[0..249]");

    typeInto("MMODBUS_regmin", "100");
    EXPECT_EQ(cell(R + 42), 100);
    EXPECT_EQ(textOf("MMODBUS_regmax"), "349");
    typeInto("MMODBUS_timeout", "150");
    EXPECT_EQ(control<QLabel>("Ltimeout")->text(), " = ca. 2 min");
}

// Showing nodes fills the widgets without touching the image, and only the
// group box of the node's kind is ever seen.
TEST_F(EditorPanelsTest, ShowingANodeShowsOnlyItsPanelAndChangesNothing) {
    cfg.addRSModule(0, 1);
    cfg.refreshAllNodes();
    // Finishes any sync still pending from the refresh before the image is copied, so the copy is
    // a settled starting point.
    QCoreApplication::processEvents();
    const std::vector<std::int32_t> image = cfg.cfgImage;
    struct Case {
        int node;
        const char* box;  // nullptr: none
    };
    const Case cases[] = {{kMeldeintervall, "GBsingle"},
                          {kSF, "GBcombo"},
                          {kGrundmodul, "GBgrundmodul"},
                          {kIn1, "GBeingang"},
                          {kOut1, "GBausgang"},
                          {kKombination1, "GBkombination"},
                          {kRepeaterfunktion, "GBrepeater"},
                          {kSonderfunktionen, "GBsonderfunktionen"},
                          {kRsModul, "GBRxD"},
                          {kZusatz, "GBRxDzusatz"},
                          {kHF, nullptr},
                          {kOut1 + 10, "GBausgang"}};
    for (const Case& c : cases) {
        showNode(c.node);
        int visible = 0;
        // Only direct children are the panels' own boxes; group boxes nested inside one of them
        // must not be counted.
        const auto boxes =
            window.editorPanels()->findChildren<QGroupBox*>(QString(), Qt::FindDirectChildrenOnly);
        // The table names ten different boxes. A new box changes this count and so calls for a new
        // case above.
        ASSERT_EQ(boxes.size(), 10);
        for (QGroupBox* box : boxes) {
            const bool expected = c.box && box->objectName() == c.box;
            EXPECT_EQ(box->isVisible(), expected)
                << c.node << " " << box->objectName().toStdString();
            visible += box->isVisible() ? 1 : 0;
        }
        EXPECT_EQ(visible, c.box ? 1 : 0) << c.node;
    }
    // Filling a widget can emit the same change signals as typing does, so the whole image is
    // compared after all the nodes have been shown.
    EXPECT_EQ(cfg.cfgImage, image) << "filling the widgets counted as an edit";
}

TEST_F(EditorPanelsTest, ReportsInARowAreSyncedOnceTheEventLoopRuns) {
    showNode(kOut1);
    EditorPanels* panels = window.editorPanels();
    // Each node shown reports a change, but the panels only note that a sync is due. The old box
    // therefore stays visible until the event loop runs, and one sync then serves the whole burst.
    cfg.refreshAllNodes();  // shows every node in turn, the root last
    EXPECT_TRUE(panels->syncPending());
    EXPECT_TRUE(control<QWidget>("GBausgang")->isVisible()) << "synced before the loop ran";
    QCoreApplication::processEvents();
    EXPECT_FALSE(panels->syncPending());
    EXPECT_FALSE(control<QWidget>("GBausgang")->isVisible());
}

}  // namespace
}  // namespace zr80::ui
