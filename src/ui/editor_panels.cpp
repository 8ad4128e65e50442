/*
 * Builds the editor's forms, one group box for each panel model, and keeps them in step with those
 * models. The constructor stacks the ten boxes in one column, and each model's visible flag
 * decides whether its box shows. An operator action goes from the widget through the binder to
 * Editor::operate, and the binder then syncs the widgets. A change from elsewhere arrives at
 * panelsChanged, which queues one sync for the event loop. The editor must outlive this widget,
 * whose destructor still calls it to sign off as a listener.
 */
#include "ui/editor_panels.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>
#include <QtGlobal>
#include <algorithm>
#include <initializer_list>
#include <optional>

#include "model/layout.h"

namespace zr80::ui {

namespace {

// Layout measures in pixels.
constexpr int kGroupMargin = 6;
constexpr int kSpacing = 4;
constexpr int kSectionGap = 8;
constexpr int kEditFramePad = 14;
constexpr int kTextChars = 24;
// Eight rows by four columns make the 32 check boxes of the repeater list; a box's number is also
// its index in the model.
constexpr int kRepeaterRows = 8;
constexpr int kRepeaterColumns = 4;

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// The captions written in this code hold umlauts, so literals are read as UTF-8.
QString qs(const char* utf8) {
    return QString::fromUtf8(utf8);
}

QLabel* caption(const char* text) {
    return new QLabel(qs(text));
}

// A calibration button is off where it cannot work; its reason shows on
// hovering it too.
void syncCalibrationButton(QPushButton* button, const zr80::Ctl& model,
                           const zr80::TextCtl& reason) {
    if (button->isEnabled() != model.enabled) button->setEnabled(model.enabled);
    // Qt shows the tool tip of a disabled button as well, so the reason can be read just where the
    // button cannot be pressed. An empty reason leaves no tip.
    const QString tip = qs(reason.text);
    if (button->toolTip() != tip) button->setToolTip(tip);
}

// Hands its argument back so that it can stand inside an addWidget call. Wrapping lets a long
// reason grow downwards instead of widening the panel.
QLabel* calibrationReason(QLabel* label) {
    label->setWordWrap(true);
    return label;
}

// Widgets side by side from the left.
QHBoxLayout* row(std::initializer_list<QWidget*> widgets) {
    // The layout has no parent yet. The caller must pass it to addLayout or setLayout, which also
    // gives the widgets in it their parent.
    auto* h = new QHBoxLayout;
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(kSpacing);
    for (QWidget* w : widgets)
        h->addWidget(w);
    // The stretch takes the spare width; without it the widgets would be spread over the whole
    // line.
    h->addStretch(1);
    return h;
}

QVBoxLayout* column(QWidget* parent, int margin) {
    // The layout is installed on the parent at once, so widgets added to it become the parent's
    // children.
    auto* v = new QVBoxLayout(parent);
    v->setContentsMargins(margin, margin, margin, margin);
    v->setSpacing(kSpacing);
    return v;
}

QGridLayout* grid(QWidget* parent = nullptr) {
    // With a parent the grid becomes that widget's layout. Without one the caller still has to
    // place it by addLayout or setLayout.
    auto* g = parent ? new QGridLayout(parent) : new QGridLayout;
    g->setContentsMargins(0, 0, 0, 0);
    g->setHorizontalSpacing(kSpacing * 2);
    g->setVerticalSpacing(kSpacing);
    return g;
}

// The width that fits the longest of `texts` in `w`'s font, plus `pad`.
int widthFor(const QWidget* w, const std::vector<std::string>& texts, int pad) {
    // Starting at zero makes an empty list come out as just the pad.
    int most = 0;
    for (const std::string& t : texts)
        most = std::max(most, w->fontMetrics().horizontalAdvance(qs(t)));
    return most + pad;
}

// The width a list needs to show the longest of `items` unclipped.
int listWidthFor(const QWidget* w, const std::vector<std::string>& items) {
    // A throwaway list is measured rather than the bare text, because its size hint includes the
    // frame and the arrow as the current style draws them. It has no parent to inherit from, so
    // the font is set by hand.
    QComboBox probe;
    probe.setFont(w->font());
    for (const std::string& item : items)
        probe.addItem(qs(item));
    return probe.sizeHint().width();
}

// Lines of an explanation joined for a label.
QLabel* explanation(std::initializer_list<const char*> lines) {
    QStringList l;
    for (const char* line : lines)
        l << qs(line);
    auto* label = new QLabel(l.join(u'\n'));
    label->setTextFormat(Qt::PlainText);
    return label;
}

QButtonGroup* newGroup(QObject* owner) {
    // Radio buttons with the same parent exclude one another by default. Separate groups let one
    // box hold several independent choices, as the output box does with digital/analog and the
    // behaviour on errors.
    auto* g = new QButtonGroup(owner);
    g->setExclusive(true);
    return g;
}

}  // namespace

EditorPanels::EditorPanels(zr80::Editor& editor, QWidget* parent)
    : QWidget(parent),
      editor_(editor),
      m_(editor.panels),
      binder_(this, [this](const std::string& name, const std::string& value) {
          // Editor::operate returns a text when it refuses. The text goes through "%s", since a
          // percent sign in it would otherwise be read as a format. Nothing is undone here: the
          // binder's sync afterwards puts the widget back.
          if (const auto refused = editor_.operate(name, value)) qWarning("%s", refused->c_str());
      }) {
    setObjectName(QStringLiteral("editorPanels"));
    // Every sync, also the one that ends an operator action, leaves the
    // panels up to date.
    binder_.addSyncer([this] { stale_ = false; });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // A braced list is evaluated from left to right, so the boxes are built, and their syncers
    // stored, in the order in which they stand on the screen.
    for (QWidget* box : {buildSingle(), buildCombo(), buildModule(), buildInput(), buildOutput(),
                         buildCombination(), buildRepeater(), buildSpecialFunctions(),
                         buildSerial(), buildModbus()})
        layout->addWidget(box);
    // Takes the height left over, so that the boxes shown stay together at the top.
    layout->addStretch(1);

    // The first fill has to wait until the boxes lie in the layout and so have a parent. Listening
    // starts after it, when the widgets already match the models.
    syncNow();
    editor_.addListener(this);
}

EditorPanels::~EditorPanels() {
    // Without this the editor would keep a pointer to a destroyed listener and call it at the next
    // change.
    editor_.removeListener(this);
}

// ----------------------------------------------------------------- syncing

void EditorPanels::panelsChanged() {
    // Set before the early return below, so that a sync already queued still finds the change. The
    // syncer that clears the mark was added first and runs first, hence a change reported by a
    // later syncer marks the panels stale again.
    stale_ = true;
    // A user action syncs right after the editor is done with it.
    if (binder_.operating() || syncQueued_) return;
    // Several changes in a row share one sync: of five calls made before the event loop runs
    // again, the first queues it and the other four only set stale_.
    syncQueued_ = true;
    // Passing this as the context object makes Qt drop the queued call if the widget is destroyed
    // before it runs.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the sync, so that a change reported while it runs can queue the next
            // one.
            syncQueued_ = false;
            // An operator action may have synced everything since the call was queued; then there
            // is nothing left to do.
            if (stale_) syncNow();
        },
        Qt::QueuedConnection);
}

