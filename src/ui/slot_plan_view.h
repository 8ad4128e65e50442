#pragma once

#include <QString>
#include <QWidget>

#include "slotplan/slot_plan.h"
#include "slotplan/slot_plan_drawing.h"

class QPaintEvent;
class QResizeEvent;

namespace zr80::ui {

// The radio cycle as a picture: a row per device with its slot on a time
// axis, the numbers of a slot on hover. It fills its width and is as high
// as the picture, so a scroll area around it scrolls long plans.
class SlotPlanView : public QWidget {
    Q_OBJECT

  public:
    explicit SlotPlanView(QWidget* parent = nullptr);

    // Set after every edit; the layout is recomputed for the current width.
    void setPlan(const SlotPlan& plan);
    const SlotPlanDrawing& drawing() const { return drawing_; }
    // The hover text at a point of the widget, empty where there is none.
    QString toolTipAt(const QPoint& pos) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void relayout();

    SlotPlan plan_;
    SlotPlanDrawing drawing_;
};

}  // namespace zr80::ui
