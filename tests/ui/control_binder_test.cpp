/*
 * Checks the binder that ties plain control models to Qt widgets in both directions. A user's
 * action reaches the operate callback as the control's name and a value in text form, and the
 * binder changes no model itself: only the handler does. After the action the widgets are set from
 * the models again, so a change nobody accepted disappears. When the program changes a model,
 * syncNow carries it to the widget without reporting an action.
 */
#include "ui/control_binder.h"

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "qt_test_support.h"

namespace zr80::ui {
namespace {

using testing::AppFixture;

// A window's worth of models, bound by a binder that records every action
// and lets a handler change the models as a window's logic would.
class ControlBinderTest : public AppFixture<> {
  protected:
    // The body runs after all members exist, so the binder can create the widgets here. The
    // closing sync gives them their models' values before a test looks at them.
    ControlBinderTest() {
        auto* v = new QVBoxLayout(&window_);
        v->addWidget(binder_.button("Bstart", start_));
        v->addWidget(binder_.memo("Mlog", log_));
        v->addWidget(binder_.edit("Ewert", wert_));
        v->addWidget(binder_.check("Cauto", "auto", auto_));
        v->addWidget(binder_.list("Lkanal", kanal_));
        auto* group = new QButtonGroup(&window_);
        v->addWidget(binder_.radio(group, "Rein", "ein", ein_));
        v->addWidget(binder_.radio(group, "Raus", "aus", aus_));
        binder_.syncNow();
    }

    // A missing name, or a widget of another type, fails the test but still returns null; a test
    // that must not go on then needs its own ASSERT.
    template <class W>
    W* find(const char* name) {
        W* w = window_.findChild<W*>(QString::fromUtf8(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    zr80::TextCtl start_{{}, "Start"};
    zr80::MemoCtl log_;
    zr80::EditCtl wert_{{}, "12", zr80::kMaskNumber};
    zr80::CheckCtl auto_;
    zr80::ListCtl kanal_{{}, {"in1", "in2", "in3"}, 0};
    zr80::CheckCtl ein_{{}, true};
    zr80::CheckCtl aus_;
    std::vector<std::pair<std::string, std::string>> actions_;
    // Empty unless a test sets it; actions are then recorded but change no model.
    std::function<void(const std::string&, const std::string&)> handler_;
    QWidget window_;
    // Declared after the window, the models and the handler it refers to, so it is built last and
    // destroyed first.
    ControlBinder binder_{&window_, [this](const std::string& n, const std::string& v) {
                              // Recorded before the handler runs, so an action whose handler
                              // throws is in the list as well.
                              actions_.emplace_back(n, v);
                              if (handler_) handler_(n, v);
                          }};
};

TEST_F(ControlBinderTest, ButtonShowsItsCaptionAndAClickReachesOperateByName) {
    auto* b = find<QPushButton>("Bstart");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->text(), QStringLiteral("Start"));
    b->click();
    ASSERT_EQ(actions_.size(), 1u);
    EXPECT_EQ(actions_[0], std::make_pair(std::string("Bstart"), std::string()));

    start_.text = "Stop";
    binder_.syncNow();
    EXPECT_EQ(b->text(), QStringLiteral("Stop"));
}

TEST_F(ControlBinderTest, ActionsReachOperateInTheEditorsForm) {
    find<QCheckBox>("Cauto")->click();
    auto* kanal = find<QComboBox>("Lkanal");
    // Emitting the signal by hand leaves the box's own index at 0, so the 2 in the report must
    // come from the signal's argument.
    emit kanal->activated(2);
    find<QRadioButton>("Raus")->click();
    // The button already on changes nothing.
    find<QRadioButton>("Rein")->click();
    // A list reports # and the zero-based index, so #2 is in3. Of two radio buttons only the one
    // switched on reports; the one going off stays silent. Raus was put back at once, which is why
    // Rein was already on when it was clicked.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Cauto", "1"}, {"Lkanal", "#2"}, {"Raus", "1"}};
    EXPECT_EQ(actions_, expected);
    // Nothing changed the models, so every widget is put back.
    EXPECT_FALSE(find<QCheckBox>("Cauto")->isChecked());
    EXPECT_EQ(kanal->currentIndex(), 0);
    EXPECT_TRUE(find<QRadioButton>("Rein")->isChecked());
    EXPECT_FALSE(find<QRadioButton>("Raus")->isChecked());
}

TEST_F(ControlBinderTest, EditReportsAChangedTextOnlyAndSyncingIsNoEdit) {
    auto* e = find<QLineEdit>("Ewert");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->text(), QStringLiteral("12"));
    // The number mask given to wert_ has to arrive at the line edit as a validator.
    EXPECT_NE(e->validator(), nullptr);

    // Finishing without a change is no edit.
    emit e->editingFinished();
    EXPECT_TRUE(actions_.empty());

    // Accepts the edit into the model; without this the field would go back to 12 after the
    // action.
    handler_ = [this](const std::string& n, const std::string& v) {
        if (n == "Ewert") wert_.text = v;
    };
    // setText alone does not finish an edit, so the signal is emitted separately, as Enter or
    // leaving the field would do.
    e->setText(QStringLiteral("345"));
    emit e->editingFinished();
    ASSERT_EQ(actions_.size(), 1u);
    EXPECT_EQ(actions_[0], std::make_pair(std::string("Ewert"), std::string("345")));
    // Enter and then leaving the field commit once.
    emit e->editingFinished();
    // The field and wert_ both hold 345 by now, so there is nothing new to report.
    EXPECT_EQ(actions_.size(), 1u);

    // The program changes the text: the widget follows, nothing is sent.
    wert_.text = "7";
    binder_.syncNow();
    EXPECT_EQ(e->text(), QStringLiteral("7"));
    EXPECT_EQ(actions_.size(), 1u);
}

TEST_F(ControlBinderTest, EditorsRefusalPutsTheEditBack) {
    auto* e = find<QLineEdit>("Ewert");
    handler_ = [](const std::string&, const std::string&) { throw std::runtime_error("no"); };
    e->setText(QStringLiteral("99"));
    // Called directly, so that the exception reaches the test and does not have to pass through a
    // Qt signal.
    EXPECT_THROW(binder_.operate("Ewert", "99"), std::runtime_error);
    // The flag has to be cleared on the way out of an exception too, or the binder would ignore
    // every later action.
    EXPECT_FALSE(binder_.operating());
    EXPECT_EQ(e->text(), QStringLiteral("12"));
}

TEST_F(ControlBinderTest, ActionsDuringAnActionAreIgnored) {
    auto* cauto = find<QCheckBox>("Cauto");
    handler_ = [&](const std::string& n, const std::string&) {
        EXPECT_TRUE(binder_.operating());
        // A click from inside a handler stands for widgets that set each other off: it is dropped,
        // and the check box returns to its model's state.
        if (n == "Bstart") cauto->click();
    };
    find<QPushButton>("Bstart")->click();
    ASSERT_EQ(actions_.size(), 1u);
    EXPECT_EQ(actions_[0].first, "Bstart");
    EXPECT_FALSE(cauto->isChecked());
}

TEST_F(ControlBinderTest, MemoShowsItsLinesAndFollowsThem) {
    auto* memo = find<QPlainTextEdit>("Mlog");
    ASSERT_NE(memo, nullptr);
    EXPECT_TRUE(memo->isReadOnly());
    EXPECT_TRUE(memo->toPlainText().isEmpty());

    log_.lines = {"eins", "zwei"};
    binder_.syncNow();
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("eins\nzwei"));

