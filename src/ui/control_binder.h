#pragma once

#include <functional>
#include <string>
#include <vector>

#include "editing/panels.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QObject;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QValidator;
class QWidget;

namespace zr80::ui {

// For syncers of custom widgets: shows or hides a widget as the program
// says, touching it only on a change (a widget nobody hid yet shows with its
// parent), and enables or disables a widget itself (a disabled parent still
// disables it).
void setShown(QWidget* w, bool shown);
void setEnabledTo(QWidget* w, bool enabled);

// Binds Qt widgets one to one to plain model structs. Each bound widget gets
// a syncer that copies its model to it (with the widget's signals blocked,
// so that filling never counts as an edit); every operator action goes to
// the operate callback by control name, and all widgets are synced again at
// once. The models must outlive the binder; the widgets belong to whoever
// lays them out.
class ControlBinder {
  public:
    // `operate` gets every operator action as (control name, value) in the form
    // ControlSet/Editor::operate take: edits their text, lists "#index", checks "1"/"0",
    // radios "1", buttons "" . `owner` parents validators and is the context of connections.
    ControlBinder(QObject* owner,
                  std::function<void(const std::string&, const std::string&)> operate);
    ControlBinder(const ControlBinder&) = delete;
    ControlBinder& operator=(const ControlBinder&) = delete;

    // Copies every bound model to its widget now (signals blocked, so filling never counts as an
    // edit).
    void syncNow();
    bool syncing() const { return syncing_; }

    // Runs the operate callback for (name, value) with actions from widgets ignored meanwhile,
    // then syncs (also when the callback throws). Widgets' signals land here.
    void operate(const std::string& name, const std::string& value);
    bool operating() const { return operating_; }

    // Widgets bound to models; each gets objectName = name.
    QGroupBox* groupBox(const char* name, const zr80::TextCtl& model);  // title from model.text
    QWidget* panel(const char* name, const zr80::Ctl& model);
    QLabel* textLabel(const char* name, const zr80::TextCtl& model);
    QLineEdit* edit(const char* name, const zr80::EditCtl& model);  // masks as the model says
    QComboBox* list(const char* name, const zr80::ListCtl& model);
    QCheckBox* check(const char* name, const char* caption, const zr80::CheckCtl& model);
    QRadioButton* radio(QButtonGroup* group, const char* name, const char* caption,
                        const zr80::CheckCtl& model);
    // Caption from model.text; a click goes to operate(name, "").
    QPushButton* button(const char* name, const zr80::TextCtl& model);
    // Read-only, lines joined by '\n', scrolled to the end when lines were added.
    QPlainTextEdit* memo(const char* name, const zr80::MemoCtl& model);
    // Visible and enabled follow the model.
    void bindShown(QWidget* w, const zr80::Ctl& model);
    // For custom widgets (e.g. the repeater list); runs on every sync.
    void addSyncer(std::function<void()> s);

  private:
    QObject* owner_;
    std::function<void(const std::string&, const std::string&)> operate_;
    std::vector<std::function<void()>> syncers_;
    QValidator* numberValidator_ = nullptr;
    bool syncing_ = false;
    bool operating_ = false;
};

}  // namespace zr80::ui
