// What the window shows of the commissioning: the state beside each device
// row of the tree, the "Inbetriebnahme" tab and the report's table, against
// writes into the emulated ZR80, edits, saves and a firmware update.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QRegularExpression>
#include <QTreeWidget>

#include "base/atomic_file.h"
#include "firmware/hhx_file.h"
#include "main_window_fixture.h"
#include "model/constants.h"
#include "model/layout.h"
#include "session/commission_record.h"
#include "session/session.h"
#include "ui/check_panel.h"
#include "ui/config_tree_view.h"
#include "ui/icons.h"
#include "ui/tree_model.h"

namespace zr80::ui {
namespace {

class CommissionViewTest : public testing::EmulatedDeviceWindow {
  protected:
    void SetUp() override {
        EmulatedDeviceWindow::SetUp();
        searchNow();
        settle();
    }
    std::string path(const char* name) const { return workDir.file(name).toStdString(); }
    void saveAs(const char* name) {
        dialogs.saveName = path(name);
        trigger("actSaveFile");
    }
    // The tab and tree as they are once the window is idle again.
    CommissioningPane* pane() {
        QCoreApplication::processEvents();
        return child<CommissioningPane>("commissioningPane");
    }
    QString tabTitle() { return pane()->tabText(CommissioningPane::kTabCommission); }
    // The tab's row of device d: state, written at, firmware.
    QStringList row(int d) {
        auto* table = pane()->findChild<QTreeWidget*>(QStringLiteral("commissionTable"));
        QTreeWidgetItem* item = table ? table->topLevelItem(d) : nullptr;
        if (!item) return {};
        return {item->text(1), item->text(2), item->text(3)};
    }
    QString summary() {
        auto* label = pane()->findChild<QLabel*>(QStringLiteral("commissionSummary"));
        return label ? label->text() : QString();
    }
    // The tree's device row of device d, column "Inhalt": its icon and tip.
    QModelIndex treeRow(int d) {
        const TreeModel* model = child<ConfigTreeView>("vtData")->treeModel();
        return model->indexOfNode(deviceBase(d), TreeModel::kColInhalt);
    }
    bool treeShowsState(int d) { return !treeRow(d).data(Qt::DecorationRole).isNull(); }
    QString treeTip(int d) { return treeRow(d).data(Qt::ToolTipRole).toString(); }

