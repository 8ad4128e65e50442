#pragma once

#include <cstdint>

#include "model/constants.h"

namespace zr80 {

// Where every value of a system sits: image addresses and node indices of
// the system part, offsets within a device's block and a module's slot, the
// bits of the flag cells, and the ids of the editor's option lists.
// A value's node offset and its cell's offset are not always the same
// number, so each has a name of its own.

// ------------------------------------------------------------ system part --

// Node indices of the system nodes.
inline constexpr int kNodeSystem = 0;
inline constexpr int kNodeProjektinformationen = 1;
inline constexpr int kNodeAuftragNr = 2;
inline constexpr int kNodeKundenNr = 3;
inline constexpr int kNodeDatum = 4;
inline constexpr int kNodePcVersion = 5;
inline constexpr int kNodeFirmwareVersion = 6;
inline constexpr int kNodeSystemdaten = 10;
inline constexpr int kNodeSystemId = 11;
inline constexpr int kNodeGlobaleDaten = 12;
inline constexpr int kNodeEntprellAnzahl = 13;
inline constexpr int kNodeHF = 20;
inline constexpr int kNodeFrequenzband = 21;
inline constexpr int kNodeFrequenz868 = 22;
inline constexpr int kNodeFrequenz434 = 23;
inline constexpr int kNodePower = 24;
inline constexpr int kNodeSF = 25;
inline constexpr int kNodeBandbreite = 26;
inline constexpr int kNodeModulation = 27;
inline constexpr int kNodeCodeKorrekturFaktor = 28;
inline constexpr int kNodeKommunikation = 40;
inline constexpr int kNodeMeldeintervall = 41;
inline constexpr int kNodeFunkzyklusDauer = 42;
inline constexpr int kNodeTimeout = 43;
inline constexpr int kNodeSendungstakt = 44;
inline constexpr int kNodeAnzahlGeraete = 45;
inline constexpr int kNodeOffsetTimeslot = 46;
inline constexpr int kNodeWdtCorr = 47;
inline constexpr int kNodeWdtLongDelay = 48;
inline constexpr int kNodeSendungswiederholungen = 49;
inline constexpr int kNodeSmoothAna = 50;
// The Inhalt column describes node indices below this one as system nodes.
inline constexpr int kSystemNodeLimit = 256;

// System-wide addresses that more than the node table reads or writes.
inline constexpr std::int32_t kAddrSystemId = 33;
inline constexpr std::int32_t kAddrGlobaleDaten = 35;
inline constexpr std::int32_t kAddrBandbreite = 48;
inline constexpr std::int32_t kAddrFrequenzband = 51;
inline constexpr std::int32_t kAddrPower = 52;
inline constexpr std::int32_t kAddrCodeKorrekturFaktor = 53;
inline constexpr std::int32_t kAddrSF = 54;
inline constexpr std::int32_t kAddrModulation = 58;
inline constexpr std::int32_t kAddrFailSafeCode = 63;
inline constexpr std::int32_t kAddrAnzahlGeraete = 91;
inline constexpr std::int32_t kAddrMeldeintervall = 92;
inline constexpr std::int32_t kAddrSendungstakt = 93;
inline constexpr std::int32_t kAddrTimeout = 94;
inline constexpr std::int32_t kSystemNameAddr = 164;
inline constexpr std::int32_t kSystemNameLen = 21;
inline constexpr std::int32_t kAddrSlotLengths = 192;  // one 16-bit length per device, 2 apart
inline constexpr std::int32_t kAddrPatternStart = 256;
inline constexpr std::int32_t kAddrPatternEnd = 383;
inline constexpr std::int32_t kPatternRowSize = 4;  // addresses per device in the device table

// Columns of a device's row in the device table as the configuration keeps
// it (Configuration::pattern). The image holds the data bytes and the five
// module codes, packed into the row's kPatternRowSize cells; the row start
// is kept in memory only, and the last column is spare.
inline constexpr int kPatternRowStart = 0;     // d x kPatternStoredBytes
inline constexpr int kPatternDataBytes = 1;    // what the device sends in its slot
inline constexpr int kPatternStoredBytes = 6;  // data bytes and module codes
// Module code of slot s (0 for an empty slot): type in the high nibble,
// for a 4in4out module its analog inputs in the low one.
constexpr int kPatternModule(int s) {
    return 2 + s;
}
static_assert(kPatternModule(kSlotsPerDevice) - kPatternDataBytes == kPatternStoredBytes &&
                  kPatternModule(kSlotsPerDevice) < kPatternWidth,
              "every slot has a column of its own, stored with the data bytes");

// The cells every write stamps into the system part: the programming date
// (day + month x 256, then the two-digit year), the tool's version and the
// firmware version found on the device. They say when and by what a device
// was written, not how it works: no comparison of configurations counts them.
inline constexpr std::int32_t kAddrDatum = 20;
inline constexpr std::int32_t kAddrPcVersion = 24;
inline constexpr std::int32_t kAddrFirmwareVersion = 26;
inline constexpr std::int32_t kStampedCells[] = {kAddrDatum, kAddrDatum + 1, kAddrPcVersion,
                                                 kAddrFirmwareVersion};
constexpr bool isStampedCell(std::int32_t addr) {
    for (const std::int32_t a : kStampedCells)
        if (a == addr) return true;
    return false;
}

// Two radio cells whose meaning is not named; devices expect these values,
// so they are set before every write.
inline constexpr std::int32_t kAddrRadioFixed1 = 57;
inline constexpr std::int32_t kRadioFixed1 = 12;
inline constexpr std::int32_t kAddrRadioFixed2 = 61;
inline constexpr std::int32_t kRadioFixed2 = 0;

// ------------------------------------------------------- a module's slot --

// The nodes, and the cells, of one input and of one output lie this far apart.
inline constexpr int kInputStride = 6;
inline constexpr int kOutputStride = 10;

// Cells of a 4in4out module from its slot's first address M = slotAddress(d, m).
inline constexpr int kSlotMyID = 1;
inline constexpr int kSlotSchwelleOn = 2;
inline constexpr int kSlotSchwelleOff = 4;
inline constexpr int kSlotWidR1 = 6;
inline constexpr int kSlotWidR2 = 8;
inline constexpr int kSlotAnalogAenderung = 9;
// Device settings that live in the base slot; other slots clear them too.
inline constexpr int kSlotSonderfunktionen = 11;
inline constexpr int kSlotRepeaterLow = 12;
inline constexpr int kSlotRepeaterHigh = 14;
inline constexpr int kSlotSF2Timer1 = 120;
inline constexpr int kSlotSF2Timer2 = 121;
// First cell of input k, output k and combination c (each 0..3).
constexpr int kSlotInput(int k) {
    return 16 + kInputStride * k;
}
constexpr int kSlotOutput(int k) {
    return 40 + kOutputStride * k;
}
constexpr int kSlotKombination(int c) {
    return 80 + 10 * c;
}

// Nodes of a 4in4out module from its module node N = slotNode(d, m).
inline constexpr int kModMyID = 1;
inline constexpr int kModSchwelleOn = 2;
inline constexpr int kModSchwelleOff = 4;
inline constexpr int kModWidR1 = 6;
inline constexpr int kModWidR2 = 8;
inline constexpr int kModAnalogAenderung = 9;
inline constexpr int kModKombinationen = 80;  // the group node
constexpr int kModInput(int k) {
    return 15 + kInputStride * k;
}
constexpr int kModOutput(int k) {
    return 39 + kOutputStride * k;
}
constexpr int kModKombination(int c) {
    return 81 + c;
}

// An input's values from its node, and the same from its first cell.
inline constexpr int kInTyp = 1;
inline constexpr int kInGlobaleFlags = 3;
inline constexpr int kInTypBitAnalog = 0;
// GlobaleFlags: on a rising edge of the input one bit clears and one sets g(k+1), k = 0..3.
constexpr int kInFlagClearBit(int k) {
    return k;
}
constexpr int kInFlagSetBit(int k) {
    return 4 + k;
}

// An output's values from its node, and the same from its first cell (which
// holds the error value).
inline constexpr int kOutQuelle = 1;
inline constexpr int kOutElement = 3;
inline constexpr int kOutAusgangswert = 4;
inline constexpr int kOutFunktion = 5;
inline constexpr int kOutFlags = 7;
// OutFlags bits. On a radio error the output keeps its state (neither low
// nor high), goes low or high, takes its error value (low and high), or
// follows the latest data.
inline constexpr int kOutFlagBitAnalog = 0;
inline constexpr int kOutFlagBitInvert = 1;
inline constexpr int kOutFlagBitErrorLow = 2;
inline constexpr int kOutFlagBitErrorHigh = 3;
inline constexpr int kOutFlagBitLatestData = 4;

// A combination's four terms from its first cell: a word (source x 256 +
// element), then its flags: used, negated and the operator to the next term.
constexpr int kKombiTerm(int t) {
    return 2 * t;
}
inline constexpr int kKombiTermFlags = 1;  // from the term's word
inline constexpr int kKombiBitUsed = 7;
inline constexpr int kKombiBitNot = 6;
inline constexpr std::int32_t kKombiOperatorMask = 3;
inline constexpr int kKombiAnd = 0;
inline constexpr int kKombiOr = 1;
inline constexpr int kKombiXor = 2;

// Module node of the slot that node index i lies in.
constexpr int moduleNodeOf(int i) {
    return slotNode(i / kBlockSize - 1, i % kBlockSize / kSlotSize);
}

// Cells a new 4in4out module starts with. The thresholds are raw converter
// counts: about 3 V and 2 V with the default divider.
inline constexpr std::int32_t kDefaultSchwelleOn = 339;
inline constexpr std::int32_t kDefaultSchwelleOff = 226;
inline constexpr std::int32_t kDefaultWidR1 = 10000;
inline constexpr std::int32_t kDefaultWidR2 = 1000;
inline constexpr std::int32_t kDefaultAnalogAenderung = 5;

// ------------------------------------------------- the RS232/RS485 module --

// It only ever sits in slot 1. Its nodes lie at the same offsets from its
// module node as their cells from the slot's first address.
inline constexpr int kRsSlot = 1;
inline constexpr int kRsBaudrate = 25;
inline constexpr int kRsBaudDivisor = 27;  // a cell only
inline constexpr int kRsCtrl = 29;
inline constexpr int kRsMaxTxD = 31;
inline constexpr int kRsWdhTxD = 33;
inline constexpr int kRsTimeoutRxD = 35;
inline constexpr int kRsZusatz = 40;

// MODBUS values from the Zusatzeinstellung node (and its cell).
inline constexpr int kZusatzGeraeteId = 1;
inline constexpr int kZusatzStartadresse = 2;
inline constexpr int kZusatzTimeout = 4;
inline constexpr int kRsGeraeteId = kRsZusatz + kZusatzGeraeteId;
inline constexpr int kRsStartadresse = kRsZusatz + kZusatzStartadresse;
inline constexpr int kRsTimeout = kRsZusatz + kZusatzTimeout;
inline constexpr int kZusatzBitModbus = 0;
inline constexpr std::int64_t kModbusRegisters = 250;  // from Startadresse on

// RS-CTRL bits; neither parity bit means no parity.
inline constexpr int kRsCtrlBitHighSpeed = 0;  // 57600 baud
inline constexpr int kRsCtrlBitInvertRxD = 1;
inline constexpr int kRsCtrlBitStop2 = 2;
inline constexpr int kRsCtrlBitParityEven = 3;
inline constexpr int kRsCtrlBitParityOdd = 4;
inline constexpr int kRsCtrlBitInvertTxD = 5;
inline constexpr int kRsCtrlBitRS485 = 6;

// What a new RS module starts with: 9600 baud.
inline constexpr std::int32_t kDefaultBaudrate = 1;

// --------------------------------------------------------- device part --

// Nodes of device d from its device node B = deviceBase(d).
inline constexpr int kDevNodeGrundmodul = slotNode(0, 0) - deviceBase(0);
inline constexpr int kDevNodeSonderfunktionen = -2;
inline constexpr int kDevNodeRepeaterfunktion = -1;
inline constexpr int kDevNodeSF2Timer1 = 118;
inline constexpr int kDevNodeSF2Timer2 = 119;

// Cells of device d from the start of its block.
inline constexpr std::int32_t kDevAddrSonderfunktionen = kDevicePartStart + kSlotSonderfunktionen;
inline constexpr std::int32_t kDevAddrRepeaterLow = kDevicePartStart + kSlotRepeaterLow;
inline constexpr std::int32_t kDevAddrRepeaterHigh = kDevicePartStart + kSlotRepeaterHigh;
inline constexpr std::int32_t kDevAddrSF2Timer1 = kDevicePartStart + kSlotSF2Timer1;
inline constexpr std::int32_t kDevAddrSF2Timer2 = kDevicePartStart + kSlotSF2Timer2;
inline constexpr std::int32_t kDevAddrName = 2034;
inline constexpr std::int32_t kDeviceNameLen = 21;
// The repeater mask's high half from its low half.
inline constexpr std::int32_t kRepeaterHigh = kDevAddrRepeaterHigh - kDevAddrRepeaterLow;

// Sonderfunktionen bits: #01 in1 enables all inputs, #02 measuring
// interval, #03 the device only receives.
inline constexpr int kSfBitIn1Aktiviert = 0;
inline constexpr int kSfBitMessintervall = 1;
inline constexpr int kSfBitNurEmpfaenger = 2;

// ------------------------------------------------------ codes and lists --

// Output sources (Quelle); a device source names device d as kQuelleMaster + d.
inline constexpr std::int32_t kQuelleFestwert = 0;
inline constexpr std::int32_t kQuelleStatus = 1;
inline constexpr std::int32_t kQuelleGlobaleFlags = 2;
inline constexpr std::int32_t kQuelleKombination = 3;
inline constexpr std::int32_t kQuelleNotUsed = 4;
inline constexpr std::int32_t kQuelleMaster = 5;
inline constexpr std::int32_t kQuelleLastDevice = kQuelleMaster + kMaxTreeDevices - 1;
constexpr std::int32_t quelleOfDevice(int d) {
    return kQuelleMaster + d;
}
inline constexpr std::int32_t kStatusFehlerAllgemein = 0;  // element of source Status

// Output functions (Funktion).
inline constexpr std::int32_t kFunktionImpuls = 3;
inline constexpr std::int32_t kFunktion1zu1 = 4;
// Beyond the list of functions; the base module's status output is delivered with it.
inline constexpr std::int32_t kFunktionStatusAusgang = 5;

// Ids of the editor's option lists. An element list's id is the source
// code it serves, so that a source picks its elements' list; the ids from
// kListInputs + 1 to kListSources - 1 (the other devices) give the inputs too.
inline constexpr int kListStatusElements = kQuelleStatus;
inline constexpr int kListGlobalFlags = kQuelleGlobaleFlags;
inline constexpr int kListCombinations = kQuelleKombination;
inline constexpr int kListInputs = kQuelleMaster;
inline constexpr int kListSources = 100;
inline constexpr int kListFunctions = 110;
inline constexpr int kListBaudRates = 120;

}  // namespace zr80
