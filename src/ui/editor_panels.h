#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "editing/editor.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QValidator;

namespace zr80::ui {

// The editor area beside the tree: one group box per node kind, holding the
// controls of the editor's panel models under the models' names. The
// widgets hold no logic. Syncing copies every model field to its widget
// (with the widgets' signals blocked, so that filling never counts as an
// edit); every operator action goes to the editor by control name, and the
// panels are synced again at once.
//
// The editor reports every showNode; a refresh of all nodes shows thousands
// in a row. Those reports only mark the panels stale, and one sync follows
// when control returns to the event loop.
class EditorPanels : public QWidget, public zr80::EditorListener {
    Q_OBJECT

  public:
    explicit EditorPanels(zr80::Editor& editor, QWidget* parent = nullptr);
    ~EditorPanels() override;
    EditorPanels(const EditorPanels&) = delete;
    EditorPanels& operator=(const EditorPanels&) = delete;

    // Copies every model to its widget now.
    void syncNow();
    // True while reports wait for the sync that the event loop will run.
    bool syncPending() const { return stale_; }

    // zr80::EditorListener
    void panelsChanged() override;

    // The control is set by the operator (its widget's signal lands here):
    // hands it to the editor and shows what the editor made of it.
    void operate(const std::string& name, const std::string& value);

  private:
    using Syncer = std::function<void()>;

    // Widgets bound to their model; each adds its syncer.
    QGroupBox* groupBox(const char* name, const zr80::TextCtl& model);
    QWidget* panel(const char* name, const zr80::Ctl& model);
    QLabel* textLabel(const char* name, const zr80::TextCtl& model);
    QLineEdit* edit(const char* name, const zr80::EditCtl& model);
    QComboBox* list(const char* name, const zr80::ListCtl& model);
    QCheckBox* check(const char* name, const char* caption, const zr80::CheckCtl& model);
    QRadioButton* radio(QButtonGroup* group, const char* name, const char* caption,
                        const zr80::CheckCtl& model);
    // Syncs a group of radio buttons, which may all be off.
    void radioGroup(QButtonGroup* group);
    void bindShown(QWidget* w, const zr80::Ctl& model);
    // Rows of caption, edit and unit in a grid, below what it holds; returns
    // the next free row.
    struct EditRow {
        const char* label;
        const char* name;
        const zr80::EditCtl& model;
        const char* unit;
    };
    int editRows(QGridLayout* g, std::initializer_list<EditRow> rows);

    QWidget* buildSingle();
    QWidget* buildCombo();
    QWidget* buildModule();
    QWidget* buildInput();
    QWidget* buildOutput();
    QWidget* buildCombination();
    QWidget* buildRepeater();
    QWidget* buildSpecialFunctions();
    QWidget* buildSerial();
    QWidget* buildModbus();

    zr80::Editor& editor_;
    zr80::Panels& m_;  // the editor's models
    std::vector<Syncer> syncers_;
    QValidator* numberValidator_ = nullptr;
    bool stale_ = false;
    bool syncQueued_ = false;
    bool syncing_ = false;
    bool operating_ = false;
};

}  // namespace zr80::ui
