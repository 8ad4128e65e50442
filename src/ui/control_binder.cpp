#include "ui/control_binder.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStringList>
#include <QTextCursor>
#include <utility>

namespace zr80::ui {

namespace {

constexpr int kNumberDigits = 9;
constexpr int kEditFramePad = 14;

// Dotted frequencies: nine digits in three groups, the blanks shown as "_".
const char* const kDottedInputMask = "000.000.000;_";

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

QString qs(const char* utf8) {
    return QString::fromUtf8(utf8);
}

void setTextTo(QLabel* w, const std::string& text) {
    const QString t = qs(text);
    if (w->text() != t) w->setText(t);
}

void setShownAndEnabled(QWidget* w, const zr80::Ctl& model) {
    setShown(w, model.visible);
    setEnabledTo(w, model.enabled);
}

// Resets a flag when the scope ends, also by an exception.
class FlagScope {
  public:
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    // The end writes false, not the former value, so two scopes on one flag must not nest: the
    // inner one would clear it too early.
    ~FlagScope() { flag_ = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

  private:
    bool& flag_;
};

}  // namespace

void setShown(QWidget* w, bool shown) {
    // isVisible() would not do here, as it is also false while a parent is hidden. A fresh widget
    // lacks the explicit mark and counts as not hidden: shown = true then leaves it alone, shown =
    // false hides it for good.
    const bool hidden =
        w->testAttribute(Qt::WA_WState_ExplicitShowHide) && w->testAttribute(Qt::WA_WState_Hidden);
    if (hidden == shown) w->setVisible(shown);
}

void setEnabledTo(QWidget* w, bool enabled) {
    // WA_ForceDisabled holds the widget's own setting, while isEnabled() is also false under a
    // disabled parent. Equal values mean a mismatch: force-disabled and wanted enabled, or the
    // reverse.
    if (w->testAttribute(Qt::WA_ForceDisabled) == enabled) w->setEnabled(enabled);
}

ControlBinder::ControlBinder(QObject* owner,
                             std::function<void(const std::string&, const std::string&)> operate)
    : owner_(owner), operate_(std::move(operate)) {
    // One validator serves every plain number field. The pattern accepts zero digits as well, so
    // that a field can be emptied while typing.
    numberValidator_ = new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(kNumberDigits)), owner_);
}

// ----------------------------------------------------------------- syncing

void ControlBinder::syncNow() {
    // The flag also covers syncers added from outside, whose widgets need not have their signals
    // blocked. Syncers run in the order they were added.
    const FlagScope scope(syncing_);
    for (const auto& s : syncers_)
        s();
}

void ControlBinder::operate(const std::string& name, const std::string& value) {
    // However the handler ends, the widgets show the models again; after a
    // refusal the model is as it was and the widget is put back.
    class SyncAtEnd {
      public:
        explicit SyncAtEnd(ControlBinder& b) : b_(b) { b_.operating_ = true; }
        ~SyncAtEnd() {
            // syncNow raises its own flag, so the handlers stay mute during the sync as well. A
            // syncer must not throw here: leaving a destructor by an exception ends the program.
            b_.operating_ = false;
            b_.syncNow();
        }
        SyncAtEnd(const SyncAtEnd&) = delete;
        SyncAtEnd& operator=(const SyncAtEnd&) = delete;

      private:
        ControlBinder& b_;
    };
    const SyncAtEnd atEnd(*this);
    operate_(name, value);
}

void ControlBinder::addSyncer(std::function<void()> s) {
    // Storing does not run the syncer; a new widget is filled by the next syncNow. A syncer must
    // not add another one, since the vector would grow under the loop in syncNow.
    syncers_.push_back(std::move(s));
}

// ------------------------------------------------------ bound widgets

void ControlBinder::bindShown(QWidget* w, const zr80::Ctl& model) {
    // Capturing the reference parameter by reference binds to the model itself, so the closure
    // stays valid after this call.
    addSyncer([w, &model] { setShownAndEnabled(w, model); });
}

