// Operating the editor's controls by name, as the operator does in the window.
#include "editing/editor.h"
#include "model/str_to_int.h"

namespace zr80 {

// Ties each name to a panel field, the containers that gate it and the method that commits it. The
// entries keep addresses inside panels, and the handlers capture this, so the Editor must not move
// while controls_ is in use. The order here is the order controlNames returns.
void Editor::registerControls() {
    using K = ControlSet::Kind;
    Panels& p = panels;
    // The group defaults to empty because only radio buttons switch others off.
    auto add = [this](std::string name, K kind, Ctl* ctl, std::vector<const Ctl*> containers,
                      std::function<void()> handler, std::vector<CheckCtl*> group = {}) {
        controls_.add(std::move(name), kind, ctl, std::move(containers), std::move(handler),
                      std::move(group));
    };

    add("MEsingle", K::edit, &p.single.MEsingle, {&p.single.GBsingle},
        [this] { MEsingleEditingDone(); });
    add("ComboSingle", K::list, &p.combo.ComboSingle, {&p.combo.GBcombo},
        [this] { ComboSingleChange(); });

    // This box stands as container for all five module edits. While hideAllPanels keeps it hidden,
    // each of them is refused as not shown.
    const Ctl* gm = &p.module.GBgrundmodul;
    add("MEschwelleOn", K::edit, &p.module.MEschwelleOn, {gm},
        [this] { MEschwelleOnEditingDone(); });
    add("MEschwelleOFF", K::edit, &p.module.MEschwelleOFF, {gm},
        [this] { MEschwelleOFFEditingDone(); });
    add("MEwidR1", K::edit, &p.module.MEwidR1, {gm}, [this] { MEwidR1EditingDone(); });
    add("MEwidR2", K::edit, &p.module.MEwidR2, {gm}, [this] { MEwidR2EditingDone(); });
    add("MEanainProzent", K::edit, &p.module.MEanainProzent, {gm},
        [this] { MEanainProzentEditingDone(); });

    InputPanel& in = p.input;
    const Ctl* ge = &in.GBeingang;
    // Both buttons get the whole group and the same handler: RBinDigChange looks at RBinDig alone,
    // whichever of the two was picked.
    const std::vector<CheckCtl*> digAna{&in.RBinDig, &in.RBinAna};
    add(
        "RBinDig", K::radio, &in.RBinDig, {ge}, [this] { RBinDigChange(); }, digAna);
    add(
        "RBinAna", K::radio, &in.RBinAna, {ge}, [this] { RBinDigChange(); }, digAna);
    add("MEin_haltezeit", K::edit, &in.MEin_haltezeit, {ge},
        [this] { MEin_haltezeitEditingDone(); });
    // k = 0 gives "CBin_g1set". Pinglob is a second container because showInput hides it for an
    // analog input, which puts the flag boxes out of reach.
    for (int k = 0; k < 4; ++k) {
        const std::string g = "CBin_g" + std::to_string(k + 1);
        add(g + "set", K::check, &in.CBin_gset[static_cast<std::size_t>(k)], {ge, &in.Pinglob},
            [this] { CBin_glob_changed(); });
    }
    for (int k = 0; k < 4; ++k) {
        const std::string g = "CBin_g" + std::to_string(k + 1);
        add(g + "clr", K::check, &in.CBin_gclr[static_cast<std::size_t>(k)], {ge, &in.Pinglob},
            [this] { CBin_glob_changed(); });
    }

    OutputPanel& out = p.output;
    const Ctl* ga = &out.GBausgang;
    // A group apart from onError, so that choosing digital or analog leaves the error choice
    // checked. Both groups run RBoutDigChange, which writes the kind and the error bits together.
    const std::vector<CheckCtl*> outKind{&out.RBoutDig, &out.RBoutAna};
    add(
        "RBoutDig", K::radio, &out.RBoutDig, {ga}, [this] { RBoutDigChange(); }, outKind);
    add(
        "RBoutAna", K::radio, &out.RBoutAna, {ga}, [this] { RBoutDigChange(); }, outKind);
    // The handler is told which list was used, since ComboOutChange serves three lists and stores
    // only the one named.
    add("ComboQuelle", K::list, &out.ComboQuelle, {ga},
        [this] { ComboOutChange(OutList::quelle); });
    add("ComboElement", K::list, &out.ComboElement, {ga, &out.PComboElement},
        [this] { ComboOutChange(OutList::element); });
    add("ComboFunktion", K::list, &out.ComboFunktion, {ga, &out.PComboFunktion},
        [this] { ComboOutChange(OutList::funktion); });
    add("CBoutInvert", K::check, &out.CBoutInvert, {ga}, [this] { CBoutInvertChange(); });
    add("MEoutwert", K::edit, &out.MEoutwert, {ga, &out.Poutwert},
        [this] { MEoutwertEditingDone(); });
    // All five share one group, though showOutput enables low and high only for a digital output
    // and the error value only for an analog one.
    const std::vector<CheckCtl*> onError{&out.RB_out_keep, &out.RB_out_low, &out.RB_out_high,
                                         &out.RB_noerror, &out.RB_out_wert};
    add(
        "RB_out_keep", K::radio, &out.RB_out_keep, {ga}, [this] { RBoutDigChange(); }, onError);
    add(
        "RB_out_low", K::radio, &out.RB_out_low, {ga}, [this] { RBoutDigChange(); }, onError);
    add(
        "RB_out_high", K::radio, &out.RB_out_high, {ga}, [this] { RBoutDigChange(); }, onError);
    add(
        "RB_noerror", K::radio, &out.RB_noerror, {ga}, [this] { RBoutDigChange(); }, onError);
    add(
        "RB_out_wert", K::radio, &out.RB_out_wert, {ga}, [this] { RBoutDigChange(); }, onError);
    // Pf_ana_out_wert shows only for an analog output, so on a digital one this name is refused.
    add("MEanalogOutFehlerwert", K::edit, &out.MEanalogOutFehlerwert, {ga, &out.Pf_ana_out_wert},
        [this] { MEanalogOutFehlerwertEditingDone(); });

    const Ctl* gk = &p.combination.GBkombination;
    for (int j = 0; j < 4; ++j) {
        CombinationTerm& t = p.combination.terms[static_cast<std::size_t>(j)];
        const std::string n = std::to_string(j + 1);
        // One handler serves the whole row, because ComboQuelleKombi1Change rebuilds the cells of
        // all four terms from the panel.
        auto handler = [this] { ComboQuelleKombi1Change(); };
        // The use box switches its row on and off, so it stays operable while the row is off.
        add("CBkombi" + n + "use", K::check, &t.use, {gk}, handler);
        // showTerm enables PComboKombi from the use box. CBkombi1use therefore has to be set to 1
        // before the other controls of row 1 take a value; until then they are refused as
        // disabled.
        add("CBkombi" + n + "inv", K::check, &t.inv, {gk, &t.PComboKombi}, handler);
        add("ComboQuelleKombi" + n, K::list, &t.ComboQuelleKombi, {gk, &t.PComboKombi}, handler);
        add("ComboElementKombi" + n, K::list, &t.ComboElementKombi, {gk, &t.PComboKombi}, handler);
        // The constructor hides the operator of the fourth row, and a hidden list is refused as
        // not shown.
        add("ComboLogikKombi" + n, K::list, &t.ComboLogikKombi, {gk, &t.PComboKombi}, handler);
    }

    // The value replaces the whole set of ticks: "0,3" leaves just those two checked, whatever was
    // checked before.
    add("CLBrepeater", K::checkList, &p.repeater.CLBrepeater, {&p.repeater.GBrepeater},
        [this] { CLBrepeaterItemClick(); });

    SpecialFunctionPanel& sf = p.special;
    const Ctl* gs = &sf.GBsonderfunktionen;
    add("CBin1enablepin", K::check, &sf.CBin1enablepin, {gs}, [this] { CBin1enablepinClick(); });
    add("CB_SF02", K::check, &sf.CB_SF02, {gs}, [this] { CBin1enablepinClick(); });
    add("CB_SF03", K::check, &sf.CB_SF03, {gs}, [this] { CBin1enablepinClick(); });
    add("CB_RS232", K::check, &sf.CB_RS232, {gs}, [this] { CBin1enablepinClick(); });
    add("ME_SF2_Time1", K::edit, &sf.ME_SF2_Time1, {gs}, [this] { ME_SF2_Time1EditingDone(); });
    add("ME_SF2_Time2", K::edit, &sf.ME_SF2_Time2, {gs}, [this] { ME_SF2_Time2EditingDone(); });

    SerialPanel& se = p.serial;
    const Ctl* gr = &se.GBRxD;
    // Three independent groups, each with a handler of its own that changes just its bits of the
    // control cell.
    const std::vector<CheckCtl*> rs{&se.RB_RS232, &se.RB_RS485};
    const std::vector<CheckCtl*> parity{&se.RB_parity_none, &se.RB_parity_odd, &se.RB_parity_even};
    const std::vector<CheckCtl*> stop{&se.RB_stop1, &se.RB_stop2};
    add(
        "RB_RS232", K::radio, &se.RB_RS232, {gr}, [this] { RB_RS232Change(); }, rs);
    add(
        "RB_RS485", K::radio, &se.RB_RS485, {gr}, [this] { RB_RS232Change(); }, rs);
    add("ComboBaud", K::list, &se.ComboBaud, {gr}, [this] { CombosChange(); });
    add(
        "RB_parity_none", K::radio, &se.RB_parity_none, {gr}, [this] { RB_parity_noneChange(); },
        parity);
    add(
        "RB_parity_odd", K::radio, &se.RB_parity_odd, {gr}, [this] { RB_parity_noneChange(); },
        parity);
    add(
        "RB_parity_even", K::radio, &se.RB_parity_even, {gr}, [this] { RB_parity_noneChange(); },
        parity);
    add(
        "RB_stop1", K::radio, &se.RB_stop1, {gr}, [this] { RB_stop1Change(); }, stop);
    add(
        "RB_stop2", K::radio, &se.RB_stop2, {gr}, [this] { RB_stop1Change(); }, stop);
    add("CB_RxDinvert", K::check, &se.CB_RxDinvert, {gr}, [this] { CB_RxDinvertChange(); });
    add("CB_TxDinvert", K::check, &se.CB_TxDinvert, {gr}, [this] { CB_TxDinvertChange(); });
    add("MEmaxTxD", K::edit, &se.MEmaxTxD, {gr}, [this] { MEmaxTxDEditingDone(); });
    add("MEwdhTxD", K::edit, &se.MEwdhTxD, {gr}, [this] { MEwdhTxDEditingDone(); });
    add("MEtimeoutRxD", K::edit, &se.MEtimeoutRxD, {gr}, [this] { MEtimeoutRxDEditingDone(); });

    ModbusPanel& mb = p.modbus;
    const Ctl* gz = &mb.GBRxDzusatz;
    // This box has only the outer group as container, while the edits after it also need Pmodbus.
    // That panel is enabled by CB_ModbusChange, so Modbus must be switched on before they accept a
    // value.
    add("CB_Modbus", K::check, &mb.CB_Modbus, {gz}, [this] { CB_ModbusChange(); });
    add("MMODBUS_ID", K::edit, &mb.MMODBUS_ID, {gz, &mb.Pmodbus},
        [this] { MMODBUS_IDEditingDone(); });
    add("MMODBUS_regmin", K::edit, &mb.MMODBUS_regmin, {gz, &mb.Pmodbus},
        [this] { MMODBUS_regminEditingDone(); });
    add("MMODBUS_timeout", K::edit, &mb.MMODBUS_timeout, {gz, &mb.Pmodbus},
        [this] { MMODBUS_timeoutEditingDone(); });
}

std::vector<std::string> Editor::controlNames() const {
    return controls_.names();
}

// Adds the limit message and the notification to ControlSet::operate. The handler runs inside that
// call and may leave a note in limited_; a refusal returns before listeners are told, as nothing
// changed.
std::optional<std::string> Editor::operate(const std::string& name, const std::string& value) {
    // A handler called by another route can leave a note behind, which would otherwise be logged
    // for this control.
    limited_.reset();
    // The test below depends on the wording in ControlSet::operate: a changed ending there would
    // silently drop the addition.
    if (auto refused = controls_.operate(name, value)) {
        // Only a control of the node shown can be operated.
        if (refused->ends_with("is not shown")) *refused += " for this node";
        return refused;
    }
    // The edit shows what was stored by now; a value that had to be held
    // at a limit is told, not left for the operator to notice.
    if (limited_ && log_) {
        // The name was operated a moment ago, so find cannot return null. Only an edit may be cast
        // to EditCtl; its text is read after the handler ran and is therefore the stored value,
        // not the typed one.
        const ControlSet::Control* c = controls_.find(name);
        log_->info(limitLine(*limited_, c->kind == ControlSet::Kind::edit
                                            ? static_cast<EditCtl*>(c->ctl)->text
                                            : std::string()),
                   false);
    }
    limited_.reset();
    // Handlers that show the node again have notified already; this call covers those that do not,
    // such as CBoutInvertChange. Listeners must therefore accept being told twice for one action.
    notify();
    return std::nullopt;
}

}  // namespace zr80
