#include "model/address_map.h"

#include <string>

#include "model/constants.h"

namespace zr80 {

const std::vector<NodeDef>& systemNodeDefs() {
    // clang-format off
    static const std::vector<NodeDef> defs{
        // index caption                        parent   edit  addr kind       len defText       def  min        max        unit              factor
        {1,  "Projektinformationen",            0,       false, 0,  tGruppe,   0,  "",           0,   0,         0,         "",               1},
        {2,  "AuftragNr",                       1,       true,  10, tText,     9,  "A00000000",  0,   0,         0,         "",               1},
        {3,  "KundenNr",                        1,       true,  16, tText,     6,  "D01000",     0,   0,         0,         "",               1},
        {4,  "Datum letzte Programmierung",     1,       false, 20, tDatum,    0,  "--.--.----", 0,   0,         0,         "",               1},
        {5,  "benutzte PC-Version",             1,       false, 24, tVersion,  0,  "--.--",      0,   0,         0,         "",               1},
        {6,  "erkannte Firmware-Version",       1,       false, 26, tVersion,  0,  "--.--",      0,   0,         0,         "",               1},
        {10, "Systemdaten",                     0,       false, 0,  tGruppe,   0,  "",           0,   0,         0,         "",               1},
        {11, "System-ID",                       10,      true,  33, tZahl,     1,  "",           0,   0,         255,       "",               1},
        {12, "globale Daten",                   10,      true,  35, tComboI,   0,  "",           0,   0,         1,         "",               1},
        {13, "Entprell-Anzahl",                 10,      true,  95, tZahl,     1,  "",           50,  2,         250,       "x",              1},
        {20, "HF",                              0,       false, 0,  tGruppe,   0,  "",           0,   0,         0,         "",               1},
        {21, "Frequenzband",                    20,      true,  51, tComboI,   0,  "",           1,   0,         1,         "",               1},
        {22, "Frequenz 868MHz Band",            21,      true,  36, tZahlText, 9,  "869500000",  0,   863000000, 870000000, "Hz",             1},
        {23, "Frequenz 434MHz Band",            21,      true,  42, tZahlText, 9,  "433920000",  0,   433050000, 434790000, "Hz",             1},
        {24, "Power",                           20,      true,  52, tComboT,   2,  "0 ",         3,   0,         0,         "dBm",            1},
        {25, "SF",                              20,      true,  54, tComboT,   4,  "sf9 ",       2,   0,         0,         "",               1},
        {26, "Bandbreite",                      20,      true,  48, tComboT,   3,  "250",        1,   0,         0,         "kHz",            1},
        {27, "Modulation",                      20,      true,  58, tComboT,   4,  "lora",       0,   0,         0,         "",               1},
        {28, "CodeKorrekturFaktor",             20,      true,  53, tComboI,   0,  "",           0,   0,         3,         "",               1},
        {40, "Kommunikation",                   0,       false, 0,  tGruppe,   0,  "",           0,   0,         0,         "",               1},
        {41, "Meldeintervall",                  40,      true,  92, tZahl,     2,  "",           400, 50,        655000,    "ms",             10},
        {42, "Funkzyklus-Dauer",                40,      false, 88, tZahl,     2,  "",           200, 10,        65500,     "ms",             1},
        {43, "Timeout",                         40,      true,  94, tZahl,     2,  "",           200, 500,       6550000,   "ms",             100},
        {44, "kürzester Sendungstakt",          40,      true,  93, tZahl,     1,  "",           4,   1,         99,        "x Gesamtzyklus", 1},
        {49, "Sendungswiederholungen",          40,      true,  97, tZahl,     1,  "",           0,   0,         255,       "x",              1},
        {45, "Anzahl Geräte",                   40,      false, 91, tZahl,     1,  "",           2,   2,         31,        "Stück",          1},
        {46, "F_offsetTimeslot",                kTopLevel, false, 90, tWert,   2,  "",           0,   0,         65535,     "",               1},
        {47, "F_WdtCorr",                       kTopLevel, false, 89, tWert,   1,  "",           0,   0,         255,       "",               1},
        {48, "F_wdt_longdelay",                 kTopLevel, false, 96, tWert,   2,  "",           0,   0,         65535,     "",               1},
        {50, "F_smooth_ana",                    kTopLevel, false, 98, tWert,   2,  "",           1,   1,         65535,     "",               1},
    };
    // clang-format on
    return defs;
}

std::string deviceCaption(int d) {
    return d == 0 ? std::string("Master") : "Slave " + std::to_string(d);
}

std::vector<NodeDef> deviceNodeDefs(int d) {
    const int b = deviceBase(d);
    // The caption is filled in by the caller, which owns the string.
    return {
        {b, "", 0, true, b + 2034, tText, 21, "Funkteilnehmer       ", 0, 0, 0, "", 1},
        {b - 1, "Repeaterfunktion", b, true, b + 396, tRepeater, 0, "", 0, 0, 0, "", 1},
        {b - 2, "Sonderfunktionen", b, true, b + 395, tSonderfunktion, 0, "", 0, 0, 0, "", 1},
        {b + 118, "SF #02 Timer1", b, true, b + 504, tWert, 2, "", 0, 0, 65000, "*100ms", 1},
        {b + 119, "SF #02 Timer2", b, true, b + 505, tWert, 1, "", 0, 0, 255, "*100ms", 1},
    };
}

std::vector<NodeDef> moduleNodeDefs(int d, int m) {
    const int n = slotNode(d, m);
    const int a = slotAddress(d, m);
    const int id = n + 1;  // hidden per-input and per-output values are kept below myID
    std::vector<NodeDef> v;
    v.reserve(48);
    v.push_back({n, "", deviceBase(d), true, 0, tModul, 0, "", 0, 0, 0, "", 1});
    v.push_back({n + 1, "myID", n, false, a + 1, tWert, 1, "", d, 0, 31, "", 1});
    v.push_back({n + 2, "Schwelle On", n, true, a + 2, tWert, 2, "", 557, 0, 24000, "mV", 1});
    v.push_back({n + 4, "Schwelle Off", n, true, a + 4, tWert, 2, "", 383, 0, 24000, "mV", 1});
    v.push_back({n + 6, "Wid-R1", n, true, a + 6, tWert, 2, "", 10000, 100, 62000, "Ohm", 1});
    v.push_back({n + 8, "Wid-R2", n, true, a + 8, tWert, 2, "", 1000, 100, 62000, "Ohm", 1});
    v.push_back({n + 9, "Analogänderung", n, true, a + 9, tWert, 1, "", 5, 0, 100, "Prozent", 1});
    static const char* const kInputs[] = {"Eingang in1", "Eingang in2", "Eingang in3",
                                          "Eingang in4"};
    for (int w = 0; w < 4; ++w) {
        v.push_back({n + 15 + 6 * w, kInputs[w], n, true, a + 16 + 6 * w, tEingang, 2, "", 0, 0,
                     650000, "ms", 10});
        v.push_back({n + 16 + 6 * w, "Typ dig/ana", id, true, a + 17 + 6 * w, tWert, 1, "", 0, 0, 1,
                     "", 1});
        v.push_back({n + 18 + 6 * w, "GlobaleFlags", id, true, a + 19 + 6 * w, tWert, 1, "", 0, 0,
                     255, "", 1});
    }
    static const char* const kOutputs[] = {"Ausgang out1", "Ausgang out2", "Ausgang out3",
                                           "Ausgang out4"};
    for (int w = 0; w < 4; ++w) {
        const int o = n + 39 + 10 * w;
        const int oa = a + 40 + 10 * w;
        v.push_back({o, kOutputs[w], n, true, oa, tAusgang, 2, "", 10000, 0, 650000, "", 1});
        v.push_back({o + 1, "Quelle", id, true, oa + 1, tWert, 1, "", 1, 0, 100, "", 1});
        v.push_back({o + 3, "Element", id, true, oa + 3, tWert, 1, "", 0, 0, 100, "", 1});
        v.push_back({o + 5, "Funktion", id, true, oa + 5, tWert, 1, "", 0, 0, 100, "", 1});
        v.push_back({o + 7, "OutFlags", id, true, oa + 7, tWert, 1, "", 0, 0, 255, "", 1});
        v.push_back(
            {o + 4, "Ausgangswert", id, true, oa + 4, tWert, 2, "", 0, 0, 6550000, "ms", 100});
    }
    v.push_back({n + 80, "Kombinationen", n, false, 0, tGruppe, 0, "", 0, 0, 0, "", 1});
    static const char* const kCombis[] = {"Kombination Nr. 1", "Kombination Nr. 2",
                                          "Kombination Nr. 3", "Kombination Nr. 4"};
    for (int c = 0; c < 4; ++c)
        v.push_back({n + 81 + c, kCombis[c], n + 80, true, a + 80 + 10 * c, tKombination, 0, "", 0,
                     0, 0, "", 1});
    return v;
}

std::vector<NodeDef> rsModuleNodeDefs(int d, int m) {
    const int n = slotNode(d, m);
    const int a = slotAddress(d, m);
    // The hidden values name a parent that does not exist and sit at the top level.
    return {
        {n, "RS232/RS485 Modul", deviceBase(d), true, 0, tRxD, 0, "", 0, 0, 0, "", 1},
        {n + 25, "Baudrate", kTopLevel, true, a + 25, tWert, 1, "", 0, 0, 6, "", 1},
        {n + 29, "RS-CTRL", kTopLevel, true, a + 29, tWert, 1, "", 0, 0, 255, "", 1},
        {n + 31, "maxTxD", kTopLevel, true, a + 31, tWert, 1, "", 1, 0, 16, "", 1},
        {n + 33, "wdhTxD", kTopLevel, true, a + 33, tWert, 1, "", 0, 0, 250, "", 1},
        {n + 35, "timeoutRxD", kTopLevel, true, a + 35, tWert, 1, "", 5, 0, 250, "[ms]", 1},
        {n + 40, "Zusatzeinstellung", n, true, a + 40, tRxDzusatz, 1, "", 0, 0, 0, "", 1},
        {n + 41, "Geraete-ID", kTopLevel, true, a + 41, tWert, 1, "", 1, 0, 255, "", 1},
        {n + 42, "Startadresse", kTopLevel, true, a + 42, tWert, 2, "", 0, 0, 65000, "", 1},
        {n + 44, "timeout", kTopLevel, true, a + 44, tWert, 2, "", 0, 0, 65535, "s", 1},
    };
}

}  // namespace zr80
