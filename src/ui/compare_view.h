#pragma once

#include <QDialog>
#include <QWidget>
#include <vector>

#include "check/finding.h"
#include "compare/config_diff.h"

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace zr80::ui {

// What differs between two configurations as a table: element, the texts of
// column "Inhalt" before and after, the cells. Added devices and modules are
// green, removed ones red, recomputed cells grey, the cells nothing names
// one row of address ranges; the stamped nodes under their own caption and
// the header differences of the files apart below, grey, as they do not
// count.
class CompareView : public QWidget {
    Q_OBJECT
  public:
    explicit CompareView(QWidget* parent = nullptr);

    void setDiff(const zr80::ConfigDiff& diff);

    QTreeWidget* table() const { return table_; }
    QTreeWidget* headerTable() const { return header_; }

    static constexpr int kColElement = 0;
    static constexpr int kColBefore = 1;
    static constexpr int kColAfter = 2;
    static constexpr int kColCells = 3;

  private:
    // A row for a node that differs; its cells in the last column.
    QTreeWidgetItem* addNodeRow(const zr80::NodeDiff& n);

    QLabel* empty_ = nullptr;
    QTreeWidget* table_ = nullptr;
    QLabel* headerCaption_ = nullptr;
    QTreeWidget* header_ = nullptr;
};

// "Vergleich": a caption line the caller words ("Diese Einstellungen ändern
// sich im Gerät Slave 1:"), the differences, the system check's findings
// worth a look before the write (when there are any) and the buttons
// "Schreiben" (accepts) and "Abbrechen" (rejects).
class CompareDialog : public QDialog {
    Q_OBJECT
  public:
    CompareDialog(const QString& caption, const zr80::ConfigDiff& diff, QWidget* parent = nullptr,
                  const std::vector<zr80::Finding>& findings = {});

    CompareView* view() const { return view_; }
    QPushButton* writeButton() const { return write_; }
    QPushButton* cancelButton() const { return cancel_; }

  private:
    CompareView* view_ = nullptr;
    QPushButton* write_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace zr80::ui
