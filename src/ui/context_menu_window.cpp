/*
 * Shows a TreeContextMenu as a popup list and passes pointer, keys and closing back to it. popup()
 * opens the menu, makes one list row for each menu row and then sizes and places the window; from
 * there on a row number means the same in the list and in the menu. Events of the list pass
 * through eventFilter first, and both a click and Enter end in pick(). A menu still open when the
 * window hides is deactivated by hideEvent, unless pick() is what hides it.
 */
#include "ui/context_menu_window.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

namespace zr80::ui {

namespace {

constexpr int kTextPad = 8;  // beside the text, inside the row
constexpr int kSmallestPixelSize = 8;

// The system's fixed-pitch font, small enough for the row height. Where the
// platform names none that is fixed-pitch, any that is.
QFont rowFont() {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // QFontInfo describes the font really used, which can differ from the one asked for.
    if (!QFontInfo(f).fixedPitch()) {
        const QStringList families = QFontDatabase::families();
        const auto fixed =
            std::find_if(families.begin(), families.end(),
                         [](const QString& family) { return QFontDatabase::isFixedPitch(family); });
        if (fixed != families.end()) f.setFamily(*fixed);
    }
    if (QFontMetrics(f).height() <= TFcontextTree::kRowHeight) return f;
    // Starts at 15 - 2 = 13 pixels and goes down one at a time until the line height fits into 15.
    // At 8 it stops even if the font is still too high.
    int px = TFcontextTree::kRowHeight - 2;
    f.setPixelSize(px);
    while (QFontMetrics(f).height() > TFcontextTree::kRowHeight && px > kSmallestPixelSize)
        f.setPixelSize(--px);
    return f;
}

}  // namespace

// The menu is held by reference and has to outlive the window.
TFcontextTree::TFcontextTree(zr80::TreeContextMenu& menu, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), menu_(menu) {
    setObjectName(QStringLiteral("FcontextTree"));

    lbContext_ = new QListWidget(this);
    lbContext_->setObjectName(QStringLiteral("LBcontext"));
    lbContext_->setFont(rowFont());
    lbContext_->setUniformItemSizes(true);
    lbContext_->setSelectionMode(QAbstractItemView::SingleSelection);
    lbContext_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lbContext_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lbContext_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lbContext_->setFrameShape(QFrame::Box);
    lbContext_->setFocusPolicy(Qt::StrongFocus);
    // Without mouse tracking, moves are reported only while a button is held, and hovering would
    // select nothing.
    lbContext_->setMouseTracking(true);
    lbContext_->viewport()->setMouseTracking(true);
    // Two filters, as mouse moves arrive at the viewport and key presses at the list itself.
    lbContext_->viewport()->installEventFilter(this);
    lbContext_->installEventFilter(this);

    const QPalette menuPalette = QApplication::palette("QMenu");
    QPalette pal = lbContext_->palette();
    pal.setColor(QPalette::Base, menuPalette.color(QPalette::Window));
    // setColor without a group sets the colour for all groups, so the disabled colour has to be
    // set after this one.
    pal.setColor(QPalette::Text, menuPalette.color(QPalette::WindowText));
    // Rows that cannot be picked look as a menu's disabled entries do.
    pal.setColor(QPalette::Disabled, QPalette::Text,
                 menuPalette.color(QPalette::Disabled, QPalette::WindowText));
    lbContext_->setPalette(pal);

    connect(lbContext_, &QListWidget::clicked, this,
            [this](const QModelIndex& index) { pick(index.row()); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lbContext_);
}

TFcontextTree::~TFcontextTree() = default;

// The menu is opened first, as the rows, the size and the selection are all read from it
// afterwards.
void TFcontextTree::popup(const QPoint& globalPos) {
    menu_.open();
    fillRows();

    // Sized to its rows.
    const QFontMetrics fm(lbContext_->font());
    int widest = 0;
    for (const std::string& r : menu_.rows())
        widest = std::max(widest, fm.horizontalAdvance(QString::fromStdString(r)));
    const int frame = 2 * lbContext_->frameWidth();
    const int rows = static_cast<int>(menu_.rows().size());
    // With scroll bars off, the window must hold every row. Ten rows, the widest 200, and a frame
    // 1 wide give 200 + 16 + 2 = 218 by 10 * 15 + 2 = 152.
    const QSize size(widest + 2 * kTextPad + frame, rows * kRowHeight + frame);
    setFixedSize(size);

    // Beside the pointer, kept on the screen.
    QPoint at = globalPos + QPoint(kOffset, kOffset);
    if (const QScreen* s = QGuiApplication::screenAt(globalPos)) {
        const QRect avail = s->availableGeometry();
        // right() is the last pixel inside, hence the + 1: on an area from 0 to 1919 a window 218
        // wide starts at 1702 at most. The outer max wins when the window is larger than the area,
        // so its top left corner stays in sight.
        at.setX(std::max(avail.left(), std::min(at.x(), avail.right() + 1 - size.width())));
        at.setY(std::max(avail.top(), std::min(at.y(), avail.bottom() + 1 - size.height())));
    }
    move(at);
    show();
    raise();
    activateWindow();
    // The keys are handled in the list's event filter, so the list needs the focus.
    lbContext_->setFocus(Qt::PopupFocusReason);
}

void TFcontextTree::fillRows() {
    lbContext_->clear();
    int row = 0;
    for (const std::string& r : menu_.rows()) {
        auto* item = new QListWidgetItem(QString::fromStdString(r), lbContext_);
        // The height has to be the kRowHeight that popup() reckons with, or the rows would not
        // fill the window exactly.
        item->setSizeHint(QSize(0, kRowHeight));
        // A remove row for a module kind the device does not end with is
        // shown, greyed, and cannot be picked.
        if (!menu_.rowEnabled(row++)) item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
    }
    showSelection();
}

// The menu decides which row is selected; the list only follows.
void TFcontextTree::showSelection() {
    const int row = menu_.selectedRow();
    if (lbContext_->currentRow() != row) lbContext_->setCurrentRow(row);
}

void TFcontextTree::pick(int row) {
    if (!menu_.isOpen() || !menu_.rowEnabled(row)) return;
    // hide() runs hideEvent before it returns. The flag keeps that from deactivating the menu,
    // which still has to take the click below.
    picking_ = true;
    hide();
    picking_ = false;
    menu_.click(row);
}

bool TFcontextTree::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lbContext_->viewport() && event->type() == QEvent::MouseMove) {
        const auto* e = static_cast<QMouseEvent*>(event);
        // Hovering selects the rows that offer an action.
        if (e->buttons() == Qt::NoButton) {
            const QModelIndex hit = lbContext_->indexAt(e->position().toPoint());
            if (hit.isValid()) {
                menu_.hover(hit.row());
                // The selection is read back from the menu, which need not have taken the row
                // under the pointer.
                showSelection();
            }
            return true;
        }
    }
    if (watched == lbContext_ && event->type() == QEvent::KeyPress) {
        const auto* e = static_cast<QKeyEvent*>(event);
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            pick(lbContext_->currentRow());
            return true;
        }
        // The arrow keys pass over the dashes and the rows that cannot be
        // picked.
        if (e->key() == Qt::Key_Down || e->key() == Qt::Key_Up) {
            // With a dash at row 3 and a disabled row 4, Down goes from 2 to 5. There is no
            // wrapping: if no row further on can be picked, the current one stays.
            const int step = e->key() == Qt::Key_Down ? 1 : -1;
            for (int r = lbContext_->currentRow() + step; r >= 0 && r < lbContext_->count();
                 r += step)
                if (menu_.rowEnabled(r) && !menu_.isSeparator(r)) {
                    // Only the list moves and the menu is not told; Enter goes by the list's
                    // current row.
                    lbContext_->setCurrentRow(r);
                    break;
                }
            // Consumed even when nothing moved, or the list would step onto a dash by itself.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The hide() in pick() comes through here too, and picking_ tells it from the other ways of
// closing.
void TFcontextTree::hideEvent(QHideEvent* event) {
    // Closing without a pick: a click elsewhere, Escape, another window.
    if (!picking_ && menu_.isOpen()) menu_.deactivate();
    QWidget::hideEvent(event);
}

}  // namespace zr80::ui