void EditorPanels::syncNow() {
    binder_.syncNow();
}

void EditorPanels::operate(const std::string& name, const std::string& value) {
    binder_.operate(name, value);
}

// ------------------------------------------------------------- panels

int EditorPanels::editRows(QGridLayout* g, std::initializer_list<EditRow> rows) {
    // Appends below what the grid already holds. An empty QGridLayout reports one row, the same as
    // a grid with one filled row, so cell (0, 0) tells them apart: an empty grid starts at row 0,
    // one filled row leads to row 1. A caller's first row must therefore have something in its
    // first cell.
    int r = g->rowCount() == 1 && !g->itemAtPosition(0, 0) ? 0 : g->rowCount();
    for (const EditRow& l : rows) {
        QLabel* label = caption(l.label);
        QLineEdit* e = binder_.edit(l.name, l.model);
        label->setBuddy(e);
        g->addWidget(label, r, 0);
        g->addWidget(e, r, 1);
        // An empty unit text, as for "Tx-Byte max.", adds no label. The pointer itself must not be
        // null, since its first character is read.
        if (*l.unit) g->addWidget(caption(l.unit), r, 2);
        ++r;
    }
    // The first free row, from which the caller can go on.
    return r;
}

QWidget* EditorPanels::buildSingle() {
    zr80::SinglePanel& p = m_.single;
    QGroupBox* box = binder_.groupBox("GBsingle", p.GBsingle);
    QVBoxLayout* v = column(box, kGroupMargin);

    QLineEdit* e = binder_.edit("MEsingle", p.MEsingle);
    // Replaces the narrower width that edit() sets for numbers.
    e->setFixedWidth(e->fontMetrics().horizontalAdvance(QString(kTextChars, u'0')) + kEditFramePad);
    QLabel* name = binder_.textLabel("L_single_caption", p.L_single_caption);
    name->setBuddy(e);
    v->addLayout(row({name, e, binder_.textLabel("L_single_unit", p.L_single_unit)}));

    // The min and max captions have fixed texts and no syncer of their own: they lie in this panel
    // and come and go with it.
    QWidget* minmax = binder_.panel("PminmaxSingle", p.PminmaxSingle);
    QGridLayout* g = grid(minmax);
    QLabel* lmin = caption("min");
    lmin->setObjectName(QStringLiteral("LminP"));
    QLabel* lmax = caption("max");
    lmax->setObjectName(QStringLiteral("LmaxP"));
    g->addWidget(lmin, 0, 0);
    g->addWidget(binder_.textLabel("Lminwert", p.Lminwert), 0, 1);
    g->addWidget(lmax, 1, 0);
    g->addWidget(binder_.textLabel("Lmaxwert", p.Lmaxwert), 1, 1);
    // The empty third column takes the spare width, so that the values stay next to their
    // captions.
    g->setColumnStretch(2, 1);
    v->addWidget(minmax);
    return box;
}

