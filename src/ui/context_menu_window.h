#pragma once

#include <QPoint>
#include <QWidget>

#include "editing/context_menu.h"

class QListWidget;

namespace zr80::ui {

// The tree's context menu window: a borderless popup holding the list
// LBcontext with the menu's rows in a fixed-pitch font. The rows, the choice
// and the actions are the menu's; the window shows them, tells the menu
// where the pointer rests and what was clicked, and that it closed when it
// loses the pointer's grab without a pick.
class TFcontextTree : public QWidget {
    Q_OBJECT

  public:
    explicit TFcontextTree(zr80::TreeContextMenu& menu, QWidget* parent = nullptr);
    ~TFcontextTree() override;
    TFcontextTree(const TFcontextTree&) = delete;
    TFcontextTree& operator=(const TFcontextTree&) = delete;

    // Opens the menu for the node the editor shows and shows its rows near
    // the given point of the screen.
    void popup(const QPoint& globalPos);

    QListWidget* rowList() const { return lbContext_; }

    static constexpr int kRowHeight = 15;
    static constexpr int kOffset = 20;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void fillRows();
    void showSelection();
    // A row was picked: the window goes, then the menu runs the row's action.
    void pick(int row);

    zr80::TreeContextMenu& menu_;
    QListWidget* lbContext_;
    bool picking_ = false;
};

}  // namespace zr80::ui