QGroupBox* ControlBinder::groupBox(const char* name, const zr80::TextCtl& model) {
    auto* box = new QGroupBox;
    box->setObjectName(qs(name));
    // Explicitly hidden until a sync finds the model visible. By then the box needs a parent:
    // showing a box without one would open it as a window of its own.
    box->setVisible(false);
    // A panel keeps its height; a small window scrolls instead of squeezing
    // it.
    box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    addSyncer([box, &model] {
        const QString t = qs(model.text);
        if (box->title() != t) box->setTitle(t);
        setShownAndEnabled(box, model);
    });
    return box;
}

QWidget* ControlBinder::panel(const char* name, const zr80::Ctl& model) {
    auto* w = new QWidget;
    w->setObjectName(qs(name));
    bindShown(w, model);
    return w;
}

QLabel* ControlBinder::textLabel(const char* name, const zr80::TextCtl& model) {
    auto* label = new QLabel;
    label->setObjectName(qs(name));
    // Model text is shown as it stands; with the automatic format, text that looks like markup
    // would be rendered as such.
    label->setTextFormat(Qt::PlainText);
    addSyncer([label, &model] {
        setTextTo(label, model.text);
        setShownAndEnabled(label, model);
    });
    return label;
}

QLineEdit* ControlBinder::edit(const char* name, const zr80::EditCtl& model) {
    auto* w = new QLineEdit;
    w->setObjectName(qs(name));
    w->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    w->setFixedWidth(w->fontMetrics().horizontalAdvance(QString(kNumberDigits + 1, u'0')) +
                     kEditFramePad);
    // Enter and leaving the field both end the editing; only a text that
    // differs from what the model shows is an edit, so that Enter followed
    // by leaving the field commits once.
    QObject::connect(w, &QLineEdit::editingFinished, owner_,
                     [this, w, &model, n = std::string(name)] {
                         // A callback that moves the focus, for instance by a dialog, can end the
                         // editing of this field; the flags keep that from starting a second
                         // action inside the first.
                         if (syncing_ || operating_) return;
                         // Typed and ended: from here the model's text shows again.
                         w->setModified(false);
                         // With the dotted mask, text() keeps the dots and drops the blanks:
                         // "434.5__.___" arrives as "434.5.".
                         const std::string text = w->text().toStdString();
                         if (text != model.text) operate(n, text);
                     });
    // The remembered mask starts as "-", so the first sync sets the field up for whatever other
    // mask the model names.
    addSyncer([this, w, &model, mask = std::string("-")]() mutable {
        const QSignalBlocker block(w);
        if (mask != model.mask) {
            mask = model.mask;
            // Mask and validator exclude each other here: each branch clears the one it does not
            // use, since a leftover would go on refusing input.
            if (mask == zr80::kMaskDotted) {
                w->setValidator(nullptr);
                w->setInputMask(qs(kDottedInputMask));
            } else if (mask == zr80::kMaskNumber) {
                w->setInputMask(QString());
                w->setValidator(numberValidator_);
            } else {
                w->setInputMask(QString());
                w->setValidator(nullptr);
            }
        }
        // A field the operator is typing into keeps what was typed: a
        // refresh (a calibration window's readings, a device's arrival)
        // does not put the model's text back under the cursor.
        const bool typing = w->hasFocus() && w->isModified();
        const QString t = qs(model.text);
        // setText moves the cursor to the end and clears the modified mark, so it runs only on a
        // real difference.
        if (w->text() != t && !typing) w->setText(t);
        setShownAndEnabled(w, model);
    });
    return w;
}