QWidget* EditorPanels::buildCombo() {
    zr80::ComboPanel& p = m_.combo;
    QGroupBox* box = binder_.groupBox("GBcombo", p.GBcombo);
    QVBoxLayout* v = column(box, kGroupMargin);
    QComboBox* combo = binder_.list("ComboSingle", p.ComboSingle);
    // The list has no items until the first sync, so two fixed texts are measured in their place.
    // It is a minimum: the layout may still make the list wider.
    combo->setMinimumWidth(listWidthFor(combo, {"434MHz-Band", "ohne globale Daten"}));
    v->addLayout(row({combo, binder_.textLabel("L_combo_unit", p.L_combo_unit)}));
    return box;
}

QWidget* EditorPanels::buildModule() {
    zr80::ModulePanel& p = m_.module;
    QGroupBox* box = binder_.groupBox("GBgrundmodul", p.GBgrundmodul);
    QVBoxLayout* v = column(box, kGroupMargin);
    QGridLayout* g = grid();
    // The four edits fill rows 0 to 3 and the call returns 4. Row 4 then becomes the gap, row 5
    // the caption across four columns, and row 6 the percent edit, in column 1 like the edits
    // above.
    int r = editRows(g, {{"Schwelle on:", "MEschwelleOn", p.MEschwelleOn, "mV"},
                         {"Schwelle off:", "MEschwelleOFF", p.MEschwelleOFF, "mV"},
                         {"Wid-R1:", "MEwidR1", p.MEwidR1, "Ohm"},
                         {"Wid-R2:", "MEwidR2", p.MEwidR2, "Ohm"}});
    // The analog threshold below, its edit in line with the others.
    g->setRowMinimumHeight(r++, kSectionGap);
    g->addWidget(caption("sofortige Meldung bei Änderung Analogwert"), r++, 0, 1, 4);
    g->addWidget(binder_.edit("MEanainProzent", p.MEanainProzent), r, 1);
    g->addWidget(caption("% vom Endwert"), r, 2);
    g->setColumnStretch(3, 1);
    v->addLayout(g);
    return box;
}

QWidget* EditorPanels::buildInput() {
    zr80::InputPanel& p = m_.input;
    QGroupBox* box = binder_.groupBox("GBeingang", p.GBeingang);
    QVBoxLayout* v = column(box, kGroupMargin);

    QButtonGroup* kind = newGroup(this);
    v->addLayout(row({binder_.radio(kind, "RBinDig", "digital", p.RBinDig),
                      binder_.radio(kind, "RBinAna", "analog", p.RBinAna)}));

    QLineEdit* hold = binder_.edit("MEin_haltezeit", p.MEin_haltezeit);
    QLabel* holdLabel = caption("Haltezeit");
    holdLabel->setBuddy(hold);
    v->addLayout(row({holdLabel, hold, caption("ms")}));

    QWidget* cal = binder_.panel("Pincal", p.Pincal);
    // Made by hand and not by binder_.button, so a click is not sent to Editor::operate from here;
    // the syncer below just makes the button follow its model.
    auto* calButton = new QPushButton(qs("&Kalibrieren"));
    calButton->setObjectName(QStringLiteral("Bincal"));
    calButton->setCheckable(true);
    // The captures bind to the model members themselves. The local reference p ends with this
    // function, while the syncer runs for as long as the binder exists.
    binder_.addSyncer([calButton, &model = p.Bincal, &reason = p.Lincal] {
        // Setting the checked state emits toggled; blocked, a sync cannot pass for a press of the
        // button.
        const QSignalBlocker block(calButton);
        if (calButton->isChecked() != model.checked) calButton->setChecked(model.checked);
        setShown(calButton, model.visible);
        syncCalibrationButton(calButton, model, reason);
    });
    QVBoxLayout* calColumn = column(cal, 0);
    calColumn->addLayout(row({calButton}));
    calColumn->addWidget(calibrationReason(binder_.textLabel("Lincal", p.Lincal)));
    v->addWidget(cal);

    QWidget* glob = binder_.panel("Pinglob", p.Pinglob);
    QVBoxLayout* gv = column(glob, 0);
    // Overrides the zero margins from column() to leave a gap above the section.
    gv->setContentsMargins(0, kSectionGap, 0, 0);
    gv->addWidget(caption("beeinflusst globale flags bei steigender Flanke wie folgt:"));
    QGridLayout* g = grid();
    g->addWidget(caption("set"), 0, 0);
    g->addWidget(caption("clear"), 0, 1);
    // Row 0 holds the "set" and "clear" headings, so flag k goes to row k + 1: k = 0 puts
    // CBin_g1set in column 0 and CBin_g1clr in column 1 of row 1, bound to element 0 of the two
    // arrays.
    for (int k = 0; k < 4; ++k) {
        const auto i = static_cast<std::size_t>(k);
        // These names serve as object names and are also sent to Editor::operate as they stand, so
        // they have to match what it expects.
        static const char* const kSet[] = {"CBin_g1set", "CBin_g2set", "CBin_g3set", "CBin_g4set"};
        static const char* const kClr[] = {"CBin_g1clr", "CBin_g2clr", "CBin_g3clr", "CBin_g4clr"};
        static const char* const kCaption[] = {"g1", "g2", "g3", "g4"};
        g->addWidget(binder_.check(kSet[i], kCaption[i], p.CBin_gset[i]), k + 1, 0);
        g->addWidget(binder_.check(kClr[i], kCaption[i], p.CBin_gclr[i]), k + 1, 1);
    }
    g->setColumnStretch(2, 1);
    gv->addLayout(g);
    v->addWidget(glob);
    return box;
}