    void write(int device) {
        session.cfg.ix_usb = device;
        ASSERT_EQ(session.writeToDevice(), device::TransferResult::success)
            << logLines().join('\n').toStdString();
        settle();
    }
    std::int32_t& cell(int device) {
        return session.cfg
            .cfgImage[static_cast<std::size_t>(slotAddress(device, 0) + kSlotSchwelleOn)];
    }
};

const QRegularExpression kGermanTime(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d$"));

TEST_F(CommissionViewTest, WritesShowInTheTreeTheTabAndTheReport) {
    // Until the system has a file nothing is kept, and the tab says so.
    EXPECT_EQ(tabTitle(), QStringLiteral("Inbetriebnahme"));
    EXPECT_TRUE(summary().contains(QStringLiteral("noch nicht als Datei gespeichert")))
        << summary().toStdString();
    EXPECT_EQ(row(0).value(0), QStringLiteral("\u2013"));
    EXPECT_FALSE(treeShowsState(0));

    saveAs("anlage.hth");
    EXPECT_EQ(tabTitle(), QStringLiteral("Inbetriebnahme (0 von 2 geschrieben)"));
    EXPECT_TRUE(treeShowsState(0));
    EXPECT_TRUE(treeTip(1).contains(QStringLiteral("Inbetriebnahme: offen")))
        << treeTip(1).toStdString();

    write(1);
    EXPECT_EQ(tabTitle(), QStringLiteral("Inbetriebnahme (1 von 2 geschrieben)"));
    EXPECT_TRUE(summary().endsWith(QStringLiteral("festgehalten in anlage.inbetriebnahme.json")))
        << summary().toStdString();
    EXPECT_EQ(row(1).value(0), QStringLiteral("geschrieben"));
    EXPECT_TRUE(kGermanTime.match(row(1).value(1)).hasMatch()) << row(1).value(1).toStdString();
    EXPECT_EQ(row(1).value(2), QStringLiteral("00.30"));
    EXPECT_EQ(row(0).value(0), QStringLiteral("offen"));
    EXPECT_EQ(row(0).value(1), QString());
    EXPECT_TRUE(treeTip(1).contains(QStringLiteral("Inbetriebnahme: geschrieben am ")))
        << treeTip(1).toStdString();
    EXPECT_TRUE(treeTip(1).startsWith(treeRow(1).data(Qt::DisplayRole).toString()))
        << "the tip still shows the whole content first";

    // An edit of the device makes its write out of date; taking it back does not.
    const std::int32_t before = cell(1);
    cell(1) = before + 1;
    session.cfg.repaint();
    EXPECT_EQ(row(1).value(0), QStringLiteral("veraltet"));
    EXPECT_TRUE(treeTip(1).contains(QStringLiteral("veraltet"))) << treeTip(1).toStdString();
    cell(1) = before;
    session.cfg.repaint();
    EXPECT_EQ(row(1).value(0), QStringLiteral("geschrieben"));

    // The report carries the table.
    const ReportInfo info = session.reportInfo();
    ASSERT_EQ(info.commission.size(), 2u) << info.commissionNote;
    EXPECT_EQ(info.commission[1].device, "Slave 1");
    EXPECT_EQ(info.commission[1].state, "geschrieben");
    EXPECT_EQ(info.commission[1].firmware, "00.30");
    EXPECT_EQ(info.commission[1].writtenAt, row(1).value(1).toStdString());

    // Saved under another name, loaded again: the record went along.
    saveAs("zweite.hth");
    EXPECT_TRUE(std::filesystem::exists(path("zweite.inbetriebnahme.json")));
    trigger("actNewFile");
    EXPECT_EQ(tabTitle(), QStringLiteral("Inbetriebnahme"));
    dialogs.openName = path("zweite.hth");
    trigger("actLoadFile");
    EXPECT_EQ(row(1).value(0), QStringLiteral("geschrieben"));
    EXPECT_EQ(tabTitle(), QStringLiteral("Inbetriebnahme (1 von 2 geschrieben)"));
}

TEST_F(CommissionViewTest, ADamagedRecordIsNamedAndLeftAlone) {
    const std::string damaged = "{\"device1.writtenAt\": ";
    ASSERT_EQ(writeFileAtomically(path("anlage.inbetriebnahme.json"), damaged), "");
    saveAs("anlage.hth");
    EXPECT_TRUE(summary().contains(QStringLiteral("kann nicht gelesen werden")))
        << summary().toStdString();
    EXPECT_FALSE(treeShowsState(1));
    write(1);
    EXPECT_TRUE(logLines().join('\n').contains(
        QStringLiteral("!!! Die Inbetriebnahme-Datei wurde nicht fortgeschrieben")))
        << logLines().join('\n').toStdString();
    std::string text;
    std::string error;
    ASSERT_TRUE(readWholeFile(path("anlage.inbetriebnahme.json"), text, error)) << error;
    EXPECT_EQ(text, damaged);
    EXPECT_NE(session.reportInfo().commissionNote.find("kann nicht gelesen werden"),
              std::string::npos);
}

// A write that breaks off shows "unvollständig" in the tree, the tab and the
// report; the device says so when it is plugged in again, and the same
// write repairs it.
TEST_F(CommissionViewTest, AnInterruptedWriteIsUnvollstaendigUntilItIsWrittenAgain) {
    saveAs("anlage.hth");
    write(1);
    cell(1) += 1;
    // Pulled out after the device was read and the first 20 rows went out.
    bus->setFaults(
        {{sim::SimFault::Kind::unplug, bus->requestCount() + 65 + 2 + 20 + 1, false, 0}});
    session.cfg.ix_usb = 1;
    EXPECT_EQ(session.writeToDevice(), device::TransferResult::stopped);
    settle();
    EXPECT_EQ(row(1).value(0), QStringLiteral("unvollständig"));
    EXPECT_TRUE(
        treeTip(1).contains(QStringLiteral("Inbetriebnahme: unvollständig \u2013 das "
                                           "Schreiben am ")))
        << treeTip(1).toStdString();
    EXPECT_TRUE(treeTip(1).contains(QStringLiteral("wurde nicht beendet; bitte erneut schreiben")))
        << treeTip(1).toStdString();
    const QIcon shown = treeRow(1).data(Qt::DecorationRole).value<QIcon>();
    EXPECT_EQ(shown.pixmap(16).toImage(),
              commissionStateIcon(CommissionState::unvollstaendig).pixmap(16).toImage());
    for (const CommissionState other :
         {CommissionState::offen, CommissionState::geschrieben, CommissionState::veraltet})
        EXPECT_NE(shown.pixmap(16).toImage(), commissionStateIcon(other).pixmap(16).toImage());
    EXPECT_TRUE(
        summary().startsWith(QStringLiteral("0 von 2 geschrieben, 1 unvollständig, 1 offen")))
        << summary().toStdString();
    const ReportInfo info = session.reportInfo();
    ASSERT_EQ(info.commission.size(), 2u);
    EXPECT_EQ(info.commission[1].state, "unvollständig");

    bus->setFaults({});
    session.cfg.ix_usb = 0;
    ASSERT_TRUE(bus->plugZr80());
    testing::waitUntil([&] { return session.cfg.ix_usb == 1; });
    EXPECT_TRUE(logLines().contains(QString::fromUtf8(
        "Am USB-Port: \"Slave 1\" dieser Anlage, aber unvollständig beschrieben – bitte erneut "
        "schreiben; es ist das aktuelle Gerät")))
        << logLines().join(QLatin1Char(10)).toStdString();
    dialogs.agreeToRoleChange = false;
    write(1);
    EXPECT_EQ(row(1).value(0), QStringLiteral("geschrieben"));
    EXPECT_EQ(tabTitle(), QStringLiteral("Inbetriebnahme (1 von 2 geschrieben)"));
}

// An update of a device that holds a device of the loaded system is noted
// for that device when its application is back.
TEST_F(CommissionViewTest, AFirmwareUpdateIsNotedForTheDeviceItHolds) {
    saveAs("anlage.hth");
    write(1);
    // What the record said of its firmware before the update.
    std::string error;
    std::optional<CommissionRecord> record = readCommissionRecord(path("anlage.hth"), error);
    ASSERT_TRUE(record) << error;
    record->recordFirmware(1, "00.29");
    ASSERT_EQ(writeCommissionRecord(path("anlage.hth"), *record), "");
    session.cfg.ix_usb = 0;

    std::vector<std::uint16_t> words(firmware::kFileLastWord + 1, 0xFFFF);
    for (std::uint32_t a = 0x400; a <= 0xBFF; ++a)
        words[a] = static_cast<std::uint16_t>(a);
    const std::string file = path("fw.hhx");
    ASSERT_EQ(writeFileAtomically(
                  file, firmware::hhxText(firmware::buildHhxLines(
                            words, 0xBFF, {"ZR80", "1", "0", "0", "31", "15.12.2026"}, 7))),
              "");
    dialogs.firmwareName = file;
    window.findChild<QPushButton*>("BLoadFirmware")->click();
    window.findChild<QPushButton*>("BStartUpdate")->click();
    testing::waitUntil([&] { return session.cfg.ix_usb == 1; });
    EXPECT_EQ(session.cfg.ix_usb, 1) << logLines().join(QLatin1Char(10)).toStdString();
    EXPECT_EQ(row(1).value(2), QStringLiteral("00.30")) << logLines().join('\n').toStdString();
    record = readCommissionRecord(path("anlage.hth"), error);
    ASSERT_TRUE(record) << error;
    ASSERT_NE(record->find(1), nullptr);
    EXPECT_EQ(record->find(1)->firmware, "00.30");
    EXPECT_EQ(row(1).value(0), QStringLiteral("geschrieben")) << "what was written stays";
    EXPECT_TRUE(logLines().contains(
        QString::fromUtf8("Inbetriebnahme: Firmware 00.30 für \"Slave 1\" festgehalten")))
        << logLines().join(QLatin1Char(10)).toStdString();
}

}  // namespace
}  // namespace zr80::ui
