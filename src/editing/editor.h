#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/ports.h"
#include "editing/control_set.h"
#include "editing/operator_action.h"
#include "editing/panels.h"
#include "model/configuration.h"

namespace zr80 {

// Told when the editor's panels show something new.
class EditorListener {
  public:
    virtual ~EditorListener() = default;
    virtual void panelsChanged() = 0;
};

// The editor beside the tree: which node it shows (ix_now), what its panels
// show, and the rules by which an edit enters the image. editorReady is
// false while the program itself fills the panels, so that filling does not
// count as an edit.
class Editor : public EditorPort {
  public:
    // A commit that has to limit what the operator entered says so in `log`
    // (none: it stays silent).
    explicit Editor(Configuration& cfg, InfoLog* log = nullptr);
    ~Editor() override;
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    // Reloads the node's value from the image and shows the panel of its kind.
    void showNode(int index) override;
    int shownNode() const override { return ix_now; }

    // The operator sets a control of the shown panel to a value and its
    // handler runs, as in the window. Edits take their text; lists the
    // item's text or "#index"; check boxes "1" or "0"; radio buttons "1";
    // the repeater list the indices of the checked items ("0,3", "" none).
    // Returns what is wrong, or nothing when the control was operated.
    std::optional<std::string> operate(const std::string& control, const std::string& value);

    // Names of the controls operate() knows, in panel order.
    std::vector<std::string> controlNames() const;

    // Commit handlers, named after their control and event.
    void MEsingleEditingDone();
    void MEschwelleOnEditingDone();
    void MEschwelleOFFEditingDone();
    void MEwidR1EditingDone();
    void MEwidR2EditingDone();
    void MEanainProzentEditingDone();
    void MEin_haltezeitEditingDone();
    void MEoutwertEditingDone();
    void MEanalogOutFehlerwertEditingDone();
    void ME_SF2_Time1EditingDone();
    void ME_SF2_Time2EditingDone();
    void MEmaxTxDEditingDone();
    void MEwdhTxDEditingDone();
    void MEtimeoutRxDEditingDone();
    void MMODBUS_IDEditingDone();
    void MMODBUS_regminEditingDone();
    void MMODBUS_timeoutEditingDone();
    void ComboSingleChange();
    void RBinDigChange();
    void CBin_glob_changed();
    // The list that has the input focus decides which node takes the pick.
    enum class OutList { none, quelle, element, funktion };
    void ComboOutChange(OutList focused);
    void RBoutDigChange();
    void CBoutInvertChange();
    void ComboQuelleKombi1Change();
    void CLBrepeaterItemClick();
    void CBin1enablepinClick();
    void RB_RS232Change();
    void RB_stop1Change();
    void RB_parity_noneChange();
    void CB_RxDinvertChange();
    void CB_TxDinvertChange();
    void CombosChange();
    void CB_ModbusChange();

    // The shared routine of the masked edits: commits MEsingle's text to node
    // ix_now + tag.
    void editMaskSingleDone();
    // Converts and stores the thresholds of the module shown: "Son", "Soff" or "R".
    void commitThreshold(const std::string& selector);

    void addListener(EditorListener* l);
    void removeListener(EditorListener* l);
    // Told where each commit begins and ends (the history takes it as a step).
    void setActionListener(ActionListener* l) { actionListener_ = l; }

    int ix_now = 0;
    bool editorReady = false;
    Panels panels;

  private:
    void hideAllPanels();
    void showText(const TNodeValue& r);
    void showNumber(const TNodeValue& r);
    void showDotted(const TNodeValue& r);
    void showChoice(TNodeValue& r);
    void showModule();
    void showInput();
    void showOutput();
    void showCombination(const TNodeValue& r);
    void showTerm(CombinationTerm& term, std::int32_t addr);
    void showRepeater(const TNodeValue& r);
    void showSpecialFunctions();
    void showSerial();
    void showModbus();
    // Copies an edit's text into MEsingle with the node offset and commits it.
    void commitEdit(const std::string& text, int offset);
    void showAgain();          // shows node ix_now again
    void showSelectedAgain();  // shows the tree's selected node again
    void notify();

    std::int32_t& cellOf(int node);
    TNodeValue& rec(int node);

    void registerControls();
    // Marks a commit, named after the node shown.
    ActionScope beginAction();

    // What a commit had to limit: the node, what was entered and the bound
    // it was held at, in display units, or the length a text was cut to.
    struct LimitNote {
        std::string what;
        std::string entered;
        std::string bound;
        std::string unit;
        enum class Kind { belowMin, aboveMax, cut } kind;
    };
    // The log line for a limited commit, given what the edit shows after it.
    static std::string limitLine(const LimitNote& note, const std::string& stored);

    Configuration& cfg_;
    InfoLog* log_;
    std::optional<LimitNote> limited_;
    std::vector<EditorListener*> listeners_;
    ActionListener* actionListener_ = nullptr;
    int actionDepth_ = 0;
    ControlSet controls_;
    TNodeValue scratchRecord_;
    std::int32_t scratchCell_ = 0;
};

// The items of option list `list` (the kList ids of model/layout.h; the
// ids between kListInputs and kListSources give the inputs too); other
// numbers give no items.
const std::vector<std::string>& optionList(int list);

// Clears the list, adds the items of option list `list` and selects `index`
// (no selection when it lies outside).
void fillCombo(ListCtl& combo, int list, std::int64_t index);

}  // namespace zr80