QWidget* EditorPanels::buildOutput() {
    zr80::OutputPanel& p = m_.output;
    QGroupBox* box = binder_.groupBox("GBausgang", p.GBausgang);
    QVBoxLayout* v = column(box, kGroupMargin);

    QButtonGroup* kind = newGroup(this);
    v->addLayout(row({binder_.radio(kind, "RBoutDig", "digital", p.RBoutDig),
                      binder_.radio(kind, "RBoutAna", "analog", p.RBoutAna)}));

    // The lists share one caption column and one width that fits every item
    // they can offer.
    QComboBox* quelle = binder_.list("ComboQuelle", p.ComboQuelle);
    QComboBox* element = binder_.list("ComboElement", p.ComboElement);
    QComboBox* funktion = binder_.list("ComboFunktion", p.ComboFunktion);
    std::vector<std::string> items;
    for (int l : {kListStatusElements, kListGlobalFlags, kListCombinations, kListInputs,
                  kListSources, kListFunctions})
        for (const std::string& item : zr80::optionList(l))
            items.push_back(item);
    // Measured over the option lists at once, before the lists have items, so the width stays the
    // same whatever items a sync fills in later.
    const int listWidth = listWidthFor(quelle, items);
    QLabel* lq = caption("Quelle");
    QLabel* le = caption("Element");
    QLabel* lf = caption("Funktion");
    QLabel* ld = caption("Dauer:");
    const int labelWidth = widthFor(lq, {"Quelle", "Element", "Funktion", "Dauer:"}, kSpacing);
    for (QLabel* l : {lq, le, lf, ld})
        l->setFixedWidth(labelWidth);
    for (QComboBox* c : {quelle, element, funktion})
        c->setFixedWidth(listWidth);
    lq->setBuddy(quelle);
    le->setBuddy(element);
    lf->setBuddy(funktion);
    // A caption goes with its list.
    binder_.bindShown(le, p.ComboElement);
    binder_.bindShown(lf, p.ComboFunktion);

    v->addLayout(row({lq, quelle}));
    // The list and its caption sit inside a panel with a model of its own, so they appear only
    // when the panel's model and the list's model both say visible.
    QWidget* pe = binder_.panel("PComboElement", p.PComboElement);
    pe->setLayout(row({le, element}));
    v->addWidget(pe);
    QWidget* pf = binder_.panel("PComboFunktion", p.PComboFunktion);
    pf->setLayout(row({lf, funktion}));
    v->addWidget(pf);

    // An empty widget as wide as the captions puts the check box in line with the lists above it.
    auto* indent = new QWidget;
    indent->setFixedWidth(labelWidth);
    v->addLayout(row({indent, binder_.check("CBoutInvert", " invertiert", p.CBoutInvert)}));

    QWidget* pw = binder_.panel("Poutwert", p.Poutwert);
    QLineEdit* duration = binder_.edit("MEoutwert", p.MEoutwert);
    ld->setBuddy(duration);
    pw->setLayout(row({ld, duration, caption("ms")}));
    v->addWidget(pw);

    v->addSpacing(kSectionGap);
    v->addWidget(caption("Verhalten bei Fehler mit Funkpartnern:"));
    // A second group beside the digital/analog one. It spans five buttons, the last of which is
    // created further down and stands in a row with its value field.
    QButtonGroup* onError = newGroup(this);
    v->addWidget(binder_.radio(onError, "RB_out_keep", "letzter Zustand", p.RB_out_keep));
    v->addWidget(binder_.radio(onError, "RB_out_low", "bei Fehler low", p.RB_out_low));
    v->addWidget(binder_.radio(onError, "RB_out_high", "bei Fehler high", p.RB_out_high));
    v->addWidget(binder_.radio(onError, "RB_noerror", "aktuellste Daten(!)", p.RB_noerror));
    QWidget* pv = binder_.panel("Pf_ana_out_wert", p.Pf_ana_out_wert);
    pv->setLayout(
        row({binder_.edit("MEanalogOutFehlerwert", p.MEanalogOutFehlerwert), caption("mV")}));
    // Just the value field and its unit lie in the panel. The button stays outside, so it can
    // still be chosen while the panel is hidden.
    QRadioButton* errorValue = binder_.radio(onError, "RB_out_wert", "Fehlerwert:", p.RB_out_wert);
    v->addLayout(row({errorValue, pv}));

    v->addSpacing(kSectionGap);
    auto* cal = new QPushButton(qs("Kalibriere &Ausgang"));
    cal->setObjectName(QStringLiteral("BCalAnaOut"));
    // This button is not checkable, so the syncer has no checked state to copy and needs no signal
    // blocker.
    binder_.addSyncer([cal, &model = p.BCalAnaOut, &reason = p.LCalAnaOut] {
        setShown(cal, model.visible);
        syncCalibrationButton(cal, model, reason);
    });
    v->addLayout(row({cal}));
    v->addWidget(calibrationReason(binder_.textLabel("LCalAnaOut", p.LCalAnaOut)));
    return box;
}

