// Everything a technician does in the main window also goes from the
// keyboard: menus, the standard shortcuts, the tree's context menu and its
// actions, and a Tab order from the tree through the editor to the buttons.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include "main_window_fixture.h"
#include "ui/config_tree_view.h"
#include "ui/context_menu_window.h"

namespace zr80::ui {
namespace {

class KeyboardTest : public testing::MainWindowFixture {
  protected:
    void SetUp() override {
        window.startUp();
        showActive();
    }
    // Shows `node` in the tree and the editor, as the arrow keys would.
    void focusNode(int node) {
        session.cfg.focusNode(node);
        window.tree()->setFocus();
    }
    QWidget* focus() const { return QApplication::focusWidget(); }
    QMenu* openMenu() const { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }
    void closePopups() {
        while (QWidget* p = QApplication::activePopupWidget())
            p->close();
    }
};

TEST_F(KeyboardTest, TheTreeHasTheFocusFromTheStart) {
    EXPECT_EQ(focus(), window.tree());
    QTest::keyClick(focus(), Qt::Key_Down);
    EXPECT_EQ(session.cfg.focusedNode(), kNodeProjektinformationen) << "the row below the root";
}

TEST_F(KeyboardTest, AltLettersAndF10OpenTheMenus) {
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* menu;
    };
    const Case cases[] = {
        {"Alt+F", Qt::Key_F, Qt::AltModifier, "mnuFile"},
        {"Alt+B", Qt::Key_B, Qt::AltModifier, "mnuBearbeiten"},
        {"F10", Qt::Key_F10, Qt::NoModifier, "mnuFile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTest::keyClick(&window, c.key, c.modifiers);
        testing::waitUntil([&] { return openMenu() != nullptr; });
        ASSERT_NE(openMenu(), nullptr);
        EXPECT_EQ(openMenu()->objectName(), QString::fromLatin1(c.menu));
        closePopups();
    }
}

TEST_F(KeyboardTest, StandardShortcutsReachTheFileCommands) {
    struct Case {
        Qt::Key key;
        std::string event;  // what the session asked first
    };
    for (const Case& c : {Case{Qt::Key_O, "open"}, Case{Qt::Key_S, "save"},
                          Case{Qt::Key_N, std::string("confirm: ") + kAskNewFile}}) {
        SCOPED_TRACE(c.event);
        dialogs.events.clear();
        dialogs.answer = false;
        QTest::keyClick(&window, c.key, Qt::ControlModifier);
        ASSERT_FALSE(dialogs.events.empty());
        EXPECT_EQ(dialogs.events.front(), c.event);
    }
}

TEST_F(KeyboardTest, TheMenuKeyAndShiftF10OpenTheTreesMenuAndTheArrowsPickARow) {
    for (const bool menuKey : {true, false}) {
        SCOPED_TRACE(menuKey ? "menu key" : "Shift+F10");
        focusNode(deviceBase(1));
        const int modules = session.cfg.moduleCount(1);
        if (menuKey) {
            // The window system sends the menu key as a context menu event.
            QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(0, 0),
                                    window.tree()->mapToGlobal(QPoint(0, 0)));
            QApplication::sendEvent(window.tree(), &event);
        } else {
            QTest::keyClick(window.tree(), Qt::Key_F10, Qt::ShiftModifier);
        }
        TFcontextTree* popup = window.contextTree();
        ASSERT_TRUE(popup->isVisible());
        QListWidget* rows = popup->rowList();
        EXPECT_EQ(rows->count(), kContextRowCount) << "the rows of Slave 1";
        EXPECT_EQ(rows->currentRow(), 5) << "it opens on \"add an extension\"";
        if (menuKey) {
            // Without a module the remove rows cannot be picked: the arrows
            // pass over them and over the dashes.
            QTest::keyClick(rows, Qt::Key_Down);
            EXPECT_EQ(rows->currentRow(), 8);
            QTest::keyClick(rows, Qt::Key_Up);
            EXPECT_EQ(rows->currentRow(), 5);
            QTest::keyClick(rows, Qt::Key_Down);
        }
        QTest::keyClick(rows, Qt::Key_Return);
        EXPECT_FALSE(popup->isVisible());
        EXPECT_EQ(session.cfg.moduleCount(1), modules + 1);
    }
    // The menu key picked the RS module, Shift+F10 an extension after it.
    EXPECT_EQ(session.cfg.pattern[1][kPatternModule(1)] & 0xF0, kModuleRS);
    EXPECT_EQ(session.cfg.pattern[1][kPatternModule(2)] & 0xF0, kModule4in4out);
}

TEST_F(KeyboardTest, TheTreesActionsAreInBearbeitenForTheNodeInTheEditor) {
    focusNode(deviceBase(1));
    auto* menu = window.findChild<QMenu*>(QStringLiteral("mnuBearbeiten"));
    menu->popup(QPoint(0, 0));  // updates the entries, as opening it does
    QAction* addDevice = window.findChild<QAction*>(QStringLiteral("actTree2"));
    QAction* removeDevice = window.findChild<QAction*>(QStringLiteral("actTree3"));
    QAction* addModule = window.findChild<QAction*>(QStringLiteral("actTree4"));
    QAction* usb = window.findChild<QAction*>(QStringLiteral("actTree1"));
    EXPECT_EQ(usb->text(), QStringLiteral("Als aktuelles &USB-Gerät setzen: \"Slave 1\""));
    EXPECT_EQ(addModule->text(),
              QStringLiteral("&Erweiterung (4in4out) hinzufügen in \"Slave 1\""));
    EXPECT_TRUE(usb->isEnabled());
    EXPECT_TRUE(addDevice->isEnabled());
    EXPECT_FALSE(removeDevice->isEnabled()) << "two devices are the least";
    menu->close();

    usb->trigger();
    EXPECT_EQ(session.cfg.ix_usb, 1);
    addDevice->trigger();
    EXPECT_EQ(session.cfg.anzahlGeraete, 3);
    EXPECT_TRUE(session.history.canUndo()) << "a step as the context menu's";

    // On a node of the system part there is nothing to do.
    focusNode(kNodeMeldeintervall);
    menu->popup(QPoint(0, 0));
    for (int a = 1; a <= 7; ++a)
        EXPECT_FALSE(window.findChild<QAction*>(QStringLiteral("actTree%1").arg(a))->isEnabled())
            << a;
    menu->close();
}

TEST_F(KeyboardTest, TabGoesFromTheTreeThroughTheEditorToReadAndWrite) {
    // The buttons take the focus only while a device is there.
    window.findChild<QPushButton*>(QStringLiteral("BRead"))->setEnabled(true);
    window.findChild<QPushButton*>(QStringLiteral("BWrite"))->setEnabled(true);
    focusNode(deviceBase(0));
    QStringList visited;
    for (int k = 0; k < 4; ++k) {
        QTest::keyClick(focus(), Qt::Key_Tab);
        visited << focus()->objectName();
    }
    EXPECT_EQ(visited, (QStringList{"MEsingle", "BRead", "BWrite", "qt_tabwidget_tabbar"}));
    // Every stop shows where it is: none is a bare scroll area.
    focusNode(deviceBase(0));
    for (int k = 0; k < 12; ++k) {
        QTest::keyClick(focus(), Qt::Key_Tab);
        EXPECT_EQ(qobject_cast<QAbstractScrollArea*>(focus()) != nullptr &&
                      focus()->metaObject()->className() == QByteArray("QScrollArea"),
                  false)
            << focus()->objectName().toStdString();
    }
}

TEST_F(KeyboardTest, ButtonsHaveMnemonics) {
    ASSERT_FALSE(window.findChild<QPlainTextEdit*>(QStringLiteral("Minfo"))->document()->isEmpty());
    QTest::keyClick(focus(), Qt::Key_L, Qt::AltModifier);
    // A mnemonic clicks the button as the mouse does, a moment later.
    const auto* pane = window.findChild<QPlainTextEdit*>(QStringLiteral("Minfo"));
    testing::waitUntil([&] { return pane->document()->isEmpty(); });
    EXPECT_TRUE(pane->document()->isEmpty()) << "Alt+L: clear info";
}

}  // namespace
}  // namespace zr80::ui
