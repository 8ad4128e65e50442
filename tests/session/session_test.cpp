#include "session/session.h"

#include <gtest/gtest.h>

#include <regex>

namespace zr80 {
namespace {

struct LogLine {
    std::string message;
    bool withTime;
    bool operator==(const LogLine&) const = default;
};

struct FakePorts : InfoLog, Dialogs {
    std::vector<LogLine> lines;
    std::vector<std::pair<std::string, std::string>> asked;
    bool answer = true;
    void info(const std::string& m, bool t) override { lines.push_back({m, t}); }
    bool confirmYesCancel(const std::string& q, const std::string& title) override {
        asked.emplace_back(q, title);
        return answer;
    }
};

class SessionTest : public ::testing::Test {
  protected:
    FakePorts ports;
    Session session{ports, ports};
};

TEST_F(SessionTest, StartUpWithoutStartSettingsLogsTheNotFoundLine) {
    EXPECT_FALSE(session.startUp());
    EXPECT_EQ(ports.lines,
              (std::vector<LogLine>{
                  {"Initialisierungsfile \"start.ini\" nicht gefunden. Es wurden nur die "
                   "Standartwerte geladen",
                   true}}));
    EXPECT_EQ(session.iniFileName, "start.ini");
    EXPECT_TRUE(session.editor.editorReady);
    EXPECT_EQ(session.cfg.anzahlGeraete, 2);
}

TEST_F(SessionTest, StartUpWithStartSettingsLogsProgrammstart) {
    bool readerRan = false;
    EXPECT_TRUE(session.startUp([&](Session& s) {
        readerRan = true;
        EXPECT_FALSE(s.editor.editorReady)
            << "the reader runs while the editor is filled by the program";
        return true;
    }));
    EXPECT_TRUE(readerRan);
    EXPECT_EQ(ports.lines, (std::vector<LogLine>{{"Programmstart", true}}));
}

TEST_F(SessionTest, NewFileCancelledChangesAndLogsNothing) {
    session.startUp();
    session.cfg.addDevice(2);
    session.cfg.cfgImage[33] = 9;
    const auto image = session.cfg.cfgImage;
    const auto order = session.cfg.treeOrder();
    ports.lines.clear();
    ports.answer = false;

    EXPECT_FALSE(session.newFile());

    ASSERT_EQ(ports.asked.size(), 1u);
    EXPECT_EQ(ports.asked[0].first, "Wollen Sie alle Einstellungen zurücksetzen?");
    EXPECT_EQ(ports.asked[0].second, "Bestätigung \"neue Datei\"");
    EXPECT_TRUE(ports.lines.empty());
    EXPECT_EQ(session.cfg.cfgImage, image);
    EXPECT_EQ(session.cfg.treeOrder(), order);
}

TEST_F(SessionTest, NewFileResetsToMasterAndSlave1WithNames) {
    session.startUp();
    session.cfg.addDevice(2);
    session.cfg.addModule(0, 1);
    session.cfg.hthFileName = "/tmp/x.hth";
    session.cfg.cfgImage[92] = 1000;
    ports.lines.clear();

    EXPECT_TRUE(session.newFile());

    const Configuration& cfg = session.cfg;
    EXPECT_EQ(ports.lines,
              (std::vector<LogLine>{{"-new file- Alle Einstellungen wurden zurückgesetzt", true}}));
    EXPECT_EQ(cfg.anzahlGeraete, 2);
    EXPECT_FALSE(cfg.inTree(6144));
    EXPECT_FALSE(cfg.inTree(2048 + 129));
    EXPECT_EQ(cfg.nodeValues[0].caption, "System");
    EXPECT_EQ(cfg.nodeValues[0].text, std::string(11, ' ') + "new system");
    EXPECT_EQ(cfg.nodeValues[2048].caption, "Master");
    EXPECT_EQ(cfg.nodeValues[2048].text, std::string(15, ' ') + "Master");
    EXPECT_EQ(cfg.nodeValues[4096].caption, "Slave 1");
    EXPECT_EQ(cfg.nodeValues[4096].text, std::string(15, ' ') + "Slave1");
    EXPECT_EQ(cfg.cfgImage[92], 400) << "Meldeintervall back to its default";
    EXPECT_EQ(cfg.hthFileName, "default.hth");
    EXPECT_TRUE(session.editor.editorReady);
}

}  // namespace
}  // namespace zr80