QComboBox* ControlBinder::list(const char* name, const zr80::ListCtl& model) {
    auto* w = new QComboBox;
    w->setObjectName(qs(name));
    w->setEditable(false);
    // activated comes from the user's choice, not from setCurrentIndex. The third row is sent as
    // "#2". The name is copied, because callers may pass the c_str() of a temporary string.
    QObject::connect(w, &QComboBox::activated, owner_, [this, n = std::string(name)](int index) {
        if (syncing_ || operating_) return;
        operate(n, "#" + std::to_string(index));
    });
    addSyncer([w, &model, items = std::vector<std::string>()]() mutable {
        const QSignalBlocker block(w);
        if (items != model.items) {
            items = model.items;
            w->clear();
            for (const std::string& item : items)
                w->addItem(qs(item));
        }
        // This must follow the refill, which leaves the first item current; an index of -1 shows
        // the list with nothing chosen.
        if (w->currentIndex() != model.selected) w->setCurrentIndex(model.selected);
        if (w->font().strikeOut() != model.strikeOut) {
            QFont f = w->font();
            f.setStrikeOut(model.strikeOut);
            w->setFont(f);
        }
        setShownAndEnabled(w, model);
    });
    return w;
}

QCheckBox* ControlBinder::check(const char* name, const char* caption,
                                const zr80::CheckCtl& model) {
    auto* w = new QCheckBox(qs(caption));
    w->setObjectName(qs(name));
    // Qt has already flipped the box when this runs; if the action is refused, the sync after it
    // flips the box back.
    QObject::connect(w, &QCheckBox::clicked, owner_, [this, n = std::string(name)](bool checked) {
        if (syncing_ || operating_) return;
        operate(n, checked ? "1" : "0");
    });
    addSyncer([w, &model] {
        const QSignalBlocker block(w);
        if (w->isChecked() != model.checked) w->setChecked(model.checked);
        setShownAndEnabled(w, model);
    });
    return w;
}

QRadioButton* ControlBinder::radio(QButtonGroup* group, const char* name, const char* caption,
                                   const zr80::CheckCtl& model) {
    auto* w = new QRadioButton(qs(caption));
    w->setObjectName(qs(name));
    group->addButton(w);
    // A click on the button that is already on changes nothing.
    QObject::connect(w, &QRadioButton::clicked, owner_, [this, &model, n = std::string(name)] {
        if (syncing_ || operating_ || model.checked) return;
        operate(n, "1");
    });
    addSyncer([w, group, &model] {
        const QSignalBlocker block(w);
        if (w->isChecked() != model.checked) {
            // The group would not let its checked button go; the model may
            // have none of its buttons on.
            group->setExclusive(false);
            w->setChecked(model.checked);
            // Each syncer sets just its own button, so while a choice moves, two buttons of a
            // group may be on until the other's syncer has run.
            group->setExclusive(true);
        }
        setShownAndEnabled(w, model);
    });
    return w;
}

QPushButton* ControlBinder::button(const char* name, const zr80::TextCtl& model) {
    auto* w = new QPushButton;
    w->setObjectName(qs(name));
    QObject::connect(w, &QPushButton::clicked, owner_, [this, n = std::string(name)] {
        if (syncing_ || operating_) return;
        operate(n, "");
    });
    addSyncer([w, &model] {
        const QString t = qs(model.text);
        if (w->text() != t) w->setText(t);
        setShownAndEnabled(w, model);
    });
    return w;
}

QPlainTextEdit* ControlBinder::memo(const char* name, const zr80::MemoCtl& model) {
    auto* w = new QPlainTextEdit;
    w->setObjectName(qs(name));
    w->setReadOnly(true);
    w->setLineWrapMode(QPlainTextEdit::NoWrap);
    addSyncer([w, &model, lines = std::vector<std::string>()]() mutable {
        if (lines != model.lines) {
            const bool added = model.lines.size() > lines.size();
            lines = model.lines;
            QStringList text;
            for (const std::string& line : lines)
                text << qs(line);
            const QSignalBlocker block(w);
            w->setPlainText(text.join(u'\n'));
            // The newest line is the one to read, wholly: the view scrolled to
            // its end (a cursor counts as visible on a line partly shown).
            if (added) {
                w->moveCursor(QTextCursor::End);
                w->ensureCursorVisible();
                w->verticalScrollBar()->setValue(w->verticalScrollBar()->maximum());
            }
        }
        setShownAndEnabled(w, model);
    });
    return w;
}

}  // namespace zr80::ui