QWidget* EditorPanels::buildCombination() {
    zr80::CombinationPanel& p = m_.combination;
    QGroupBox* box = binder_.groupBox("GBkombination", p.GBkombination);
    QVBoxLayout* v = column(box, kGroupMargin);

    // Column widths shared by the caption line and the four term rows.
    QLabel* hUse = caption("use");
    QLabel* hNot = caption("NOT");
    QLabel* hQuelle = caption("Quelle");
    QLabel* hElement = caption("Element");
    // The use and NOT boxes have no caption of their own, so their columns are as wide as the
    // heading or the bare indicator plus spacing, whichever is larger.
    const int indicator = style()->pixelMetric(QStyle::PM_IndicatorWidth);
    const int useWidth = std::max(widthFor(hUse, {"use"}, 0), indicator + kSpacing);
    const int notWidth = std::max(widthFor(hNot, {"NOT"}, 0), indicator + kSpacing);
    std::vector<std::string> sources = zr80::optionList(kListSources);
    std::vector<std::string> elements;
    for (int l : {kListStatusElements, kListGlobalFlags, kListCombinations, kListInputs})
        for (const std::string& item : zr80::optionList(l))
            elements.push_back(item);
    // The source width serves twice in each term: for the source list and for the operator list
    // below it.
    const int quelleWidth =
        std::max(widthFor(hQuelle, {"Quelle"}, 0), listWidthFor(hQuelle, sources));
    const int elementWidth =
        std::max(widthFor(hElement, {"Element"}, 0), listWidthFor(hElement, elements));
    hUse->setFixedWidth(useWidth);
    hNot->setFixedWidth(notWidth);
    hQuelle->setFixedWidth(quelleWidth);
    hElement->setFixedWidth(elementWidth);
    v->addLayout(row({hUse, hNot, hQuelle, hElement}));

    for (int j = 0; j < 4; ++j) {
        zr80::CombinationTerm& t = p.terms[static_cast<std::size_t>(j)];
        // Names count from 1 while the array counts from 0: j = 0 binds terms[0] to CBkombi1use,
        // PComboKombi1 and so on. The c_str() of such a temporary lives until the end of its
        // statement, which suffices because the binder copies the name.
        const std::string n = std::to_string(j + 1);
        // The use box lies outside the row's panel: it switches the row on.
        QCheckBox* use = binder_.check(("CBkombi" + n + "use").c_str(), "", t.use);
        use->setFixedWidth(useWidth);
        // The box has no caption, so a screen reader needs the name of its column.
        use->setAccessibleName(QStringLiteral("use"));
        QWidget* rowPanel = binder_.panel(("PComboKombi" + n).c_str(), t.PComboKombi);
        QCheckBox* inv = binder_.check(("CBkombi" + n + "inv").c_str(), "", t.inv);
        inv->setFixedWidth(notWidth);
        inv->setAccessibleName(QStringLiteral("NOT"));
        QComboBox* quelle = binder_.list(("ComboQuelleKombi" + n).c_str(), t.ComboQuelleKombi);
        quelle->setFixedWidth(quelleWidth);
        // The use box stands level with the term's first line.
        use->setFixedHeight(quelle->sizeHint().height());
        QComboBox* element = binder_.list(("ComboElementKombi" + n).c_str(), t.ComboElementKombi);
        element->setFixedWidth(elementWidth);
        // The operator that joins this term with the next one sits below it.
        QComboBox* logik = binder_.list(("ComboLogikKombi" + n).c_str(), t.ComboLogikKombi);
        logik->setFixedWidth(quelleWidth);
        // As wide as the NOT column, this places the operator list exactly below the source list.
        auto* gap = new QWidget;
        gap->setFixedWidth(notWidth);
        QVBoxLayout* rv = column(rowPanel, 0);
        rv->addLayout(row({inv, quelle, element}));
        // The fourth term gets an operator list too, although no term follows it; whether it shows
        // is up to its model.
        auto* logikRow = row({gap, logik});
        rv->addLayout(logikRow);

        // Written out instead of calling row(), because the use box needs its own alignment:
        // centred, it would stand between the two lines of the term.
        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(kSpacing);
        line->addWidget(use, 0, Qt::AlignTop);
        line->addWidget(rowPanel);
        line->addStretch(1);
        v->addSpacing(kSpacing);
        v->addLayout(line);
    }
    return box;
}

