/*
 * Lists the nodes of the parameter tree, each row tying a tree index to a place in the memory
 * image, a storage kind, a raw default and display limits. The system rows are one constant table;
 * those of devices and modules are built on each call from a base plus fixed offsets. The
 * functions share no changing state and can be called in any order, but the rows in a result are
 * ordered: a parent in the same list stands before its children. Addresses count cells as
 * cell_codec.cpp does, with two bytes at an even address and one at an odd one.
 */
#include "model/address_map.h"

#include <string>

#include "model/constants.h"

namespace zr80 {

// Address and length of neighbouring rows must fit together: the 9 bytes at address 10 take cells
// 10 to 15 (2+1+2+1+2+1), so the next text starts at 16, and its 6 bytes end in cell 19, just
// before the date at 20. Defaults are raw, limits are in display units: 400 with factor 10 in
// kNodeMeldeintervall means 4000 ms, and its maximum of 655000 is 65500 raw, which still fits two
// bytes. The table is built at the first call and lives until the program ends, so the reference
// stays valid.
const std::vector<NodeDef>& systemNodeDefs() {
    // clang-format off
    static const std::vector<NodeDef> defs{
        // index                      caption                           parent                    edit  addr                      kind       len defText       def  min        max        unit              factor
        {kNodeProjektinformationen,   "Projektinformationen",           kNodeSystem,              false, 0,                       tGruppe,   0,  "",           0,   0,         0,         "",               1},
        {kNodeAuftragNr,              "AuftragNr",                      kNodeProjektinformationen, true, 10,                      tText,     9,  "A00000000",  0,   0,         0,         "",               1},
        {kNodeKundenNr,               "KundenNr",                       kNodeProjektinformationen, true, 16,                      tText,     6,  "D01000",     0,   0,         0,         "",               1},
        {kNodeDatum,                  "Datum letzte Programmierung",    kNodeProjektinformationen, false, 20,                     tDatum,    0,  "--.--.----", 0,   0,         0,         "",               1},
        {kNodePcVersion,              "benutzte PC-Version",            kNodeProjektinformationen, false, 24,                     tVersion,  0,  "--.--",      0,   0,         0,         "",               1},
        {kNodeFirmwareVersion,        "erkannte Firmware-Version",      kNodeProjektinformationen, false, 26,                     tVersion,  0,  "--.--",      0,   0,         0,         "",               1},
        {kNodeSystemdaten,            "Systemdaten",                    kNodeSystem,              false, 0,                       tGruppe,   0,  "",           0,   0,         0,         "",               1},
        {kNodeSystemId,               "System-ID",                      kNodeSystemdaten,         true,  33,                      tZahl,     1,  "",           0,   0,         255,       "",               1},
        {kNodeGlobaleDaten,           "globale Daten",                  kNodeSystemdaten,         true,  kAddrGlobaleDaten,       tComboI,   0,  "",           0,   0,         1,         "",               1},
        {kNodeEntprellAnzahl,         "Entprell-Anzahl",                kNodeSystemdaten,         true,  95,                      tZahl,     1,  "",           50,  2,         250,       "x",              1},
        {kNodeHF,                     "HF",                             kNodeSystem,              false, 0,                       tGruppe,   0,  "",           0,   0,         0,         "",               1},
        {kNodeFrequenzband,           "Frequenzband",                   kNodeHF,                  true,  kAddrFrequenzband,       tComboI,   0,  "",           1,   0,         1,         "",               1},
        {kNodeFrequenz868,            "Frequenz 868MHz Band",           kNodeFrequenzband,        true,  36,                      tZahlText, 9,  "869500000",  0,   863000000, 870000000, "Hz",             1},
        {kNodeFrequenz434,            "Frequenz 434MHz Band",           kNodeFrequenzband,        true,  42,                      tZahlText, 9,  "433920000",  0,   433050000, 434790000, "Hz",             1},
        {kNodePower,                  "Power",                          kNodeHF,                  true,  kAddrPower,              tComboT,   2,  "0 ",         3,   0,         0,         "dBm",            1},
        {kNodeSF,                     "SF",                             kNodeHF,                  true,  kAddrSF,                 tComboT,   4,  "sf9 ",       2,   0,         0,         "",               1},
        {kNodeBandbreite,             "Bandbreite",                     kNodeHF,                  true,  kAddrBandbreite,         tComboT,   3,  "250",        1,   0,         0,         "kHz",            1},
        {kNodeModulation,             "Modulation",                     kNodeHF,                  true,  kAddrModulation,         tComboT,   4,  "lora",       0,   0,         0,         "",               1},
        {kNodeCodeKorrekturFaktor,    "CodeKorrekturFaktor",            kNodeHF,                  true,  kAddrCodeKorrekturFaktor, tComboI,  0,  "",           0,   0,         3,         "",               1},
        {kNodeKommunikation,          "Kommunikation",                  kNodeSystem,              false, 0,                       tGruppe,   0,  "",           0,   0,         0,         "",               1},
        {kNodeMeldeintervall,         "Meldeintervall",                 kNodeKommunikation,       true,  kAddrMeldeintervall,     tZahl,     2,  "",           400, 50,        655000,    "ms",             10},
        {kNodeFunkzyklusDauer,        "Funkzyklus-Dauer",               kNodeKommunikation,       false, 88,                      tZahl,     2,  "",           200, 10,        65500,     "ms",             1},
        {kNodeTimeout,                "Timeout",                        kNodeKommunikation,       true,  94,                      tZahl,     2,  "",           200, 500,       6550000,   "ms",             100},
        {kNodeSendungstakt,           "kürzester Sendungstakt",         kNodeKommunikation,       true,  93,                      tZahl,     1,  "",           4,   1,         99,        "x Gesamtzyklus", 1},
        {kNodeSendungswiederholungen, "Sendungswiederholungen",         kNodeKommunikation,       true,  97,                      tZahl,     1,  "",           0,   0,         255,       "x",              1},
        {kNodeAnzahlGeraete,          "Anzahl Geräte",                  kNodeKommunikation,       false, kAddrAnzahlGeraete,      tZahl,     1,  "",           2,   2,         31,        "Stück",          1},
        {kNodeOffsetTimeslot,         "F_offsetTimeslot",               kTopLevel,                false, 90,                      tWert,     2,  "",           0,   0,         65535,     "",               1},
        {kNodeWdtCorr,                "F_WdtCorr",                      kTopLevel,                false, 89,                      tWert,     1,  "",           0,   0,         255,       "",               1},
        {kNodeWdtLongDelay,           "F_wdt_longdelay",                kTopLevel,                false, 96,                      tWert,     2,  "",           0,   0,         65535,     "",               1},
        {kNodeSmoothAna,              "F_smooth_ana",                   kTopLevel,                false, 98,                      tWert,     2,  "",           1,   1,         65535,     "",               1},
    };
    // clang-format on
    return defs;
}

// Gives "Master" for 0 and "Slave 3" for 3. NodeDef::caption is a bare pointer, so whoever puts
// this text into a row must keep the string alive for as long as the row's caption is read.
std::string deviceCaption(int d) {
    return d == 0 ? std::string("Master") : "Slave " + std::to_string(d);
}

std::vector<NodeDef> deviceNodeDefs(int d) {
    // For a device one number serves as both node index and image address: the kDevNode... offsets
    // are added to it for the index, the kDevAddr... offsets for the address. The default name
    // carries its blanks at the end, because encodeNode() would put the blanks for a shorter text
    // in front. The timers have factor 1, so their numbers count steps of 100 ms as the unit says:
    // 30 stands for 3000 ms.
    const int b = deviceBase(d);
    // The caption is filled in by the caller, which owns the string.
    // clang-format off
    return {
        {b,                            "",                 kNodeSystem, true, b + kDevAddrName,             tText,           kDeviceNameLen, "Funkteilnehmer       ", 0, 0, 0,     "",       1},
        {b + kDevNodeRepeaterfunktion, "Repeaterfunktion", b,           true, b + kDevAddrRepeaterLow,      tRepeater,       0,              "",                      0, 0, 0,     "",       1},
        {b + kDevNodeSonderfunktionen, "Sonderfunktionen", b,           true, b + kDevAddrSonderfunktionen, tSonderfunktion, 0,              "",                      0, 0, 0,     "",       1},
        {b + kDevNodeSF2Timer1,        "SF #02 Timer1",    b,           true, b + kDevAddrSF2Timer1,        tWert,           2,              "",                      0, 0, 65000, "*100ms", 1},
        {b + kDevNodeSF2Timer2,        "SF #02 Timer2",    b,           true, b + kDevAddrSF2Timer2,        tWert,           1,              "",                      0, 0, 255,   "*100ms", 1},
    };
    // clang-format on
}

// clang-format off
std::vector<NodeDef> moduleNodeDefs(int d, int m) {
    // Unlike a device, a slot has two separate bases: n counts tree nodes and a counts image
    // cells. Mixing them up would still compile, as both are plain int.
    const int n = slotNode(d, m);
    const int a = slotAddress(d, m);
    const int id = n + kModMyID;  // hidden per-input and per-output values are kept below myID
    std::vector<NodeDef> v;
    // Exactly the number of rows pushed below: 7 for the module and its own values, 4 x 3 for the
    // inputs, 4 x 6 for the outputs, 1 group and 4 combinations. A new row only costs a
    // reallocation, but the number should follow it.
    v.reserve(48);
    // The module node itself holds no value: address and length are 0, and encodeNode() and
    // decodeNode() pass over the kind tModul. The caption is left empty here, as for a device.
    v.push_back({n,                       "",               deviceBase(d), true,  0,                        tModul, 0, "", 0,                       0,   0,     "",        1});
    // The default is the number of the device the slot belongs to, so all modules of device 3
    // start with 3. The value is not editable, and it has to come before the input and output
    // values that name it as their parent.
    v.push_back({n + kModMyID,            "myID",           n,             false, a + kSlotMyID,            tWert,  1, "", d,                       0,   31,    "",        1});
    // The thresholds a node starts with give way to the module defaults at once.
    v.push_back({n + kModSchwelleOn,      "Schwelle On",    n,             true,  a + kSlotSchwelleOn,      tWert,  2, "", 557,                     0,   24000, "mV",      1});
    // The switch-off threshold starts below the switch-on threshold, 383 against 557 mV. The limit
    // of 24000 fits the two bytes without a factor.
    v.push_back({n + kModSchwelleOff,     "Schwelle Off",   n,             true,  a + kSlotSchwelleOff,     tWert,  2, "", 383,                     0,   24000, "mV",      1});
    // Both resistor values are stored in ohms with factor 1; the maximum of 62000 stays below
    // 65535, the most that two bytes hold.
    v.push_back({n + kModWidR1,           "Wid-R1",         n,             true,  a + kSlotWidR1,           tWert,  2, "", kDefaultWidR1,           100, 62000, "Ohm",     1});
    v.push_back({n + kModWidR2,           "Wid-R2",         n,             true,  a + kSlotWidR2,           tWert,  2, "", kDefaultWidR2,           100, 62000, "Ohm",     1});
    // One byte is enough here, since the percentage ends at 100.
    v.push_back({n + kModAnalogAenderung, "Analogänderung", n,             true,  a + kSlotAnalogAenderung, tWert,  1, "", kDefaultAnalogAenderung, 0,   100,   "Prozent", 1});
    // The rows keep only pointers to these captions. String literals live as long as the program,
    // so the pointers stay valid after the vector has been returned.
    static const char* const kInputs[] = {"Eingang in1", "Eingang in2", "Eingang in3",
                                          "Eingang in4"};
    for (int w = 0; w < 4; ++w) {
        // The index and the address of an input each have their own base, but the kIn... offsets
        // below are added to both. Changing such an offset therefore moves the node in the tree
        // and its value in the image together.
        const int i = n + kModInput(w);
        const int ia = a + kSlotInput(w);
        // The time is stored in steps of 10 ms: a raw 25 is shown as 250 ms, and the maximum of
        // 650000 is 65000 raw, within two bytes.
        v.push_back({i,                   kInputs[w],     n,  true, ia,                   tEingang, 2, "", 0, 0, 650000, "ms", 10});
        // This value and the next hang below myID instead of below their input, so the visible
        // input node has no children from this list. Their captions are the same for all four
        // inputs; only the index tells them apart.
        v.push_back({i + kInTyp,          "Typ dig/ana",  id, true, ia + kInTyp,          tWert,    1, "", 0, 0, 1,      "",   1});
        v.push_back({i + kInGlobaleFlags, "GlobaleFlags", id, true, ia + kInGlobaleFlags, tWert,    1, "", 0, 0, 255,    "",   1});
    }
    static const char* const kOutputs[] = {"Ausgang out1", "Ausgang out2", "Ausgang out3",
                                           "Ausgang out4"};
    for (int w = 0; w < 4; ++w) {
        // Outputs are laid out as the inputs are: o and oa are the two bases, and each kOut...
        // offset counts for both. The five values that follow the output node are again children
        // of myID.
        const int o = n + kModOutput(w);
        const int oa = a + kSlotOutput(w);
        v.push_back({o,                    kOutputs[w],    n,  true, oa,                    tAusgang, 2, "", 10000, 0, 650000,  "",   1});
        // Of the five hidden output values this is the only one that does not start at 0.
        v.push_back({o + kOutQuelle,       "Quelle",       id, true, oa + kOutQuelle,       tWert,    1, "", 1,     0, 100,     "",   1});
        v.push_back({o + kOutElement,      "Element",      id, true, oa + kOutElement,      tWert,    1, "", 0,     0, 100,     "",   1});
        v.push_back({o + kOutFunktion,     "Funktion",     id, true, oa + kOutFunktion,     tWert,    1, "", 0,     0, 100,     "",   1});
        v.push_back({o + kOutFlags,        "OutFlags",     id, true, oa + kOutFlags,        tWert,    1, "", 0,     0, 255,     "",   1});
        // Stored in steps of 100 ms, so a raw 15 is shown as 1500 ms and the maximum of 6550000 is
        // 65500 raw, which two bytes can hold.
        v.push_back({o + kOutAusgangswert, "Ausgangswert", id, true, oa + kOutAusgangswert, tWert,    2, "", 0,     0, 6550000, "ms", 100});
    }
    // The group has no cells of its own and only gathers the four combinations. It must be pushed
    // before them, because they name it as their parent.
    const int group = n + kModKombinationen;
    v.push_back({group, "Kombinationen", n, false, 0, tGruppe, 0, "", 0, 0, 0, "", 1});
    static const char* const kCombis[] = {"Kombination Nr. 1", "Kombination Nr. 2",
                                          "Kombination Nr. 3", "Kombination Nr. 4"};
    // A combination has an address but a length of 0. The codec has no case for tKombination, so
    // encodeNode() and decodeNode() leave these cells alone and the row only says where they
    // begin.
    for (int c = 0; c < 4; ++c)
        v.push_back({n + kModKombination(c), kCombis[c], group, true, a + kSlotKombination(c),
                     tKombination, 0, "", 0, 0, 0, "", 1});
    return v;
}
// clang-format on

std::vector<NodeDef> rsModuleNodeDefs(int d, int m) {
    // These are the same bases that moduleNodeDefs() uses, so the two lists for one slot would
    // claim the same node index n: a slot can have one or the other, not both at once.
    const int n = slotNode(d, m);
    // The kRs... offsets are added to n and to a alike, so each one fixes the order in the tree
    // and the place in the image. The two values of length 2 reach up to 65000 and 65535; the
    // other values have one byte and limits of at most 255.
    const int a = slotAddress(d, m);
    // The hidden values name a parent that does not exist and sit at the top level.
    // clang-format off
    return {
        {n,                   "RS232/RS485 Modul", deviceBase(d), true, 0,                   tRxD,       0, "", 0, 0, 0,     "",     1},
        {n + kRsBaudrate,     "Baudrate",          kTopLevel,     true, a + kRsBaudrate,     tWert,      1, "", 0, 0, 6,     "",     1},
        {n + kRsCtrl,         "RS-CTRL",           kTopLevel,     true, a + kRsCtrl,         tWert,      1, "", 0, 0, 255,   "",     1},
        {n + kRsMaxTxD,       "maxTxD",            kTopLevel,     true, a + kRsMaxTxD,       tWert,      1, "", 1, 0, 16,    "",     1},
        {n + kRsWdhTxD,       "wdhTxD",            kTopLevel,     true, a + kRsWdhTxD,       tWert,      1, "", 0, 0, 250,   "",     1},
        {n + kRsTimeoutRxD,   "timeoutRxD",        kTopLevel,     true, a + kRsTimeoutRxD,   tWert,      1, "", 5, 0, 250,   "[ms]", 1},
        {n + kRsZusatz,       "Zusatzeinstellung", n,             true, a + kRsZusatz,       tRxDzusatz, 1, "", 0, 0, 0,     "",     1},
        {n + kRsGeraeteId,    "Geraete-ID",        kTopLevel,     true, a + kRsGeraeteId,    tWert,      1, "", 1, 0, 255,   "",     1},
        {n + kRsStartadresse, "Startadresse",      kTopLevel,     true, a + kRsStartadresse, tWert,      2, "", 0, 0, 65000, "",     1},
        {n + kRsTimeout,      "timeout",           kTopLevel,     true, a + kRsTimeout,      tWert,      2, "", 0, 0, 65535, "s",    1},
    };
    // clang-format on
}

}  // namespace zr80
