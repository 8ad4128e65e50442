#pragma once

#include <QString>
#include <QTreeWidget>
#include <vector>

#include "check/finding.h"

namespace zr80::ui {

// Findings of the system check as a list: Art, Element, Befund, each row as
// tall as its wrapped text, a Fehler in bold red, a Warnung in amber.
class FindingsList : public QTreeWidget {
    Q_OBJECT
  public:
    explicit FindingsList(QWidget* parent = nullptr);

    // The list anew; without findings one row with `emptyText`.
    void setFindings(const std::vector<zr80::Finding>& findings, const QString& emptyText);

  signals:
    // A finding's row was activated (double click, Enter): its node.
    void nodeActivated(int index);
};

}  // namespace zr80::ui
