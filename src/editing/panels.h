#pragma once

#include <array>
#include <string>
#include <vector>

namespace zr80 {

// What the controls of the editor panels show. showNode fills these, the
// commit handlers read them, and the window's widgets mirror them one to
// one. Fixed captions belong to the window; what the program sets is here.

struct Ctl {
    bool visible = true;
    bool enabled = true;
};

// A label, or the caption of a group box or panel.
struct TextCtl : Ctl {
    std::string text;
};

// A (masked) edit. The mask says which characters the edit takes:
// "" any text, "!999999999;1; " up to nine digits, "!999.999.999;1;_"
// nine digits in three groups.
struct EditCtl : Ctl {
    std::string text;
    std::string mask;
};

// A check box, radio button or toggle button.
struct CheckCtl : Ctl {
    bool checked = false;
};

// A drop-down list with fixed items.
struct ListCtl : Ctl {
    std::vector<std::string> items;
    int selected = -1;  // -1: no selection
    bool strikeOut = false;
};

// A list of items with a check box each.
struct CheckListCtl : Ctl {
    std::vector<std::string> items;
    std::vector<bool> checked;
};

// A read-only text box of lines.
struct MemoCtl : Ctl {
    std::vector<std::string> lines;
};

// A timer: the window runs it while `running` and calls its handler.
struct TimerCtl {
    bool running = false;
    int intervalMs = 0;
};

inline constexpr const char* kMaskNumber = "!999999999;1; ";

// Over USB the device measures and drives the channels of its base module
// only: those of an extension module cannot be calibrated.
inline constexpr const char* kCalInputsBaseModuleOnly =
    "Nur die Eingänge des Grundmoduls lassen sich kalibrieren: über USB misst das Gerät nur "
    "diese.";
inline constexpr const char* kCalOutputsBaseModuleOnly =
    "Nur die Ausgänge des Grundmoduls lassen sich kalibrieren: über USB steuert das Gerät nur "
    "diese an.";
inline constexpr const char* kMaskDotted = "!999.999.999;1;_";

struct SinglePanel {
    TextCtl GBsingle;
    TextCtl L_single_caption;  // left of the edit, for a name; hidden otherwise
    EditCtl MEsingle;
    TextCtl L_single_unit;
    Ctl PminmaxSingle;
    TextCtl Lminwert;
    TextCtl Lmaxwert;
    int tag = 0;  // node offset of the edit that was copied into MEsingle
};

struct ComboPanel {
    TextCtl GBcombo;
    ListCtl ComboSingle;
    TextCtl L_combo_unit;
};

struct ModulePanel {
    TextCtl GBgrundmodul;
    EditCtl MEschwelleOn;
    EditCtl MEschwelleOFF;
    EditCtl MEwidR1;
    EditCtl MEwidR2;
    EditCtl MEanainProzent;
};

struct InputPanel {
    TextCtl GBeingang;
    CheckCtl RBinDig;
    CheckCtl RBinAna;
    EditCtl MEin_haltezeit;
    Ctl Pincal;
    CheckCtl Bincal;
    TextCtl Lincal;  // why Bincal is off, beside it and as its tooltip
    Ctl Pinglob;
    std::array<CheckCtl, 4> CBin_gset;  // CBin_g1set .. CBin_g4set
    std::array<CheckCtl, 4> CBin_gclr;  // CBin_g1clr .. CBin_g4clr
};

struct OutputPanel {
    TextCtl GBausgang;
    CheckCtl RBoutDig;
    CheckCtl RBoutAna;
    ListCtl ComboQuelle;
    Ctl PComboElement;
    ListCtl ComboElement;
    Ctl PComboFunktion;
    ListCtl ComboFunktion;
    CheckCtl CBoutInvert;
    Ctl Poutwert;
    EditCtl MEoutwert;
    CheckCtl RB_out_keep;
    CheckCtl RB_out_low;
    CheckCtl RB_out_high;
    CheckCtl RB_noerror;
    CheckCtl RB_out_wert;
    Ctl Pf_ana_out_wert;
    EditCtl MEanalogOutFehlerwert;
    Ctl BCalAnaOut;
    TextCtl LCalAnaOut;  // why BCalAnaOut is off, beside it and as its tooltip
};

struct CombinationTerm {
    Ctl PComboKombi;
    CheckCtl use;  // CBkombi{j}use
    CheckCtl inv;  // CBkombi{j}inv
    ListCtl ComboQuelleKombi;
    ListCtl ComboElementKombi;
    ListCtl ComboLogikKombi;
};

struct CombinationPanel {
    TextCtl GBkombination;
    std::array<CombinationTerm, 4> terms;
};

struct RepeaterPanel {
    TextCtl GBrepeater;
    CheckListCtl CLBrepeater;
    Ctl PRepAnzahl;
    TextCtl Lrepanzahl;
};

struct SpecialFunctionPanel {
    TextCtl GBsonderfunktionen;
    CheckCtl CBin1enablepin;
    CheckCtl CB_SF02;
    CheckCtl CB_SF03;
    CheckCtl CB_RS232;
    EditCtl ME_SF2_Time1;
    EditCtl ME_SF2_Time2;
    TextCtl L_SF2_Aktivierungseingang;
};

struct SerialPanel {
    TextCtl GBRxD;
    CheckCtl RB_RS232;
    CheckCtl RB_RS485;
    ListCtl ComboBaud;
    CheckCtl RB_parity_none;
    CheckCtl RB_parity_odd;
    CheckCtl RB_parity_even;
    CheckCtl RB_stop1;
    CheckCtl RB_stop2;
    CheckCtl CB_RxDinvert;
    CheckCtl CB_TxDinvert;
    EditCtl MEmaxTxD;
    EditCtl MEwdhTxD;
    EditCtl MEtimeoutRxD;
};

struct ModbusPanel {
    TextCtl GBRxDzusatz;
    CheckCtl CB_Modbus;
    Ctl Pmodbus;
    EditCtl MMODBUS_ID;
    EditCtl MMODBUS_regmin;
    EditCtl MMODBUS_regmax;
    EditCtl MMODBUS_timeout;
    TextCtl Ltimeout;
    CheckCtl CB_copyRadioData;     // "Kopiere allgemeine Funkdaten in Datenregister", never enabled
    CheckCtl CB_standardChecksum;  // "Auslesen mit Standartchecksumme", never enabled
};

// All panels of the editor area. At most one group box is visible.
struct Panels {
    SinglePanel single;
    ComboPanel combo;
    ModulePanel module;
    InputPanel input;
    OutputPanel output;
    CombinationPanel combination;
    RepeaterPanel repeater;
    SpecialFunctionPanel special;
    SerialPanel serial;
    ModbusPanel modbus;
};

}  // namespace zr80