QWidget* EditorPanels::buildRepeater() {
    zr80::RepeaterPanel& p = m_.repeater;
    QGroupBox* box = binder_.groupBox("GBrepeater", p.GBrepeater);
    QVBoxLayout* v = column(box, kGroupMargin);

    // The check list: 32 items in four columns, filled column by column.
    auto* checkList = new QFrame;
    checkList->setObjectName(QStringLiteral("CLBrepeater"));
    checkList->setFrameShape(QFrame::StyledPanel);
    checkList->setFrameShadow(QFrame::Sunken);
    checkList->setBackgroundRole(QPalette::Base);
    checkList->setAutoFillBackground(true);
    QGridLayout* g = grid(checkList);
    g->setContentsMargins(kGroupMargin, kSpacing, kGroupMargin, kSpacing);
    g->setVerticalSpacing(0);
    const zr80::CheckListCtl& model = p.CLBrepeater;
    std::vector<QCheckBox*> boxes;
    for (int k = 0; k < kRepeaterRows * kRepeaterColumns; ++k) {
        auto* item = new QCheckBox;
        item->setObjectName(QStringLiteral("CLBrepeater_%1").arg(k));
        // Filled downwards: box 10 gets row 10 % 8 = 2 and column 10 / 8 = 1.
        g->addWidget(item, k % kRepeaterRows, k / kRepeaterRows);
        connect(item, &QCheckBox::clicked, this, [this, &model, k](bool checked) {
            // These boxes are not made by the binder, so the guard its own handlers have is
            // repeated here.
            if (binder_.syncing() || binder_.operating()) return;
            std::string indices;
            for (std::size_t i = 0; i < model.checked.size(); ++i) {
                // The whole selection is sent, not just the change. The clicked box counts with
                // its new state, the others as the model has them: with 1 and 4 on, a click on 2
                // sends "1,2,4", while switching 4 off sends "1". With none left on, the value is
                // empty.
                const bool on = static_cast<int>(i) == k ? checked : model.checked[i];
                if (!on) continue;
                if (!indices.empty()) indices += ',';
                indices += std::to_string(i);
            }
            binder_.operate("CLBrepeater", indices);
        });
        boxes.push_back(item);
    }
    binder_.addSyncer([checkList, boxes, &model] {
        for (std::size_t k = 0; k < boxes.size(); ++k) {
            QCheckBox* item = boxes[k];
            const QSignalBlocker block(item);
            // The model may have fewer than 32 items: with 20 of them, boxes 20 to 31 lose their
            // text and are hidden.
            const bool present = k < model.items.size();
            const QString text = present ? qs(model.items[k]) : QString();
            if (item->text() != text) item->setText(text);
            // The size is tested first because the checked states may be fewer than the boxes; a
            // box without one counts as off.
            const bool checked = k < model.checked.size() && model.checked[k];
            if (item->isChecked() != checked) item->setChecked(checked);
            setShown(item, present);
        }
        setShown(checkList, model.visible);
        setEnabledTo(checkList, model.enabled);
    });
    v->addWidget(checkList);

    // The count and, in its place while there is none, the hint.
    QWidget* count = binder_.panel("PRepAnzahl", p.PRepAnzahl);
    count->setLayout(row({caption("Repeater für"), binder_.textLabel("Lrepanzahl", p.Lrepanzahl),
                          caption("Gerät(e)")}));
    QLabel* none = explanation({"keine", "Repeaterfunktion"});
    none->setObjectName(QStringLiteral("LkeineRepeater"));
    // The hint has no model of its own and follows the count panel's flag reversed, so after a
    // sync just one of the two is shown.
    binder_.addSyncer([none, &model = p.PRepAnzahl] { setShown(none, !model.visible); });
    QGridLayout* place = grid();
    // Sharing one grid cell keeps the hint and the count at the same spot, whichever is shown.
    place->addWidget(none, 0, 0, Qt::AlignLeft | Qt::AlignTop);
    place->addWidget(count, 0, 0, Qt::AlignLeft | Qt::AlignTop);
    v->addLayout(place);
    return box;
}