    // Lines added: the memo shows the newest one.
    window_.resize(300, 400);
    window_.show();
    // Room for about four lines, so that the 52 lines to come overflow and there is something to
    // scroll.
    memo->setFixedHeight(memo->fontMetrics().height() * 4);
    for (int i = 0; i < 50; ++i)
        log_.lines.push_back("Zeile " + std::to_string(i));
    binder_.syncNow();
    QCoreApplication::processEvents();
    EXPECT_TRUE(memo->toPlainText().endsWith(QStringLiteral("Zeile 49")));
    QScrollBar* bar = memo->verticalScrollBar();
    // Without this check the next one would also pass for a memo that cannot scroll, with both
    // values 0.
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());

    // Lines may be replaced as well as added; the memo must then drop the old text.
    log_.lines = {"neu"};
    binder_.syncNow();
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("neu"));
    EXPECT_TRUE(actions_.empty());
}

TEST_F(ControlBinderTest, VisibleAndEnabledFollowTheModels) {
    // Needed because isVisible is false for every child of a hidden window, whatever its model
    // says.
    window_.show();
    struct Case {
        const char* name;
        zr80::Ctl* model;
    };
    for (const Case& c : {Case{"Bstart", &start_}, Case{"Mlog", &log_}, Case{"Ewert", &wert_},
                          Case{"Cauto", &auto_}, Case{"Lkanal", &kanal_}, Case{"Raus", &aus_}}) {
        SCOPED_TRACE(c.name);
        QWidget* w = find<QWidget>(c.name);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(w->isEnabled());
        c.model->visible = false;
        c.model->enabled = false;
        binder_.syncNow();
        EXPECT_FALSE(w->isVisible());
        EXPECT_FALSE(w->isEnabled());
        c.model->visible = true;
        c.model->enabled = true;
        binder_.syncNow();
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(w->isEnabled());
    }

    // A bound plain widget and a custom syncer follow as well.
    auto* extra = new QWidget(&window_);
    zr80::Ctl extraModel;
    binder_.bindShown(extra, extraModel);
    int runs = 0;
    bool sawSyncing = false;
    binder_.addSyncer([&] {
        ++runs;
        sawSyncing = binder_.syncing();
    });
    extraModel.enabled = false;
    binder_.syncNow();
    EXPECT_FALSE(extra->isEnabled());
    // One sync, one run: adding the syncer does not call it. While it runs, syncing() is true,
    // which lets code tell the program's changes from the user's.
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(sawSyncing);
    EXPECT_FALSE(binder_.syncing());
}

}  // namespace
}  // namespace zr80::ui
