#pragma once

#include <QWidget>
#include <string>

#include "editing/editor.h"
#include "ui/control_binder.h"

class QGridLayout;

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
    zr80::Panels& m_;       // the editor's models
    ControlBinder binder_;  // the widgets bound to the models
    bool stale_ = false;
    bool syncQueued_ = false;
};

}  // namespace zr80::ui