QWidget* EditorPanels::buildSpecialFunctions() {
    zr80::SpecialFunctionPanel& p = m_.special;
    QGroupBox* box = binder_.groupBox("GBsonderfunktionen", p.GBsonderfunktionen);
    QVBoxLayout* v = column(box, kGroupMargin);
    // Explanations stand below their box, in line with its caption.
    const int indent = style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                       style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
    // Wraps a layout in a widget and shifts it right by the indicator and its gap to the caption.
    // It sets all four margins of the layout, so margins set earlier are lost.
    auto indented = [indent](QLayout* inner) {
        auto* w = new QWidget;
        inner->setContentsMargins(indent, 0, 0, 0);
        w->setLayout(inner);
        return w;
    };
    // Capturing the other helper by reference is fine because both are used only while this
    // function runs.
    auto indentedLabel = [&indented](QLabel* label) {
        auto* h = new QHBoxLayout;
        h->addWidget(label);
        return indented(h);
    };

    v->addWidget(binder_.check("CBin1enablepin", "#01", p.CBin1enablepin));
    v->addWidget(
        indentedLabel(explanation({"nur wenn der Eingang \"in1\" aktiv ist werden sämtliche",
                                   "andere Eingänge dieses Gerätes ausgelesen.",
                                   "Ansonsten werden ALLE Eingänge mit \"LOW\" bewertet!"})));
    v->addSpacing(kSectionGap);

    v->addWidget(binder_.check("CB_SF02", "#02", p.CB_SF02));
    v->addWidget(indentedLabel(explanation(
        {"Dieses Gerät muss ein Slave sein!",
         "Damit diese Sonderfunktion aktiviert ist, muss auch der ",
         "'Aktivierungseingang' am Master high gesetzt werden. ",
         "Der 'Aktivierungseingang' wird am Slave als Quelle ",
         "(=Master) und dem zugehörigen Eingang (Element) ", "am Slave-Ausgang out1 eingestellt!",
         "Weitere Beschreibung: siehe Datenblatt!"})));
    QGridLayout* g = grid();
    QLabel* l1 = caption("Messintervall:");
    QLineEdit* t1 = binder_.edit("ME_SF2_Time1", p.ME_SF2_Time1);
    l1->setBuddy(t1);
    QLabel* l2 = caption("Schaltdauer:");
    QLineEdit* t2 = binder_.edit("ME_SF2_Time2", p.ME_SF2_Time2);
    l2->setBuddy(t2);
    g->addWidget(l1, 0, 0);
    g->addWidget(t1, 0, 1);
    g->addWidget(caption("x 100ms"), 0, 2);
    g->addWidget(l2, 1, 0);
    g->addWidget(t2, 1, 1);
    g->addWidget(caption("x 100ms"), 1, 2);
    g->addWidget(caption("Aktivierungseingang:"), 2, 0);
    // Spans the edit and unit columns, since this row has no unit and its text may be longer than
    // a number.
    g->addWidget(binder_.textLabel("L_SF2_Aktivierungseingang", p.L_SF2_Aktivierungseingang), 2, 1,
                 1, 2);
    g->setColumnStretch(3, 1);
    // grid() was called without a parent above; here the grid becomes the layout of the indented
    // widget, which also takes over the labels and edits in it.
    v->addWidget(indented(g));
    v->addSpacing(kSectionGap);

    v->addWidget(binder_.check("CB_SF03", "#03", p.CB_SF03));
    v->addWidget(
        indentedLabel(explanation({"Gerät ist ein reiner Empfänger! Es muss ein Slave sein",
                                   "und dafür eine separate config-Datei mit den original ",
                                   "Masterdaten angelegt werden!"})));
    v->addSpacing(kSectionGap);

    v->addLayout(
        row({binder_.check("CB_RS232", "#04", p.CB_RS232), caption("- nicht implementiert  -")}));
    return box;
}

