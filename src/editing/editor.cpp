/*
 * Carries a node's data from the configuration into the panels and the operator's changes back.
 * showNode picks a panel by the node's kind and fills it from records and image cells; the
 * handlers read the panel and write to the node at ix_now or at an offset from it, and many then
 * show the node again so that dependent fields follow. ix_now is thus shared by both directions,
 * and handlers act on the node shown last. Edit fields all pass through commitEdit and
 * editMaskSingleDone, which parse, clamp and store the text.
 */
#include "editing/editor.h"

#include <algorithm>

#include "base/rounding.h"
#include "model/element_texts.h"
#include "model/layout.h"
#include "model/option_lists.h"
#include "model/str_to_int.h"

namespace zr80 {
namespace {

// The output's error value is held as millivolts x 1.2 in 16 bits.
constexpr std::int64_t kMaxErrorCell = 65535;

// Takes the factor 1.2 out again: a cell of 1200 gives 1000 mV, and the largest cell, 65535, gives
// 54612.5 before rounding.
std::string errorValueMillivolts(std::int64_t cell) {
    return std::to_string(roundHalfEven(static_cast<double>(cell) * 10.0 / 12.0));
}

// Over USB the device measures and drives its base module's channels only.
bool onBaseModule(int node) {
    // The remainder is the position within the device's block, and the division turns it into a
    // slot number. Slot 0 is the base module.
    return node % kBlockSize / kSlotSize == 0;
}

// The calibration button of a channel: off, with the reason beside it
// while the button shows, on an extension module.
void enableCalibration(Ctl& button, TextCtl& reason, int node, const char* why) {
    const bool base = onBaseModule(node);
    button.enabled = base;
    reason.text = base ? "" : why;
    // Reads button.visible, so the caller has to settle that first, as showOutput does from the
    // analog flag.
    reason.visible = button.visible && !base;
}

bool bit(std::int64_t v, int k) {
    return ((v >> k) & 1) != 0;
}

// Leaves the other bits alone, so handlers can each update their own setting in a cell that packs
// several.
void setBit(std::int32_t& cell, int k, bool on) {
    if (on)
        cell |= (1 << k);
    else
        cell &= ~(1 << k);
}

std::string num(std::int64_t v) {
    return std::to_string(v);
}

// Returns a reference to a shared list. An address without choices gets one visible error entry
// instead of an empty list.
const std::vector<std::string>& choiceItems(std::int32_t addr) {
    static const std::vector<std::string> kError{"- error -"};
    switch (addr) {
        case kAddrGlobaleDaten:
            return OptionLists::globaleDaten();
        case kAddrBandbreite:
            return OptionLists::bandbreite();
        case kAddrFrequenzband:
            return OptionLists::frequenzband();
        case kAddrPower:
            return OptionLists::power();
        case kAddrCodeKorrekturFaktor:
            return OptionLists::codeKorrekturFaktor();
        case kAddrSF:
            return OptionLists::spreadingFactor();
        case kAddrModulation:
            return OptionLists::modulation();
        default:
            return kError;
    }
}

// The index of an item is also its bit number in the repeater mask: Master is bit 0 and Slave31
// bit 31. Both showRepeater and CLBrepeaterItemClick count on this order.
std::vector<std::string> repeaterItems() {
    std::vector<std::string> v{"Master"};
    for (int k = 1; k < 32; ++k)
        v.push_back("Slave" + num(k));
    return v;
}

// A text cut to at most n bytes without splitting a UTF-8 character.
std::string cutText(const std::string& t, std::size_t n) {
    if (t.size() <= n) return t;
    // Continuation bytes in UTF-8 begin with the bits 10. While the first byte to be dropped is
    // one, the cut moves left: "aä" has three bytes, and cut to two it would split the ä, so n
    // falls to 1 and "a" remains.
    while (n > 0 && (static_cast<unsigned char>(t[n]) & 0xC0) == 0x80)
        --n;
    return t.substr(0, n);
}

// Millivolts at the divider input to converter counts, or back.
std::int32_t millivoltsToCounts(std::int64_t mv, std::int64_t r1, std::int64_t r2) {
    // With both resistors 0 the division would fail; r2 = 1 makes the divider pass the voltage
    // unchanged, so 3300 mV gives 4095 counts. With two equal resistors it takes 6600 mV to reach
    // 4095.
    if (r1 + r2 == 0) r2 = 1;
    const double num = static_cast<double>(mv) * static_cast<double>(r2) * 4095.0;
    const double den = static_cast<double>(r1 + r2) * 3300.0;
    return static_cast<std::int32_t>(roundHalfEven(num / den));
}

}  // namespace

const std::vector<std::string>& optionList(int list) {
    // Both bounds are exclusive. Folding the numbers between them lets a caller pass a source
    // number as the list number and get the common input list for it.
    if (list > kListInputs && list < kListSources) list = kListInputs;  // a Slave's inputs
    switch (list) {
        case kListStatusElements:
            return OptionLists::statusElements();
        case kListGlobalFlags:
            return OptionLists::globalFlags();
        case kListCombinations:
            return OptionLists::combinations();
        case kListInputs:
            return OptionLists::deviceInputs();
        case kListSources:
            return OptionLists::sources();
        case kListFunctions:
            return OptionLists::outputFunctions();
        case kListBaudRates:
            return OptionLists::baudRates();
        default: {
            static const std::vector<std::string> none;
            return none;
        }
    }
}

void fillCombo(ListCtl& combo, int list, std::int64_t index) {
    // Most nodes show the list their combo holds already: no new copy then.
    const std::vector<std::string>& items = optionList(list);
    if (combo.items != items) combo.items = items;
    // An index outside the list becomes -1, no selection. It is compared in 64 bits before the
    // cast, so a large value cannot wrap into the valid range.
    combo.selected = index >= 0 && index < static_cast<std::int64_t>(combo.items.size())
                         ? static_cast<int>(index)
                         : -1;
}

// Hands the configuration a pointer to this editor, which the destructor takes back, so the
// configuration must outlive the editor. log may be null; operate tests it before use.
Editor::Editor(Configuration& cfg, InfoLog* log) : cfg_(cfg), log_(log) {
    cfg_.setEditor(this);
    registerControls();
    hideAllPanels();
    panels.repeater.CLBrepeater.items = repeaterItems();
    // showRepeater writes the ticks by index up to 31, so the vector needs its 32 elements before
    // a repeater node is shown.
    panels.repeater.CLBrepeater.checked.assign(32, false);
    // The position of an entry is the operator code that showTerm selects and
    // ComboQuelleKombi1Change compares, so the order of the three is fixed.
    for (auto& t : panels.combination.terms)
        t.ComboLogikKombi.items = {"AND", "OR", "XOR"};
    // An operator joins its term to a later one, and the fourth has none after it.
    panels.combination.terms[3].ComboLogikKombi.visible = false;
    panels.special.GBsonderfunktionen.text = "Sonderfunktionen";
    panels.serial.GBRxD.text = "Erweiterung serielle Schnittstelle RxD";
    panels.modbus.GBRxDzusatz.text = "Zusatzeinstellungen RxD";
    // showModbus computes this end address from the start address, so it is not for typing.
    panels.modbus.MMODBUS_regmax.enabled = false;
    panels.modbus.CB_copyRadioData.enabled = false;
    panels.modbus.CB_standardChecksum.enabled = false;
}

Editor::~Editor() {
    cfg_.setEditor(nullptr);
}

// Lets callers add offsets to ix_now without testing the result. A node outside the table yields a
// blank record, and what is written to it is lost at the next such call. All bad indexes share
// that one record.
TNodeValue& Editor::rec(int node) {
    if (node < 0 || node >= kNodeCount) {
        scratchRecord_ = TNodeValue{};  // stands in for an index outside the table
        return scratchRecord_;
    }
    return cfg_.nodeValues[static_cast<std::size_t>(node)];
}

// Finds the cell through the record's addr and returns a reference into the image, so a handler
// that changes it changes the configuration at once. For a bad address the reference leads to a
// zeroed scratch cell, and writes have no effect.
std::int32_t& Editor::cellOf(int node) {
    const std::int32_t a = rec(node).addr;
    if (a < 0 || a >= kImageSize) {
        scratchCell_ = 0;  // stands in for an address outside the image
        return scratchCell_;
    }
    return cfg_.cfgImage[static_cast<std::size_t>(a)];
}

// showNode calls this before the show method turns its own box on, so a kind without a panel
// leaves none of these visible.
void Editor::hideAllPanels() {
    panels.single.GBsingle.visible = false;
    panels.combo.GBcombo.visible = false;
    panels.module.GBgrundmodul.visible = false;
    panels.input.GBeingang.visible = false;
    panels.output.GBausgang.visible = false;
    panels.combination.GBkombination.visible = false;
    panels.repeater.GBrepeater.visible = false;
    panels.special.GBsonderfunktionen.visible = false;
    panels.serial.GBRxD.visible = false;
    panels.modbus.GBRxDzusatz.visible = false;
}

// ------------------------------------------------------------------ showNode

void Editor::showNode(int index) {
    if (index < 0 || index >= kNodeCount) return;
    // While this is false, ComboQuelleKombi1Change and CLBrepeaterItemClick return without
    // storing, so a half-filled panel is not written back.
    editorReady = false;
    // aindex may name another node than index; the handlers then edit that one. If it lies outside
    // the table, the index asked for is used.
    ix_now = cfg_.nodeValues[static_cast<std::size_t>(index)].aindex;
    if (ix_now < 0 || ix_now >= kNodeCount) ix_now = index;
    hideAllPanels();
    // Runs ahead of the show methods so that they read the record as getData leaves it.
    cfg_.getData(ix_now);
    TNodeValue& r = rec(ix_now);
    switch (r.kind) {
        case tText:
        case tVersion:
            showText(r);
            break;
        case tWert:
        case tZahl:
            showNumber(r);
            break;
        case tZahlText:
            showDotted(r);
            break;
        case tComboT:
        case tComboI:
            showChoice(r);
            break;
        case tModul:
            showModule();
            break;
        case tEingang:
            showInput();
            break;
        case tAusgang:
            showOutput();
            break;
        case tKombination:
            showCombination(r);
            break;
        case tRepeater:
            showRepeater(r);
            break;
        case tSonderfunktion:
            showSpecialFunctions();
            break;
        case tRxD:
            showSerial();
            break;
        case tRxDzusatz:
            showModbus();
            break;
        default:
            break;  // groups, dates: no panel
    }
    // Set before notify, so that a listener acting on the panel finds the handlers ready.
    editorReady = true;
    notify();
}

// Fills the single panel for a text. showNumber and showDotted build on it: they call it first and
// then replace the mask and the text and reveal the limits hidden here.
void Editor::showText(const TNodeValue& r) {
    SinglePanel& p = panels.single;
    p.GBsingle.text = " " + r.caption + " ";
    // The group's caption names the node; the edit of a name says so too.
    const bool device = ix_now >= deviceBase(0) && ix_now % kBlockSize == 0 &&
                        ix_now <= deviceBase(kMaxTreeDevices - 1);
    p.L_single_caption.text = ix_now == kNodeSystem ? "Name der Anlage:"
                              : device              ? "Gerätename:"
                                                    : "";
    p.L_single_caption.visible = !p.L_single_caption.text.empty();
    p.MEsingle.mask.clear();
    p.MEsingle.text = r.text;
    p.L_single_unit.text = r.unit;
    p.Lminwert.text = num(r.min) + " " + r.unit;
    p.Lmaxwert.text = num(r.max) + " " + r.unit;
    p.PminmaxSingle.visible = false;
    p.MEsingle.enabled = r.editable;
    // editMaskSingleDone adds tag to ix_now; 0 makes this edit write to the shown node itself.
    p.tag = 0;
    p.GBsingle.visible = true;
}

void Editor::showNumber(const TNodeValue& r) {
    showText(r);
    SinglePanel& p = panels.single;
    p.MEsingle.mask = kMaskNumber;
    p.MEsingle.text = num(r.value);
    p.PminmaxSingle.visible = true;
}

void Editor::showDotted(const TNodeValue& r) {
    showText(r);
    SinglePanel& p = panels.single;
    p.MEsingle.mask = kMaskDotted;
    // A stored value outside the limits shows as the nearer limit; the image keeps it.
    const std::int64_t v = std::clamp<std::int64_t>(static_cast<std::int64_t>(r.value) * r.factor,
                                                    std::min(r.min, r.max), r.max);
    p.MEsingle.text = fmtDotted(num(v));
    p.Lminwert.text = fmtDotted(num(r.min)) + " " + r.unit;
    p.Lmaxwert.text = fmtDotted(num(r.max)) + " " + r.unit;
    p.PminmaxSingle.visible = true;
}

// The kind decides what counts: tComboT is looked up by its text, otherwise the stored value is
// the index. The record is not const because a text match also sets r.value.
void Editor::showChoice(TNodeValue& r) {
    ComboPanel& p = panels.combo;
    p.GBcombo.text = " " + r.caption + " ";
    p.L_combo_unit.text = r.unit;
    p.ComboSingle.items = choiceItems(r.addr);
    const auto count = static_cast<std::int64_t>(p.ComboSingle.items.size());
    // The default stands when no item matches the text, or when the value lies outside min and
    // max.
    p.ComboSingle.selected = r.defValue >= 0 && r.defValue < count ? r.defValue : -1;
    if (r.kind == tComboT) {
        for (int i = 0; i < count; ++i) {
            if (p.ComboSingle.items[static_cast<std::size_t>(i)] == r.text) {
                r.value = i;
                p.ComboSingle.selected = i;
            }
        }
    } else if (r.value >= r.min && r.value <= r.max) {
        // A value within the record's limits can still exceed the list, and then nothing is
        // selected.
        p.ComboSingle.selected = r.value < count ? r.value : -1;
    }
    p.GBcombo.visible = true;
}

void Editor::showModule() {
    ModulePanel& p = panels.module;
    const TNodeValue& r = rec(ix_now);
    p.GBgrundmodul.text = " " + r.caption + " ";
    for (EditCtl* e :
         {&p.MEschwelleOn, &p.MEschwelleOFF, &p.MEwidR1, &p.MEwidR2, &p.MEanainProzent})
        e->mask = kMaskNumber;
    // The two thresholds do not go through num like the fields below: commitThreshold leaves them
    // stored as converter counts, not as the millivolts that are typed.
    p.MEschwelleOn.text = thresholdText(cfg_, ix_now + kModSchwelleOn);
    p.MEschwelleOFF.text = thresholdText(cfg_, ix_now + kModSchwelleOff);
    p.MEwidR1.text = num(rec(ix_now + kModWidR1).value);
    p.MEwidR2.text = num(rec(ix_now + kModWidR2).value);
    p.MEanainProzent.text = num(rec(ix_now + kModAnalogAenderung).value);
    p.GBgrundmodul.visible = true;
}

void Editor::showInput() {
    InputPanel& p = panels.input;
    const TNodeValue& r = rec(ix_now);
    p.GBeingang.text = " " + r.caption + " ";
    // The kind is read from the image cell, not the record, so RBinDigChange has to write the cell
    // too. Calibration belongs to an analog input and the flag boxes to a digital one, so just one
    // of the two panels shows.
    const bool digital = cellOf(ix_now + kInTyp) == 0;
    p.RBinDig.checked = digital;
    p.RBinAna.checked = !digital;
    p.Pincal.visible = !digital;
    // The button lives in Pincal, which shows and hides it with the kind.
    enableCalibration(p.Bincal, p.Lincal, ix_now, kCalInputsBaseModuleOnly);
    p.Pinglob.visible = digital;
    p.MEin_haltezeit.mask = kMaskNumber;
    p.MEin_haltezeit.text = num(r.value);
    const std::int32_t f = rec(ix_now + kInGlobaleFlags).value;
    // Each of the four flags has a clear bit and a set bit. CBin_glob_changed packs them with the
    // same two functions, so both sides must stay in step.
    for (int k = 0; k < 4; ++k) {
        p.CBin_gclr[static_cast<std::size_t>(k)].checked = bit(f, kInFlagClearBit(k));
        p.CBin_gset[static_cast<std::size_t>(k)].checked = bit(f, kInFlagSetBit(k));
    }
    p.GBeingang.visible = true;
}

void Editor::showOutput() {
    OutputPanel& p = panels.output;
    const TNodeValue& r = rec(ix_now);
    p.GBausgang.text = " " + r.caption + " ";
    const std::int32_t F = cellOf(ix_now + kOutFlags);
    const bool analog = bit(F, kOutFlagBitAnalog);
    p.RBoutAna.checked = analog;
    p.RBoutDig.checked = !analog;
    p.PComboFunktion.visible = !analog;
    p.CBoutInvert.visible = !analog;
    p.BCalAnaOut.visible = analog;
    enableCalibration(p.BCalAnaOut, p.LCalAnaOut, ix_now, kCalOutputsBaseModuleOnly);
    p.Pf_ana_out_wert.visible = analog;
    // Low and high are levels of a digital output and a fixed error value needs an analog one, so
    // the kind decides which buttons can be picked.
    p.RB_out_wert.enabled = analog;
    p.RB_out_low.enabled = !analog;
    p.RB_out_high.enabled = !analog;
    p.CBoutInvert.checked = bit(F, kOutFlagBitInvert);
    // The low bit counts 1 and the high bit 2, so both together give 3, the fixed error value. The
    // latest-data bit overrides them with 4. RBoutDigChange writes the same coding back.
    int e = (bit(F, kOutFlagBitErrorLow) ? 1 : 0) + (bit(F, kOutFlagBitErrorHigh) ? 2 : 0);
    if (bit(F, kOutFlagBitLatestData)) e = 4;
    p.RB_out_keep.checked = e == 0;
    p.RB_out_low.checked = e == 1;
    p.RB_out_high.checked = e == 2;
    p.RB_out_wert.checked = e == 3;
    p.RB_noerror.checked = e == 4;
    p.MEoutwert.mask = kMaskNumber;
    p.MEoutwert.text = num(rec(ix_now + kOutAusgangswert).value);
    p.MEanalogOutFehlerwert.mask = kMaskNumber;
    // The image holds the error value in millivolts x 1.2.
    p.MEanalogOutFehlerwert.text = errorValueMillivolts(r.value);

    const std::int32_t s = cellOf(ix_now + kOutQuelle);
    fillCombo(p.ComboQuelle, kListSources, s);
    p.ComboElement.visible = false;
    p.ComboFunktion.visible = true;
    p.RB_out_keep.enabled = true;
    const std::int32_t el = cellOf(ix_now + kOutElement);
    const std::int32_t s1 = std::min<std::int32_t>(s, kQuelleMaster);  // any device as the Master
    // A status source has no function to choose and cannot keep its last state, so the function
    // list goes and RB_out_keep is disabled. Both were reset above, since the previous node may
    // have changed them.
    if (s1 == kQuelleStatus) {
        fillCombo(p.ComboElement, kListStatusElements, el);
        p.ComboElement.visible = true;
        p.RB_out_keep.enabled = false;
        p.ComboFunktion.visible = false;
    } else if (s1 == kQuelleGlobaleFlags || s1 == kQuelleKombination || s1 == kQuelleMaster) {
        // The source number is passed as the list number, so the two sets of constants have to
        // agree for these sources.
        fillCombo(p.ComboElement, s1, el);  // the source's element list
        p.ComboElement.visible = true;
    } else if (s1 == kQuelleNotUsed) {
        p.ComboFunktion.visible = false;
    }
    const std::int32_t fn = cellOf(ix_now + kOutFunktion);
    fillCombo(p.ComboFunktion, kListFunctions, fn);
    // The function cell may still name the impulse under a source that has no function, hence the
    // test of the list's visibility too.
    p.Poutwert.visible = p.ComboFunktion.visible && fn == kFunktionImpuls;
    p.GBausgang.visible = true;
}

// Takes an image address rather than a node, since the cells of a term are reached from the
// address of the combination. A cell outside the image reads as 0.
void Editor::showTerm(CombinationTerm& t, std::int32_t a) {
    const std::int32_t cellA =
        a >= 0 && a < kImageSize ? cfg_.cfgImage[static_cast<std::size_t>(a)] : 0;
    const std::int32_t flags = a + kKombiTermFlags;
    const std::int32_t cellC =
        flags >= 0 && flags < kImageSize ? cfg_.cfgImage[static_cast<std::size_t>(flags)] : 0;
    // The high byte is the source and the low byte the element: 1027 is 4 * 256 + 3, so source 4
    // and element 3. The mask keeps a negative cell from giving negative parts.
    const std::int32_t w = cellA & 0xFFFF;
    const std::int32_t source = w / 256;
    const std::int32_t element = w % 256;
    fillCombo(t.ComboQuelleKombi, kListSources, source);
    fillCombo(t.ComboElementKombi, std::min<std::int32_t>(source, kQuelleMaster), element);
    int op = cellC & kKombiOperatorMask;
    if (op == 3) op = kKombiAnd;  // 3 names no operator
    t.ComboLogikKombi.selected = op;
    t.use.checked = bit(cellC, kKombiBitUsed);
    t.inv.checked = bit(cellC, kKombiBitNot);
    // The row follows its use box, and the operator can reach its other controls only while it is
    // on.
    t.PComboKombi.enabled = t.use.checked;
}

void Editor::showCombination(const TNodeValue& r) {
    CombinationPanel& p = panels.combination;
    p.GBkombination.text = r.caption + " ";
    for (int j = 0; j < 4; ++j)
        showTerm(p.terms[static_cast<std::size_t>(j)], r.addr + kKombiTerm(j));
    auto used = [&p](int j) { return p.terms[static_cast<std::size_t>(j)].use.checked; };
    // An operator counts only if its own term and at least one later term are used. With the first
    // and third terms in use, the first operator stays plain and the other two are struck out.
    p.terms[0].ComboLogikKombi.strikeOut = !(used(0) && (used(1) || used(2) || used(3)));
    p.terms[1].ComboLogikKombi.strikeOut = !(used(1) && (used(2) || used(3)));
    p.terms[2].ComboLogikKombi.strikeOut = !(used(2) && used(3));
    p.GBkombination.visible = true;
}

void Editor::showRepeater(const TNodeValue& r) {
    RepeaterPanel& p = panels.repeater;
    p.GBrepeater.text = r.caption + " ";
    // The 32 ticks lie in two cells of 16 bits each. Bit 2 of the high cell is item 18, Slave18.
    const std::int32_t low = cellOf(ix_now);
    const std::int32_t highAddr = r.addr + kRepeaterHigh;
    const std::int32_t high =
        highAddr < kImageSize ? cfg_.cfgImage[static_cast<std::size_t>(highAddr)] : 0;
    int n = 0;
    for (int k = 0; k < 16; ++k) {
        p.CLBrepeater.checked[static_cast<std::size_t>(k)] = bit(low, k);
        p.CLBrepeater.checked[static_cast<std::size_t>(16 + k)] = bit(high, k);
        n += bit(low, k) + bit(high, k);
    }
    p.Lrepanzahl.text = num(n);
    p.PRepAnzahl.visible = n > 0;
    p.GBrepeater.visible = true;
}

void Editor::showSpecialFunctions() {
    SpecialFunctionPanel& p = panels.special;
    const std::int32_t v = cellOf(ix_now);
    p.CBin1enablepin.checked = bit(v, kSfBitIn1Aktiviert);
    p.CB_SF02.checked = bit(v, kSfBitMessintervall);
    p.CB_SF03.checked = bit(v, kSfBitNurEmpfaenger);
    p.ME_SF2_Time1.mask = kMaskNumber;
    p.ME_SF2_Time2.mask = kMaskNumber;
    // Subtracting the node's own offset leads to the first node of the device, from which the
    // timers and the base module are reached.
    const int device = ix_now - kDevNodeSonderfunktionen;
    p.ME_SF2_Time1.text = num(rec(device + kDevNodeSF2Timer1).value);
    p.ME_SF2_Time2.text = num(rec(device + kDevNodeSF2Timer2).value);
    // The activation input is what output 1 of the base module follows.
    const int out1 = device + kDevNodeGrundmodul + kModOutput(0);
    const std::int32_t e = cellOf(out1 + kOutElement);
    // Element 2 with the Master as source reads "Master.in3". Another source, or an element above
    // 3, is marked as invalid in its half of the text.
    p.L_SF2_Aktivierungseingang.text =
        std::string(cellOf(out1 + kOutQuelle) == kQuelleMaster ? "Master." : " -ungültig- .") +
        (e < 4 ? "in" + num(e + 1) : " -ungültig-");
    p.GBsonderfunktionen.visible = true;
}

void Editor::showSerial() {
    SerialPanel& p = panels.serial;
    fillCombo(p.ComboBaud, kListBaudRates, cellOf(ix_now + kRsBaudrate));
    const std::int32_t c = cellOf(ix_now + kRsCtrl);
    const bool even = bit(c, kRsCtrlBitParityEven);
    const bool odd = bit(c, kRsCtrlBitParityOdd);
    p.RB_RS485.checked = bit(c, kRsCtrlBitRS485);
    p.RB_RS232.checked = !p.RB_RS485.checked;
    p.RB_stop2.checked = bit(c, kRsCtrlBitStop2);
    p.RB_stop1.checked = !p.RB_stop2.checked;
    // If both parity bits are set, even wins, so exactly one of the three buttons is checked.
    p.RB_parity_none.checked = !even && !odd;
    p.RB_parity_even.checked = even;
    p.RB_parity_odd.checked = !even && odd;
    p.CB_RxDinvert.checked = bit(c, kRsCtrlBitInvertRxD);
    p.CB_TxDinvert.checked = bit(c, kRsCtrlBitInvertTxD);
    for (EditCtl* e : {&p.MEmaxTxD, &p.MEwdhTxD, &p.MEtimeoutRxD})
        e->mask = kMaskNumber;
    p.MEmaxTxD.text = num(rec(ix_now + kRsMaxTxD).value);
    p.MEwdhTxD.text = num(rec(ix_now + kRsWdhTxD).value);
    p.MEtimeoutRxD.text = num(rec(ix_now + kRsTimeoutRxD).value);
    p.GBRxD.visible = true;
}

void Editor::showModbus() {
    ModbusPanel& p = panels.modbus;
    p.CB_Modbus.checked = bit(cellOf(ix_now), kZusatzBitModbus);
    p.Pmodbus.enabled = p.CB_Modbus.checked;
    for (EditCtl* e : {&p.MMODBUS_ID, &p.MMODBUS_regmin, &p.MMODBUS_regmax, &p.MMODBUS_timeout})
        e->mask = kMaskNumber;
    // Held in 64 bits so that adding the register count cannot overflow. The end address is
    // inclusive, hence the - 1 below.
    const std::int64_t start = rec(ix_now + kZusatzStartadresse).value;
    p.MMODBUS_ID.text = num(rec(ix_now + kZusatzGeraeteId).value);
    p.MMODBUS_regmin.text = num(start);
    p.MMODBUS_regmax.text = num(start + kModbusRegisters - 1);
    const std::int64_t t = rec(ix_now + kZusatzTimeout).value;
    p.MMODBUS_timeout.text = num(t);
    p.Ltimeout.text.clear();
    // The timeout counts seconds. From 120 on it is also given in minutes, and from 7200 on the
    // next step replaces that by hours: 5400 shows 90 min, 10800 shows 3 Std.
    if (t != 0 && t >= 120)
        p.Ltimeout.text = " = ca. " + num(roundHalfEven(static_cast<double>(t) / 60.0)) + " min";
    if (t >= 7200)
        p.Ltimeout.text = " = ca. " + num(roundHalfEven(static_cast<double>(t) / 3600.0)) + " Std";
    p.GBRxDzusatz.visible = true;
}

// ------------------------------------------------------------- commit rules

void Editor::editMaskSingleDone() {
    // Stores the text of MEsingle in the node at ix_now + tag, whichever panel it came from, and
    // puts the text as stored back into MEsingle. The limits, the factor and the default come from
    // that node's record.
    const ActionScope action = beginAction();
    std::string t = panels.single.MEsingle.text;
    const int i = ix_now + panels.single.tag;
    if (i < 0 || i >= kNodeCount) return;
    TNodeValue& r = rec(i);
    int kind = r.kind;
    // Input and output nodes carry a number of their own, the hold time and the error value, and
    // are committed like plain numbers.
    if (kind == tWert || kind == tEingang || kind == tAusgang) kind = tZahl;
    std::string shown;
    if (kind == tText) {
        t = trim(t);
        // A negative len means no limit. The length is counted in bytes, and the note keeps the
        // full text for the message.
        if (r.len >= 0 && t.size() > static_cast<std::size_t>(r.len)) {
            limited_ = LimitNote{cfg_.captionPath(i), t, num(r.len), "", LimitNote::Kind::cut};
            t = cutText(t, static_cast<std::size_t>(r.len));
        }
        r.text = t;
        shown = t;
    } else if (kind == tZahl || kind == tZahlText) {
        std::string digits;
        // Blanks and the mask's characters go before parsing, so "433.920.000" is read as
        // 433920000. If nothing is left it counts as 0, which the limits may still raise.
        for (char c : t)
            if (c != ' ' && c != '_' && c != '.') digits.push_back(c);
        if (digits.empty()) digits = "0";
        const std::int32_t factor = r.factor == 0 ? 1 : r.factor;
        std::int32_t parsed = 0;
        const bool isNumber = tryStrToInt(digits, parsed);
        // Text that is no number falls back to the default, scaled to the unit of the edit. No
        // note is made then, since no entered number was held at a limit.
        std::int64_t v = isNumber ? parsed : static_cast<std::int64_t>(r.defValue) * factor;
        // The lower limit is applied last, so it wins if the two contradict each other.
        if (v > r.max) v = r.max;
        if (v < r.min) v = r.min;
        if (isNumber && v != parsed) {
            // Frequencies in groups of three, as their edit shows them.
            const auto text = [&](std::int64_t n) {
                std::string grouped = num(n);
                if (kind == tZahlText)
                    for (auto k = static_cast<std::ptrdiff_t>(grouped.size()) - 3; k > 0; k -= 3)
                        grouped.insert(static_cast<std::size_t>(k), ".");
                return grouped;
            };
            limited_ =
                LimitNote{cfg_.captionPath(i), text(parsed), text(v), r.unit,
                          v > parsed ? LimitNote::Kind::belowMin : LimitNote::Kind::aboveMax};
        }
        // The record counts in steps of factor, so the entry is rounded to a whole step: with a
        // factor of 10, 127 is kept as 13 and shown as 130.
        const std::int64_t raw = roundHalfEven(static_cast<double>(v) / factor);
        if (kind == tZahl) {
            r.value = static_cast<std::int32_t>(raw);
            shown = num(raw * factor);
        } else {
            r.text = num(raw * factor);
            shown = fmtDotted(r.text);
        }
    } else {
        shown = t;
    }
    // setData is given only the node number, so the record has to be complete by now.
    cfg_.setData(i);
    panels.single.MEsingle.text = shown;
}

// Bound and stored are separate because they can differ: the value held at the limit may still be
// rounded to a step or converted before the edit shows it.
std::string Editor::limitLine(const LimitNote& note, const std::string& stored) {
    const std::string unit = note.unit.empty() ? "" : " " + note.unit;
    switch (note.kind) {
        case LimitNote::Kind::cut:
            // The cells hold bytes: an umlaut takes two of them.
            return note.what + ": \"" + note.entered + "\" ist länger als " + note.bound +
                   " Bytes (Umlaute zählen doppelt). Gespeichert wurde \"" + stored + "\".";
        case LimitNote::Kind::belowMin:
            return note.what + ": " + note.entered + unit + " ist kleiner als der Mindestwert " +
                   note.bound + unit + ". Gespeichert wurde " + stored + unit + ".";
        case LimitNote::Kind::aboveMax:
            break;
    }
    return note.what + ": " + note.entered + unit + " ist größer als der Höchstwert " + note.bound +
           unit + ". Gespeichert wurde " + stored + unit + ".";
}

// Uses MEsingle and its tag to carry the text of any edit through the one commit routine. offset
// counts from ix_now. The tag goes back to 0 so that the next commit of MEsingle itself reaches
// the shown node.
void Editor::commitEdit(const std::string& text, int offset) {
    panels.single.MEsingle.text = text;
    panels.single.tag = offset;
    editMaskSingleDone();
    panels.single.tag = 0;
}

void Editor::showAgain() {
    showNode(ix_now);
}

// The selected node can differ from ix_now, which showNode may have moved through aindex. The call
// can change ix_now, so handlers finish their work on it first.
void Editor::showSelectedAgain() {
    const int sel = cfg_.selectedNode();
    showNode(cfg_.inTree(sel) ? sel : ix_now);
}

// Second half of a module commit. For "Son" and "Soff", commitEdit has just left millivolts in the
// threshold's record, and they are turned into counts here. Another selector, such as "R", only
// stores the two resistors again.
void Editor::commitThreshold(const std::string& selector) {
    const ActionScope action = beginAction();
    const int H = moduleNodeOf(ix_now);
    const std::int64_t r1 = rec(H + kModWidR1).value;
    const std::int64_t r2 = rec(H + kModWidR2).value;
    if (selector == "Son" || selector == "Soff") {
        const int node = selector == "Son" ? H + kModSchwelleOn : H + kModSchwelleOff;
        // Overwrites its own input, so it must run once for each commit; a second run would take
        // the counts for millivolts.
        rec(node).value = millivoltsToCounts(rec(node).value, r1, r2);
        cfg_.setData(node);
        (selector == "Son" ? panels.module.MEschwelleOn : panels.module.MEschwelleOFF).text =
            thresholdText(cfg_, node);
    }
    cfg_.setData(H + kModWidR1);
    cfg_.setData(H + kModWidR2);
    showSelectedAgain();
}

void Editor::MEsingleEditingDone() {
    const ActionScope action = beginAction();
    commitEdit(panels.single.MEsingle.text, 0);
}

void Editor::MEschwelleOnEditingDone() {
    const ActionScope action = beginAction();
    // The order matters: the typed millivolts must be in the record before commitThreshold
    // converts them.
    commitEdit(panels.module.MEschwelleOn.text, kModSchwelleOn);
    commitThreshold("Son");
}

void Editor::MEschwelleOFFEditingDone() {
    const ActionScope action = beginAction();
    commitEdit(panels.module.MEschwelleOFF.text, kModSchwelleOff);
    commitThreshold("Soff");
}

void Editor::MEwidR1EditingDone() {
    const ActionScope action = beginAction();
    commitEdit(panels.module.MEwidR1.text, kModWidR1);
    commitThreshold("R");
}

void Editor::MEwidR2EditingDone() {
    const ActionScope action = beginAction();
    commitEdit(panels.module.MEwidR2.text, kModWidR2);
    commitThreshold("R");
}

void Editor::MEanainProzentEditingDone() {
    const ActionScope action = beginAction();
    commitEdit(panels.module.MEanainProzent.text, kModAnalogAenderung);
    showSelectedAgain();
}

void Editor::MEin_haltezeitEditingDone() {
    const ActionScope action = beginAction();
    commitEdit(panels.input.MEin_haltezeit.text, 0);
    // commitEdit puts the stored number into MEsingle, not into this edit. Showing the node again
    // makes a clamped value appear here; the similar handlers below rely on the same step.
    showAgain();
}

void Editor::MEoutwertEditingDone() {
    const ActionScope action = beginAction();
    commitEdit(panels.output.MEoutwert.text, kOutAusgangswert);
    showAgain();
}

void Editor::MEanalogOutFehlerwertEditingDone() {
    const ActionScope action = beginAction();
    EditCtl& edit = panels.output.MEanalogOutFehlerwert;
    std::string digits;
    for (char c : edit.text)
        if (c != ' ' && c != '_') digits.push_back(c);
    std::int32_t mv = 0;
    // An empty or unreadable entry counts as 0 mV.
    if (!tryStrToInt(digits, mv)) mv = 0;
    // Millivolts x 1.2 in a 16-bit cell: what does not fit is held at its largest value.
    const std::int64_t scaled = roundHalfEven(static_cast<double>(mv) * 12.0 / 10.0);
    // 60000 mV would need 72000, so 65535 is stored. The cap comes before the commit, which stores
    // in cell units; offset 0 is the output node itself.
    commitEdit(num(std::min<std::int64_t>(scaled, kMaxErrorCell)), 0);
    // Set after the commit, so that it replaces a note made there in cell units and the message
    // speaks of millivolts.
    if (scaled > kMaxErrorCell)
        limited_ = LimitNote{cfg_.captionPath(ix_now) + ", Fehlerwert", num(mv),
                             errorValueMillivolts(kMaxErrorCell), "mV", LimitNote::Kind::aboveMax};
    // The edit shows what the cell holds now.
    edit.text = errorValueMillivolts(rec(ix_now).value);
}

void Editor::ME_SF2_Time1EditingDone() {
    const ActionScope action = beginAction();
    // The shown node is not the first of its device, so the offset is the distance between the two
    // nodes within it.
    commitEdit(panels.special.ME_SF2_Time1.text, kDevNodeSF2Timer1 - kDevNodeSonderfunktionen);
    showAgain();
}

void Editor::ME_SF2_Time2EditingDone() {
    const ActionScope action = beginAction();
    commitEdit(panels.special.ME_SF2_Time2.text, kDevNodeSF2Timer2 - kDevNodeSonderfunktionen);
    showAgain();
}

void Editor::MEmaxTxDEditingDone() {
    const ActionScope action = beginAction();
    commitEdit(panels.serial.MEmaxTxD.text, kRsMaxTxD);
    showAgain();
    cfg_.recalcTiming(false);
    cfg_.repaint();
}

void Editor::MEwdhTxDEditingDone() {
    const ActionScope action = beginAction();
    commitEdit(panels.serial.MEwdhTxD.text, kRsWdhTxD);
    showAgain();
}

void Editor::MEtimeoutRxDEditingDone() {
    const ActionScope action = beginAction();
    commitEdit(panels.serial.MEtimeoutRxD.text, kRsTimeoutRxD);
    showAgain();
}

void Editor::MMODBUS_IDEditingDone() {
    const ActionScope action = beginAction();
    commitEdit(panels.modbus.MMODBUS_ID.text, kZusatzGeraeteId);
    showAgain();
}

void Editor::MMODBUS_regminEditingDone() {
    const ActionScope action = beginAction();
    commitEdit(panels.modbus.MMODBUS_regmin.text, kZusatzStartadresse);
    showAgain();
}

void Editor::MMODBUS_timeoutEditingDone() {
    const ActionScope action = beginAction();
    commitEdit(panels.modbus.MMODBUS_timeout.text, kZusatzTimeout);
    showAgain();
}

void Editor::ComboSingleChange() {
    const ActionScope action = beginAction();
    TNodeValue& r = rec(ix_now);
    const ListCtl& combo = panels.combo.ComboSingle;
    // Without a selection the record stays as it is.
    if (combo.selected < 0 || combo.selected >= static_cast<int>(combo.items.size())) return;
    const std::string& item = combo.items[static_cast<std::size_t>(combo.selected)];
    // tComboT keeps only the text, and showChoice finds the index from it; tComboI keeps both.
    if (r.kind == tComboT) {
        r.text = item;
    } else if (r.kind == tComboI) {
        r.text = item;
        r.value = combo.selected;
    }
    cfg_.setData(ix_now);
    cfg_.recalcTiming(true);
}

void Editor::RBinDigChange() {
    const ActionScope action = beginAction();
    InputPanel& p = panels.input;
    TNodeValue& r = rec(ix_now + kInTyp);
    const bool digital = p.RBinDig.checked;
    r.value = digital ? 0 : 1;
    // The panels are switched here because this handler does not show the node again.
    p.Pincal.visible = !digital;
    p.Pinglob.visible = digital;
    cellOf(ix_now + kInTyp) = r.value;
    cfg_.recalcTiming(true);
}

void Editor::CBin_glob_changed() {
    const ActionScope action = beginAction();
    const InputPanel& p = panels.input;
    // Starts from 0 and reads all eight boxes, so one handler serves them all. Bits of the cell
    // without a box here are cleared.
    std::int32_t b = 0;
    for (int k = 0; k < 4; ++k) {
        if (p.CBin_gclr[static_cast<std::size_t>(k)].checked) b |= 1 << kInFlagClearBit(k);
        if (p.CBin_gset[static_cast<std::size_t>(k)].checked) b |= 1 << kInFlagSetBit(k);
    }
    rec(ix_now + kInGlobaleFlags).value = b;
    cellOf(ix_now + kInGlobaleFlags) = b;
    cfg_.repaint();
}

void Editor::ComboOutChange(OutList focused) {
    const ActionScope action = beginAction();
    OutputPanel& p = panels.output;
    const ListCtl* list = nullptr;
    int node = 0;
    switch (focused) {
        case OutList::quelle:
            list = &p.ComboQuelle;
            node = ix_now + kOutQuelle;
            break;
        case OutList::element:
            list = &p.ComboElement;
            node = ix_now + kOutElement;
            break;
        case OutList::funktion:
            list = &p.ComboFunktion;
            node = ix_now + kOutFunktion;
            break;
        case OutList::none:
            return;
    }
    // Nothing is stored for a list without a selection, so the cell never receives -1 from here.
    if (list->selected < 0 || list->selected >= static_cast<int>(list->items.size())) return;
    TNodeValue& r = rec(node);
    r.text = list->items[static_cast<std::size_t>(list->selected)];
    r.value = list->selected;
    // showOutput reads the cell and not the record, so both are written before the node is shown
    // again.
    cellOf(node) = list->selected;
    cfg_.repaint();
    // A new source brings another element list and may hide the function. The element cell is
    // kept, and an index beyond the new list shows as no selection.
    showAgain();
}

void Editor::RBoutDigChange() {
    const ActionScope action = beginAction();
    const OutputPanel& p = panels.output;
    // A reference into the image: each setBit below changes the configuration directly, and the
    // record receives a copy at the end.
    std::int32_t& F = cellOf(ix_now + kOutFlags);
    setBit(F, kOutFlagBitAnalog, p.RBoutAna.checked);
    // The three bits mirror what showOutput decodes. RB_out_high, for instance, sets only the high
    // bit, which reads back as 2.
    int b2 = 1, b3 = 1, b4 = 0;  // error value, when none of the four others is checked
    if (p.RB_out_keep.checked) {
        b2 = 0, b3 = 0, b4 = 0;
    } else if (p.RB_out_low.checked) {
        b2 = 1, b3 = 0, b4 = 0;
    } else if (p.RB_out_high.checked) {
        b2 = 0, b3 = 1, b4 = 0;
    } else if (p.RB_noerror.checked) {
        b2 = 0, b3 = 0, b4 = 1;
    }
    setBit(F, kOutFlagBitErrorLow, b2 != 0);
    setBit(F, kOutFlagBitErrorHigh, b3 != 0);
    setBit(F, kOutFlagBitLatestData, b4 != 0);
    rec(ix_now + kOutFlags).value = F;
    cfg_.repaint();
    // The kind may have changed, and with it which panels show and which error buttons are
    // enabled.
    showAgain();
}

void Editor::CBoutInvertChange() {
    const ActionScope action = beginAction();
    std::int32_t& F = cellOf(ix_now + kOutFlags);
    setBit(F, kOutFlagBitInvert, panels.output.CBoutInvert.checked);
    rec(ix_now + kOutFlags).value = F;
    cfg_.repaint();
}

void Editor::ComboQuelleKombi1Change() {
    const ActionScope action = beginAction();
    if (!editorReady) return;
    const std::int32_t base = rec(ix_now).addr;
    for (int j = 0; j < 4; ++j) {
        const CombinationTerm& t = panels.combination.terms[static_cast<std::size_t>(j)];
        const std::int32_t a = base + kKombiTerm(j);
        const std::int32_t flags = a + kKombiTermFlags;
        // A term is skipped unless both its cells lie inside the image.
        if (a < 0 || flags >= kImageSize) continue;
        // No selection is stored as 100, which fillCombo shows as no selection again in a list of
        // up to 100 items. Source 2 with element 5 is stored as 2 * 256 + 5 = 517.
        auto index = [](const ListCtl& l) {
            return l.selected >= 0 && l.selected <= 99 ? l.selected : 100;
        };
        cfg_.cfgImage[static_cast<std::size_t>(a)] =
            index(t.ComboQuelleKombi) * 256 + index(t.ComboElementKombi);
        // Built from 0, so a switch from XOR to AND leaves no old operator bits: AND and no
        // selection add none.
        std::int32_t c = 0;
        if (t.use.checked) c |= 1 << kKombiBitUsed;
        if (t.inv.checked) c |= 1 << kKombiBitNot;
        if (t.ComboLogikKombi.selected == kKombiOr) c |= kKombiOr;
        if (t.ComboLogikKombi.selected == kKombiXor) c |= kKombiXor;
        cfg_.cfgImage[static_cast<std::size_t>(flags)] = c;
    }
    // Updates what depends on the use boxes: which rows are enabled and which operators are struck
    // out.
    showAgain();
    cfg_.repaint();
}

void Editor::CLBrepeaterItemClick() {
    const ActionScope action = beginAction();
    if (!editorReady) return;
    TNodeValue& r = rec(ix_now);
    // Unsigned, so that item 31 can set the top bit without overflow. The record's value then
    // turns negative, but its bits are the same.
    std::uint32_t m = 0;
    const auto& checked = panels.repeater.CLBrepeater.checked;
    for (std::size_t k = 0; k < checked.size() && k < 32; ++k)
        if (checked[k]) m |= 1u << k;
    r.value = static_cast<std::int32_t>(m);
    if (r.addr >= 0 && r.addr + kRepeaterHigh < kImageSize) {
        // Master and Slave17 give 131073, which is stored as 1 in the low cell and 2 in the high
        // cell.
        cfg_.cfgImage[static_cast<std::size_t>(r.addr)] = static_cast<std::int32_t>(m % 65536);
        cfg_.cfgImage[static_cast<std::size_t>(r.addr + kRepeaterHigh)] =
            static_cast<std::int32_t>(m / 65536);
    }
    showAgain();
    cfg_.recalcTiming(true);
}

void Editor::CBin1enablepinClick() {
    const ActionScope action = beginAction();
    const SpecialFunctionPanel& p = panels.special;
    // Writes all three bits on each call, so it need not know which box was clicked. The other
    // bits of the cell stay.
    std::int32_t& v = cellOf(ix_now);
    setBit(v, kSfBitIn1Aktiviert, p.CBin1enablepin.checked);
    setBit(v, kSfBitMessintervall, p.CB_SF02.checked);
    setBit(v, kSfBitNurEmpfaenger, p.CB_SF03.checked);
    rec(ix_now).value = v;
    cfg_.repaint();
}

void Editor::RB_RS232Change() {
    const ActionScope action = beginAction();
    // Reading one button is enough, as the group keeps the two opposite to each other.
    setBit(cellOf(ix_now + kRsCtrl), kRsCtrlBitRS485, panels.serial.RB_RS485.checked);
    cfg_.repaint();
}

void Editor::RB_stop1Change() {
    const ActionScope action = beginAction();
    setBit(cellOf(ix_now + kRsCtrl), kRsCtrlBitStop2, panels.serial.RB_stop2.checked);
    cfg_.repaint();
}

void Editor::RB_parity_noneChange() {
    const ActionScope action = beginAction();
    std::int32_t& c = cellOf(ix_now + kRsCtrl);
    // Both bits go first, so at most one is set afterwards. If neither none nor odd is checked,
    // the choice is even.
    setBit(c, kRsCtrlBitParityEven, false);
    setBit(c, kRsCtrlBitParityOdd, false);
    if (!panels.serial.RB_parity_none.checked)
        setBit(c, panels.serial.RB_parity_odd.checked ? kRsCtrlBitParityOdd : kRsCtrlBitParityEven,
               true);
    cfg_.repaint();
}

void Editor::CB_RxDinvertChange() {
    const ActionScope action = beginAction();
    setBit(cellOf(ix_now + kRsCtrl), kRsCtrlBitInvertRxD, panels.serial.CB_RxDinvert.checked);
    cfg_.repaint();
}

void Editor::CB_TxDinvertChange() {
    const ActionScope action = beginAction();
    setBit(cellOf(ix_now + kRsCtrl), kRsCtrlBitInvertTxD, panels.serial.CB_TxDinvert.checked);
    cfg_.repaint();
}

void Editor::CombosChange() {
    const ActionScope action = beginAction();
    const int b = panels.serial.ComboBaud.selected;
    TNodeValue& baud = rec(ix_now + kRsBaudrate);
    baud.value = b;
    cellOf(ix_now + kRsBaudrate) = b;
    // The divisor and the control cell, from the Baudrate cell.
    const std::int32_t divisor = baud.addr + (kRsBaudDivisor - kRsBaudrate);
    const std::int32_t ctrl = baud.addr + (kRsCtrl - kRsBaudrate);
    const bool highSpeed = b < 0 || b > 3;  // 57600, and no selection
    // The divisor and the high-speed bit together make up the rate, so they are written together
    // or, if the cells are not in the image, not at all.
    if (baud.addr >= 0 && ctrl < kImageSize) {
        cfg_.cfgImage[static_cast<std::size_t>(divisor)] = highSpeed ? 68 : baudDivisor(b);
        setBit(cfg_.cfgImage[static_cast<std::size_t>(ctrl)], kRsCtrlBitHighSpeed, highSpeed);
    }
    cfg_.repaint();
}

void Editor::CB_ModbusChange() {
    const ActionScope action = beginAction();
    ModbusPanel& p = panels.modbus;
    setBit(cellOf(ix_now), kZusatzBitModbus, p.CB_Modbus.checked);
    // Set by hand because the node is not shown again; without it the Modbus edits would stay
    // disabled after switching on.
    p.Pmodbus.enabled = p.CB_Modbus.checked;
    cfg_.repaint();
}

// ------------------------------------------------------------ listeners

ActionScope Editor::beginAction() {
    // The caption is taken now, before the handler can show another node; without a valid node it
    // is empty. Handlers nest, as when an edit handler calls editMaskSingleDone, and all their
    // scopes share actionDepth_. Keep the result in a named variable, since a temporary would end
    // at once.
    const bool known = ix_now >= 0 && ix_now < kNodeCount;
    return ActionScope(actionListener_, actionDepth_, known ? rec(ix_now).caption : std::string());
}

void Editor::addListener(EditorListener* l) {
    // Null and repeated listeners are ignored, so each one is told once per notify.
    if (l && std::find(listeners_.begin(), listeners_.end(), l) == listeners_.end())
        listeners_.push_back(l);
}

void Editor::removeListener(EditorListener* l) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), l), listeners_.end());
}

void Editor::notify() {
    // Runs over a copy, so a listener may add or remove listeners during the call. One removed
    // meanwhile is still called in this round and must live until it ends.
    for (auto* l : std::vector(listeners_))
        l->panelsChanged();
}

}  // namespace zr80