QWidget* EditorPanels::buildSerial() {
    zr80::SerialPanel& p = m_.serial;
    QGroupBox* box = binder_.groupBox("GBRxD", p.GBRxD);
    QVBoxLayout* v = column(box, kGroupMargin);

    QButtonGroup* port = newGroup(this);
    v->addLayout(row({binder_.radio(port, "RB_RS232", "RS232", p.RB_RS232),
                      binder_.radio(port, "RB_RS485", "RS485", p.RB_RS485)}));

    QComboBox* baud = binder_.list("ComboBaud", p.ComboBaud);
    // The list is still empty, so its width comes from the option list of baud rates.
    baud->setMinimumWidth(listWidthFor(baud, zr80::optionList(kListBaudRates)));
    QLabel* baudLabel = caption("Baudrate");
    baudLabel->setBuddy(baud);
    v->addLayout(row({baudLabel, baud}));

    // The two inner boxes have fixed titles and no model, so they are plain group boxes rather
    // than the binder's. They are never hidden on their own but appear with the outer box.
    auto* parity = new QGroupBox(qs("parity"));
    parity->setObjectName(QStringLiteral("GBparity"));
    QVBoxLayout* pv = column(parity, kGroupMargin);
    QButtonGroup* parityGroup = newGroup(this);
    pv->addWidget(binder_.radio(parityGroup, "RB_parity_none", "none", p.RB_parity_none));
    pv->addWidget(binder_.radio(parityGroup, "RB_parity_odd", "odd", p.RB_parity_odd));
    pv->addWidget(binder_.radio(parityGroup, "RB_parity_even", "even", p.RB_parity_even));
    auto* stop = new QGroupBox(qs("stopbits"));
    stop->setObjectName(QStringLiteral("GBstopbits"));
    QVBoxLayout* sv = column(stop, kGroupMargin);
    QButtonGroup* stopGroup = newGroup(this);
    sv->addWidget(binder_.radio(stopGroup, "RB_stop1", "1", p.RB_stop1));
    sv->addWidget(binder_.radio(stopGroup, "RB_stop2", "2", p.RB_stop2));
    // The neighbour has three buttons and this box two; the stretch keeps them at the top instead
    // of spreading them out.
    sv->addStretch(1);
    auto* groups = new QHBoxLayout;
    groups->setSpacing(kSpacing * 2);
    groups->addWidget(parity);
    groups->addWidget(stop);
    groups->addStretch(1);
    v->addLayout(groups);

    v->addWidget(binder_.check("CB_RxDinvert", "RxD invertiert", p.CB_RxDinvert));
    v->addWidget(binder_.check("CB_TxDinvert", "TxD invertiert", p.CB_TxDinvert));

    v->addSpacing(kSectionGap);
    QGridLayout* g = grid();
    // The grid is empty, so the rows are 0 to 2; nothing is placed below them and the returned row
    // is not needed.
    editRows(g, {{"Tx-Byte max.", "MEmaxTxD", p.MEmaxTxD, ""},
                 {"Tx-hf-wdh.", "MEwdhTxD", p.MEwdhTxD, ""},
                 {"Timeout RxD:", "MEtimeoutRxD", p.MEtimeoutRxD, "[ms]"}});
    g->setColumnStretch(3, 1);
    v->addLayout(g);
    return box;
}

QWidget* EditorPanels::buildModbus() {
    zr80::ModbusPanel& p = m_.modbus;
    QGroupBox* box = binder_.groupBox("GBRxDzusatz", p.GBRxDzusatz);
    QVBoxLayout* v = column(box, kGroupMargin);
    v->addWidget(binder_.check(
        "CB_Modbus", "RxD als MODBUS 'RTU' -SLAVE- (eingeschränkte Funktion!)", p.CB_Modbus));

    QWidget* modbus = binder_.panel("Pmodbus", p.Pmodbus);
    QGridLayout* g = grid(modbus);
    g->setContentsMargins(0, kSpacing, 0, 0);
    // Used instead of editRows because the captions here have two lines: both cells are aligned to
    // the top, so that the edit stands level with the first line.
    auto add = [g](int r, QLabel* label, QLineEdit* e) {
        label->setBuddy(e);
        g->addWidget(label, r, 0, Qt::AlignLeft | Qt::AlignTop);
        g->addWidget(e, r, 1, Qt::AlignTop);
    };
    add(0, explanation({"Geräte-ID", "(MODBUS-Adresse)"}),
        binder_.edit("MMODBUS_ID", p.MMODBUS_ID));
    add(1, explanation({"Datenregister-", "Startadresse:"}),
        binder_.edit("MMODBUS_regmin", p.MMODBUS_regmin));
    QLineEdit* regmax = binder_.edit("MMODBUS_regmax", p.MMODBUS_regmax);
    // The end address is shown but not typed in. Its text comes from the model alone, so leaving
    // the field finds no difference and sends no action.
    regmax->setReadOnly(true);
    add(2, explanation({"Register-", "Endadresse:"}), regmax);
    g->addWidget(caption("( Registerbreite: 16 Bit! )"), 3, 0, 1, 3);
    QLabel* timeoutLabel = explanation({"Timeout", "MODBUS-Aktivität:", "(0->kein timeout)"});
    QLineEdit* timeout = binder_.edit("MMODBUS_timeout", p.MMODBUS_timeout);
    timeoutLabel->setBuddy(timeout);
    g->addWidget(timeoutLabel, 4, 0, Qt::AlignLeft | Qt::AlignTop);
    // Edit, unit and the bound text form one row across two columns, so the width of the text does
    // not widen the edit column of the rows above.
    g->addLayout(row({timeout, caption("sec"), binder_.textLabel("Ltimeout", p.Ltimeout)}), 4, 1, 1,
                 2, Qt::AlignTop);
    g->setColumnStretch(2, 1);
    v->addWidget(modbus);

    v->addSpacing(kSectionGap);
    // This box and the next lie outside the panel above, so they stay visible when that panel is
    // hidden.
    v->addWidget(binder_.check("CB_copyRadioData", "Kopiere allgemeine Funkdaten in Datenregister",
                               p.CB_copyRadioData));
    v->addWidget(binder_.check("CB_standardChecksum", "Auslesen mit Standartchecksumme",
                               p.CB_standardChecksum));
    return box;
}

}  // namespace zr80::ui
