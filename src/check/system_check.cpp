/*
 * Turns a configuration, and its slot plan where one can be computed, into a list of findings
 * sorted with the gravest first. Both checkSystem overloads build a Checker, whose run() judges
 * the file, then the radio timing, then the devices one after another. The check methods share the
 * configuration, the findings list and device_, which tells add() whose finding it is. Duty cycles
 * are worked out from the slot plan by free functions and compared with the limit of the band that
 * holds the system frequency. The configuration is read, not changed, and damaged values are
 * reported as findings before they can serve as an index.
 */
#include "check/system_check.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "model/cell_width.h"
#include "model/configuration.h"
#include "model/damaged_texts.h"
#include "model/element_texts.h"
#include "model/layout.h"
#include "model/option_lists.h"
#include "model/printable.h"
#include "model/str_to_int.h"
#include "model/timing/timing.h"
#include "slotplan/slot_plan.h"

namespace zr80 {
namespace {

// Duty-cycle limits of the short-range-device bands, as ERC Recommendation
// 70-03 (Annex 1, "non-specific short range devices") and the Commission
// Implementing Decision (EU) 2017/1483 set them for 25 mW e.r.p.:
// 868.0-868.6 MHz 1 %, 868.7-869.2 MHz 0.1 %, 869.4-869.65 MHz 10 % (up to
// 500 mW), 869.7-870.0 MHz 1 % (above 5 mW), the rest of 863-870 MHz 0.1 %;
// 433.05-434.79 MHz 10 % (10 mW e.r.p.). Devices that listen before they
// talk may go beyond, so a duty cycle above its limit is only a warning.
const std::array<RadioBand, 5> kBands{{
    {868'000'000, 868'600'000, 1.0, "868,0–868,6 MHz"},
    {868'700'000, 869'200'000, 0.1, "868,7–869,2 MHz"},
    {869'400'000, 869'650'000, 10.0, "869,4–869,65 MHz"},
    {869'700'000, 870'000'000, 1.0, "869,7–870,0 MHz"},
    {433'050'000, 434'790'000, 10.0, "433,05–434,79 MHz"},
}};

std::string percentText(double p) {
    char buf[32];
    std::snprintf(buf, sizeof buf, p < 0.1 ? "%.3f" : p < 10 ? "%.2f" : "%.1f", p);
    std::string s = buf;
    std::replace(s.begin(), s.end(), '.', ',');
    return s + " %";
}

// Unlike percentText, %g drops trailing zeros, so the round limits of the band table read as in a
// regulation: 1.0 gives "1 %", 0.1 gives "0,1 %".
std::string limitText(double p) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", p);
    std::string s = buf;
    std::replace(s.begin(), s.end(), '.', ',');
    return s + " %";
}

std::string ms(std::int64_t v) {
    return std::to_string(v) + " ms";
}

// One pass over one configuration. Meant for a single run(): findings are appended and not cleared
// in between. The configuration is held by reference and must outlive the object.
class Checker {
  public:
    Checker(const Configuration& cfg, bool fileCompatible)
        : cfg_(cfg), fileCompatible_(fileCompatible) {
        // The device count comes from the configuration and may be out of range. Clamped here, it
        // bounds the loop in run() and the answer of deviceExists(), on which the indexing by
        // device number rests.
        devices_ = std::clamp(cfg.anzahlGeraete, 0, kMaxTreeDevices);
    }

    // A null plan leaves out the timing checks and nothing else. device_ is -1 while the system
    // parts run, follows the loop through the devices and goes back to -1 at the end.
    void run(const SlotPlan* plan) {
        // Collected once and before the checks, because checkCellWidths() picks its share from
        // this list, first for the system and later for each device.
        wide_ = cellsTooWide(cfg_);
        checkFile();
        if (plan) checkTiming(*plan);
        for (int d = 0; d < devices_; ++d) {
            device_ = d;
            checkDevice(d);
        }
        device_ = -1;
    }

    std::vector<Finding> findings;

  private:
    // No bounds check: callers must pass an address inside the image. The check methods build
    // theirs from a device below devices_ and a slot, input, output or term number checked before
    // or bounded by a loop.
    std::int32_t cell(std::int32_t a) const { return cfg_.cfgImage[static_cast<std::size_t>(a)]; }
    std::string caption(int node) const {
        return printableText(cfg_.nodeValues[static_cast<std::size_t>(node)].caption);
    }
    // For devices in the system only, since it reads the caption of the device's base node.
    // Messages about a missing device spell out "Master" or "Slave n" instead.
    std::string deviceName(int d) const { return caption(deviceBase(d)); }
    bool deviceExists(int d) const { return d >= 0 && d < devices_; }
    // The module kind sits in the high four bits of the pattern entry; the low four are masked
    // off, so they play no part in comparisons with the kModule constants.
    std::int32_t moduleCode(int d, int s) const {
        return cfg_.pattern[d][kPatternModule(s)] & 0xF0;
    }
    // The slots in use: from the base module up to the first empty one.
    bool hasModule(int d, int s, std::int32_t kind) const {
        // An empty slot ends the chain of modules. With codes in slots 0, 1 and 3 but none in slot
        // 2, slot 3 counts as absent, which matches the break in checkDevice().
        for (int k = 0; k <= s; ++k)
            if (moduleCode(d, k) == 0) return false;
        return moduleCode(d, s) == kind;
    }

    // Every finding is built here. The device is device_ during the device checks; system checks
    // run with -1, so there it is derived from the node, which is how timing findings placed on
    // deviceBase(r.device) still get their device. blocksWrite keeps its default of false; a
    // caller that needs it sets it on findings.back().
    void add(Severity s, const char* rule, int node, std::string text) {
        Finding f;
        f.severity = s;
        f.rule = rule;
        f.node = node;
        // A device's own nodes start one before its block (its repeater and
        // special functions), so the device is the one being checked.
        f.device = device_ >= 0 ? device_ : node >= deviceBase(0) ? node / kBlockSize - 1 : -1;
        // The caption path is asked for only when the node is in the tree; otherwise the finding
        // goes out with an empty path.
        f.path = cfg_.inTree(node) ? printableText(cfg_.captionPath(node)) : std::string();
        f.text = std::move(text);
        findings.push_back(std::move(f));
    }

    // --- the file and the system ------------------------------------------

    void checkFile() {
        // Findings about the file as a whole. This runs while device_ is still -1, and the final
        // call with -1 reports the cells that belong to no device.
        if (!fileCompatible_)
            add(Severity::warnung, "datei-version", kNodeSystem,
                "Die Konfiguration stammt aus einer Datei einer älteren Programmversion. Jede "
                "Einstellung prüfen und die Datei neu speichern, bevor sie in Geräte geschrieben "
                "wird.");
        for (const DamagedText& t : damagedNumberTexts(cfg_.cfgImage))
            add(Severity::fehler, "text-beschaedigt", t.node,
                describeDamagedText(t) + ". Den Wert neu wählen.");
        checkCellWidths(-1);
    }

    // Cells of the part that device `d` receives (-1: the system part)
    // whose values the device cannot hold. Such a Fehler is not for the
    // operator to agree to: the device would keep another value than the
    // tool shows, or the read-back after the write would fail every time.
    void checkCellWidths(int d) {
        for (const CellTooWide& c : wide_) {
            if (c.device != d) continue;
            // A cell without a node of its own is reported at the base node of its device, or at
            // the system node when it belongs to no device, so the finding still has a place to
            // point to.
            const int node = c.node >= 0 ? c.node : d >= 0 ? deviceBase(d) : kNodeSystem;
            std::string consequence = cellTooWideConsequence(cfg_, c);
            // The consequence starts a new sentence after the full stop here, so its first byte is
            // overwritten with a capital S. This relies on the text being non-empty and on its
            // first letter being a one-byte "s"; rewording cellTooWideConsequence() must respect
            // that.
            consequence[0] = 'S';
            add(Severity::fehler, "zelle-breite", node,
                describeCellTooWide(cfg_, c, false) + ". " + consequence +
                    ", und dieser Fehler lässt sich beim Schreiben nicht übergehen. Den Wert "
                    "neu einstellen oder die Datei prüfen (beschädigt oder von einem fremden "
                    "Programm).");
            // Marks the finding that add() has just appended, so nothing may be added between the
            // two statements.
            findings.back().blocksWrite = true;
        }
    }

    void checkTiming(const SlotPlan& plan) {
        // Two ways to exceed 16 bits lead to one finding: a cycle of 65536 ms or more, or a row
        // the plan itself marks as saturated. The flag is gathered over the rows and reported once
        // after the loop.
        bool saturated = plan.cycleMs > 65535;
        for (const SlotPlanRow& r : plan.rows) {
            if (r.saturated) saturated = true;
            if (r.bytesSent > 50)
                add(Severity::hinweis, "sendung-lang", deviceBase(r.device),
                    deviceName(r.device) + " sendet " + std::to_string(r.bytesSent) +
                        " Bytes je Zyklus; für mehr als 50 Bytes ist die Sendezeit geschätzt, "
                        "nicht gemessen. Die Zeitschlitze vor der Inbetriebnahme an der Anlage "
                        "prüfen.");
        }
        if (saturated)
            add(Severity::fehler, "zyklus-16bit", kNodeFunkzyklusDauer,
                "Der Funkzyklus (" + ms(plan.cycleMs) +
                    ") passt nicht in die 16-Bit-Werte, die ihn tragen (höchstens 65535 ms je "
                    "Zeitschlitz und Zyklus). Weniger Daten je Gerät senden (analoge Eingänge, "
                    "Tx-Byte max., Repeater), einen kleineren SF oder eine größere Bandbreite "
                    "wählen.");
        // A period of 0 or less leaves nothing to compare with, so both timeout checks are
        // skipped. With a period of 10000 ms, a timeout of 10000 is a Fehler, 15000 a Warnung, and
        // 20000 passes, which is also the value the messages recommend.
        const std::int64_t period = plan.reportPeriodMs;
        if (period > 0 && plan.timeoutMs <= period)
            add(Severity::fehler, "timeout-zyklus", kNodeTimeout,
                "Der Timeout (" + ms(plan.timeoutMs) +
                    ") ist nicht länger als die Zeit, in der jedes Gerät einmal sendet (" +
                    ms(period) +
                    "): die Geräte melden ständig Funkfehler. Den Timeout auf mindestens " +
                    ms(2 * period) + " erhöhen oder das Meldeintervall verkürzen.");
        else if (period > 0 && plan.timeoutMs < 2 * period)
            add(Severity::warnung, "timeout-zyklus", kNodeTimeout,
                "Der Timeout (" + ms(plan.timeoutMs) + ") ist kürzer als zwei Meldeperioden (2 × " +
                    ms(period) +
                    "): schon eine verlorene Sendung löst den Funkfehler aus. Den Timeout auf "
                    "mindestens " +
                    ms(2 * period) + " erhöhen oder das Meldeintervall verkürzen.");
        // Comes last in the timing checks and needs nothing from the ones above, so a saturated
        // cycle or a short timeout does not keep it from running.
        checkDutyCycle(plan);
    }

    // Gives a device at most one duty-cycle finding: the Hinweis about changing inputs appears
    // only when the regular rate keeps the limit. At a limit of 1 %, 400 ms of sending each 30000
    // ms is 1.33 % and a Warnung; each 60000 ms it is 0.67 %, but with a shortest period of 10000
    // ms the worst case is 4 % and a Hinweis. A share equal to the limit passes.
    void checkDutyCycle(const SlotPlan& plan) {
        const std::int64_t hz = systemFrequencyHz(cfg_);
        // An empty band name means the frequency lies in none of the listed bands, or could not be
        // read and came back as 0. The limit is then the default one of RadioBand.
        const RadioBand band = radioBandOf(hz);
        const std::string where = band.name.empty() ? "außerhalb der freigegebenen Teilbänder"
                                                    : "im Teilband " + band.name;
        for (const DutyCycle& c : dutyCycles(plan)) {
            const std::string head = deviceName(c.device) + " sendet " + ms(c.airMs) + " ";
            if (c.regularPercent > band.limitPercent)
                add(Severity::warnung, "duty-cycle", deviceBase(c.device),
                    head + "je " + ms(c.regularPeriodMs) + ", das sind " +
                        percentText(c.regularPercent) + " der Zeit; " + where + " sind höchstens " +
                        limitText(band.limitPercent) +
                        " erlaubt (ohne Listen-before-talk). Das Meldeintervall verlängern, "
                        "weniger Daten senden oder eine Frequenz im Teilband 869,4–869,65 MHz "
                        "wählen.");
            else if (c.worstPercent > band.limitPercent)
                add(Severity::hinweis, "duty-cycle", deviceBase(c.device),
                    head + "und darf bei wechselnden Eingängen alle " + ms(c.shortestPeriodMs) +
                        " senden, das sind bis zu " + percentText(c.worstPercent) + " der Zeit; " +
                        where + " sind höchstens " + limitText(band.limitPercent) +
                        " erlaubt. Den kürzesten Sendungstakt erhöhen, wenn die Eingänge oft "
                        "wechseln.");
        }
    }

    // --- devices ------------------------------------------------------------

    void checkDevice(int d) {
        checkCellWidths(d);
        checkRepeater(d);
        // Stops at the first empty slot, since modules behind a gap do not count as in use. A
        // module code that is neither 4in4out nor RS is passed over without ending the loop.
        for (int s = 0; s < kSlotsPerDevice; ++s) {
            const std::int32_t code = moduleCode(d, s);
            if (code == 0) break;
            if (code == kModule4in4out) checkModule(d, s);
            if (code == kModuleRS) checkRsModule(d, s);
        }
    }

    // Bit k of the mask asks the device to repeat for device k. For device 2, bit 2 (value 4) is
    // the device itself and a Fehler of its own.
    void checkRepeater(int d) {
        const std::int32_t b = deviceBase(d);
        const std::uint32_t mask = repeaterMask(cfg_, d);
        const int node = b + kDevNodeRepeaterfunktion;
        if (mask & (1u << d))
            add(Severity::fehler, "repeater-selbst", node,
                deviceName(d) +
                    " soll für sich selbst wiederholen und sendet seine Daten damit doppelt. "
                    "Das eigene Gerät in der Repeaterfunktion abwählen.");
        // Runs to kMaxDevices and not to devices_, because bits beyond the present devices are the
        // ones sought. With three devices and a mask of binary 1010, bit 1 is fine and bit 3 is
        // reported as "Slave 3".
        for (int k = 0; k < kMaxDevices; ++k)
            if ((mask & (1u << k)) && !deviceExists(k))
                add(Severity::fehler, "repeater-geraet", node,
                    deviceName(d) + " soll für " +
                        (k == 0 ? "Master" : "Slave " + std::to_string(k)) +
                        " wiederholen, das es im System nicht gibt. Das Gerät in der "
                        "Repeaterfunktion abwählen oder hinzufügen.");
    }

    void checkModule(int d, int s) {
        // Two index spaces run side by side from here on: m is an address in the configuration
        // image, where the values are read, and n is a node of the tree, where findings and
        // captions belong. They must not be mixed.
        const std::int32_t m = slotAddress(d, s);
        const int n = slotNode(d, s);
        checkThresholds(d, m, n);
        for (int w = 0; w < 4; ++w)
            checkOutput(d, s, w);
        for (int c = 0; c < 4; ++c)
            checkCombination(d, s, c);
    }

    // The two thresholds of a module are the switching points of its digital
    // inputs: on above `Schwelle On`, off again below `Schwelle Off`. Analog
    // inputs do not use them, so a module without a digital input is not judged.
    void checkThresholds(int d, std::int32_t m, int n) {
        bool digital = false;
        // The lowest bit of the input's type cell is 0 for digital and 1 for analog. One digital
        // input among the four is enough for the thresholds to matter.
        for (int k = 0; k < 4; ++k)
            if ((cell(m + kSlotInput(k) + kInTyp) & 1) == 0) digital = true;
        if (!digital) return;
        // The comparison works on the raw cells; thresholdText() only supplies the millivolt
        // figures for the message.
        const std::int32_t on = cell(m + kSlotSchwelleOn);
        const std::int32_t off = cell(m + kSlotSchwelleOff);
        const std::string mod = deviceName(d) + "/" + caption(n);
        const std::string values = " (Schwelle On " + thresholdText(cfg_, n + kModSchwelleOn) +
                                   " mV, Schwelle Off " + thresholdText(cfg_, n + kModSchwelleOff) +
                                   " mV)";
        if (off > on)
            add(Severity::fehler, "schwelle-hysterese", n,
                mod + ": die Ausschaltschwelle liegt über der Einschaltschwelle" + values +
                    "; die digitalen Eingänge schalten zwischen beiden ständig hin und her. "
                    "Schwelle Off unter Schwelle On setzen.");
        else if (off == on)
            add(Severity::warnung, "schwelle-hysterese", n,
                mod + ": Ein- und Ausschaltschwelle sind gleich" + values +
                    "; ohne Hysterese flattern die digitalen Eingänge bei Signalen nahe der "
                    "Schwelle. Schwelle Off unter Schwelle On setzen.");
    }

    // A term's or an output's device source and element: the device must be
    // in the system and have an input module at the element's slot.
    void checkDeviceInput(const char* rule, int node, const std::string& who, std::int32_t src,
                          std::int32_t element) {
        // Sources from kQuelleMaster on count devices: kQuelleMaster is device 0, the next code
        // Slave 1. The device must be known to exist before its name or its module pattern is read
        // below.
        const int sd = src - kQuelleMaster;
        if (!deviceExists(sd)) {
            add(Severity::fehler, rule, node,
                who + " liest " + (sd == 0 ? "Master" : "Slave " + std::to_string(sd)) +
                    ", das es im System nicht gibt. Eine andere Quelle wählen oder das Gerät "
                    "hinzufügen.");
            return;
        }
        const auto& inputs = OptionLists::deviceInputs();
        // Checked before the element serves as an index into the list of input names. The finding
        // carries the fixed rule "code-unbekannt" and not the caller's rule, because the number
        // itself is wrong, whatever device it is read from.
        if (element < 0 || element >= static_cast<std::int32_t>(inputs.size())) {
            add(Severity::fehler, "code-unbekannt", node,
                who + " liest den Eingang Nr. " + std::to_string(element) + " von " +
                    deviceName(sd) +
                    ", den es nicht gibt (Datei beschädigt oder fremd). Das "
                    "Element neu wählen.");
            return;
        }
        // Four inputs belong to a slot, numbered through the device: element 5 lies in slot 1, the
        // first extension, and is the second input there (5 % 4 = 1).
        const int slot = element / 4;
        if (!hasModule(sd, slot, kModule4in4out))
            add(Severity::fehler, "eingang-fehlt", node,
                who + " liest " + inputs[static_cast<std::size_t>(element)] + " von " +
                    deviceName(sd) + ", aber " + deviceName(sd) + " hat " +
                    (slot == 0 ? std::string("kein Grundmodul")
                               : "keine Erweiterung " + std::to_string(slot) + " (4in4out)") +
                    ". Ein anderes Element wählen oder das Modul hinzufügen.");
    }

    // Checks nothing itself. The caller must have made sure that the device exists, the element is
    // in range and a 4in4out module sits in its slot; otherwise the cell read is not an input
    // type.
    bool inputIsAnalog(int sd, std::int32_t element) const {
        const int slot = element / 4;
        return (cell(slotAddress(sd, slot) + kSlotInput(element % 4) + kInTyp) & 1) != 0;
    }

    // Judges one output from its source, element, function and flags. An unknown source ends the
    // check; the other complaints do not stop it, so one output can yield several findings.
    void checkOutput(int d, int s, int w) {
        const std::int32_t a = slotAddress(d, s) + kSlotOutput(w);
        const int node = slotNode(d, s) + kModOutput(w);
        const std::string who = deviceName(d) + "/" + caption(slotNode(d, s)) + "/" + caption(node);
        const std::int32_t src = cell(a + kOutQuelle);
        const std::int32_t element = cell(a + kOutElement);
        const std::int32_t function = cell(a + kOutFunktion);
        const std::int32_t flags = cell(a + kOutFlags);
        const auto beyond = [&](const std::string& what, std::int32_t code) {
            add(Severity::fehler, "code-unbekannt", node,
                who + ": " + what + " " + std::to_string(code) +
                    " gibt es nicht (Datei beschädigt oder von einem fremden Programm). Den "
                    "Ausgang neu einstellen.");
        };
        // Returns here because the switch below treats whatever is not a named source as a device,
        // which holds only for codes within this range.
        if (src < 0 || src > kQuelleLastDevice) {
            beyond("die Quelle Nr.", src);
            return;
        }
        // The base module's fourth output reports the error status with a
        // function of its own.
        const bool statusOutput = s == 0 && w == 3 && function == kFunktionStatusAusgang;
        if (src != kQuelleNotUsed && !statusOutput &&
            (function < 0 ||
             function >= static_cast<std::int32_t>(OptionLists::outputFunctions().size())))
            beyond("die Funktion Nr.", function);
        // Three bits hold the behaviour on a radio error, so 0 to 7 can be stored, and 5 to 7 have
        // no meaning. This is judged even for an output that is not used.
        const std::int32_t onError = (flags >> kOutFlagBitErrorLow) & 7;
        if (onError > 4) beyond("das Verhalten bei Funkfehler Nr.", onError);
        // The low 16 bits are the pulse length, so a cell of 65536 counts as 0 here too. An unused
        // output is left alone.
        if (function == kFunktionImpuls && src != kQuelleNotUsed &&
            (cell(a + kOutAusgangswert) & 0xFFFF) == 0)
            add(Severity::warnung, "impuls-null", node,
                who +
                    ": die Funktion Impuls hat die Impulsdauer 0 ms; der Ausgang schaltet "
                    "nie sichtbar. Eine Impulsdauer eintragen.");
        const bool analogOut = (flags >> kOutFlagBitAnalog) & 1;
        switch (src) {
            case kQuelleStatus: {
                const auto& list = OptionLists::statusElements();
                // The range is tested first because the element indexes the list. Entries from 6
                // on refer to devices: element 6 is the Master, element 8 Slave 2. For entries
                // below 6, sd is negative and no device is looked up.
                if (element < 0 || element >= static_cast<std::int32_t>(list.size()))
                    beyond("das Statuselement Nr.", element);
                else if (const int sd = element - 6; sd >= 0 && !deviceExists(sd))
                    add(Severity::fehler, "quelle-geraet", node,
                        who + " meldet „" + list[static_cast<std::size_t>(element)] +
                            "“, aber dieses Gerät gibt es im System nicht. Ein anderes "
                            "Statuselement wählen oder das Gerät hinzufügen.");
                break;
            }
            case kQuelleGlobaleFlags:
                if (element < 0 || element >= 4) beyond("das globale Flag Nr.", element);
                break;
            case kQuelleKombination:
                // The number refers to the combinations of the same module. It must be in range
                // before combinationUsed() turns it into an address.
                if (element < 0 || element >= 4)
                    beyond("die Kombination Nr.", element);
                else if (!combinationUsed(d, s, element))
                    add(Severity::warnung, "kombination-leer", node,
                        who + " folgt der Kombination Nr." + std::to_string(element + 1) +
                            ", die keinen benutzten Term hat; der Ausgang schaltet nie. Die "
                            "Kombination einstellen oder eine andere Quelle wählen.");
                break;
            case kQuelleFestwert:
            case kQuelleNotUsed:
                break;
            default:
                checkDeviceInput("quelle-geraet", node, who, src, element);
                // checkDeviceInput() reports problems but returns nothing, so its conditions are
                // tested again before inputIsAnalog() reads the input's type. Below 20, with four
                // inputs to a slot, the slot stays within 0 to 4. An input already reported as
                // missing thus gets no second finding about its type.
                if (deviceExists(src - kQuelleMaster) && element >= 0 && element < 20 &&
                    hasModule(src - kQuelleMaster, element / 4, kModule4in4out) &&
                    analogOut != inputIsAnalog(src - kQuelleMaster, element))
                    add(Severity::hinweis, "analog-digital", node,
                        who + " ist " + (analogOut ? "analog" : "digital") + ", liest aber " +
                            "den " + (analogOut ? "Digitaleingang " : "Analogeingang ") +
                            OptionLists::deviceInputs()[static_cast<std::size_t>(element)] +
                            " von " + deviceName(src - kQuelleMaster) +
                            ". Prüfen, ob das so gewollt ist.");
                break;
        }
    }

    // One term with its used bit set is enough. What that term asks for is judged in
    // checkCombination(), not here.
    bool combinationUsed(int d, int s, int c) const {
        const std::int32_t k = slotAddress(d, s) + kSlotKombination(c);
        for (int t = 0; t < 4; ++t)
            if ((cell(k + kKombiTerm(t) + kKombiTermFlags) >> kKombiBitUsed) & 1) return true;
        return false;
    }

    void checkCombination(int d, int s, int c) {
        const std::int32_t k = slotAddress(d, s) + kSlotKombination(c);
        const int node = slotNode(d, s) + kModKombination(c);
        const std::string comb =
            deviceName(d) + "/" + caption(slotNode(d, s)) + "/" + caption(node);
        // The last used term has to be known before the terms are judged, since the operator of a
        // term matters only when another used term follows. With terms 1 and 3 in use, term 2 is
        // skipped, the operator of term 1 is checked and that of term 3 is not. Without a used
        // term the value stays -1 and the loop below does not run.
        int lastUsed = -1;
        for (int t = 0; t < 4; ++t)
            if ((cell(k + kKombiTerm(t) + kKombiTermFlags) >> kKombiBitUsed) & 1) lastUsed = t;
        for (int t = 0; t <= lastUsed; ++t) {
            const std::int32_t flags = cell(k + kKombiTerm(t) + kKombiTermFlags);
            if (((flags >> kKombiBitUsed) & 1) == 0) continue;
            // Source and element share one 16-bit word, the source in the high byte: 0x0305 is
            // source 3, element 5. Both lie between 0 and 255, so the tests below need no check
            // for negative values, unlike those in checkOutput().
            const std::int32_t word = cell(k + kKombiTerm(t)) & 0xFFFF;
            const std::int32_t src = word >> 8;
            const std::int32_t element = word & 0xFF;
            const std::string who = comb + ", Term " + std::to_string(t + 1);
            const auto beyond = [&](const std::string& what, std::int32_t code) {
                add(Severity::fehler, "code-unbekannt", node,
                    who + ": " + what + " " + std::to_string(code) +
                        " gibt es nicht (Datei beschädigt oder von einem fremden Programm). Den "
                        "Term neu einstellen.");
            };
            if (t < lastUsed && (flags & kKombiOperatorMask) == 3) beyond("die Verknüpfung Nr.", 3);
            switch (src) {
                case kQuelleStatus: {
                    const auto& list = OptionLists::statusElements();
                    if (element >= static_cast<std::int32_t>(list.size()))
                        beyond("das Statuselement Nr.", element);
                    else if (const int sd = element - 6; sd >= 0 && !deviceExists(sd))
                        add(Severity::fehler, "quelle-geraet", node,
                            who + " fragt „" + list[static_cast<std::size_t>(element)] +
                                "“ ab, aber dieses Gerät gibt es im System nicht. Den Term "
                                "ändern oder das Gerät hinzufügen.");
                    break;
                }
                case kQuelleGlobaleFlags:
                    if (element >= 4) beyond("das globale Flag Nr.", element);
                    break;
                // A combination may ask for another one of its module, but not for itself, as its
                // result would then be its own input.
                case kQuelleKombination:
                    if (element >= 4)
                        beyond("die Kombination Nr.", element);
                    else if (element == c)
                        add(Severity::fehler, "kombination-selbst", node,
                            who +
                                " fragt die eigene Kombination ab; das Ergebnis hängt von sich "
                                "selbst ab. Den Term ändern.");
                    break;
                // The source has not been checked against a range yet, as it has in checkOutput(),
                // so device sources are told apart from unknown codes here.
                default:
                    if (src >= kQuelleMaster && src <= kQuelleLastDevice)
                        checkDeviceInput("quelle-geraet", node, who, src, element);
                    else
                        beyond("die Quelle Nr.", src);
                    break;
            }
        }
    }

    // Only the low byte of the two cells counts, both for the number of bytes to send and for the
    // baud rate, which is a position in the list of rates. With a list of n rates, codes 0 to n -
    // 1 are valid.
    void checkRsModule(int d, int s) {
        const std::int32_t m = slotAddress(d, s);
        const int node = slotNode(d, s);
        if ((cell(m + kRsMaxTxD) & 0xFF) == 0)
            add(Severity::hinweis, "rs-keine-daten", node,
                deviceName(d) + "/" + caption(node) +
                    ": Tx-Byte max. ist 0; das Gerät sendet keine Daten der seriellen "
                    "Schnittstelle. Die Zahl der Bytes eintragen, die es senden soll.");
        const auto& rates = OptionLists::baudRates();
        const std::int32_t baud = cell(m + kRsBaudrate) & 0xFF;
        if (baud >= static_cast<std::int32_t>(rates.size()))
            add(Severity::fehler, "code-unbekannt", node,
                deviceName(d) + "/" + caption(node) + ": die Baudrate Nr. " + std::to_string(baud) +
                    " gibt es nicht (Datei beschädigt oder von einem fremden Programm). Die "
                    "Baudrate neu wählen.");
    }

    const Configuration& cfg_;
    bool fileCompatible_;
    int devices_ = 0;
    int device_ = -1;  // the device being checked; -1 for the system
    std::vector<CellTooWide> wide_;
};

}  // namespace

// Both edges belong to a band, so 868,600,000 Hz still has the 1 % limit. A frequency between two
// bands, such as 868,650,000 Hz, gets a default RadioBand, whose empty name callers use to
// recognise it.
RadioBand radioBandOf(std::int64_t hz) {
    for (const RadioBand& b : kBands)
        if (hz >= b.lowHz && hz <= b.highHz) return b;
    return RadioBand{};
}

// The system keeps a frequency text for both bands; the band cell decides which one applies, and
// the other is not looked at.
std::int64_t systemFrequencyHz(const Configuration& cfg) {
    const bool band868 = cfg.cfgImage[kAddrFrequenzband] != 0;
    const std::string& text = cfg.nodeValues[band868 ? kNodeFrequenz868 : kNodeFrequenz434].text;
    try {
        return strToInt(trim(text));
    } catch (const EConvertError&) {
        // A text that is no number is not an error here: 0 Hz lies in no band, so the duty-cycle
        // check goes on with the default limit.
        return 0;
    }
}

// Both periods are kept at 1 ms or more, so the divisions below cannot meet a zero. With 400 ms of
// air time, a report period of 60000 ms, a cycle of 5000 ms and a cadence of 2, the shortest
// period is 10000 ms, the regular share 0.67 % and the worst 4 %.
std::vector<DutyCycle> dutyCycles(const SlotPlan& plan) {
    std::vector<DutyCycle> out;
    for (const SlotPlanRow& r : plan.rows) {
        DutyCycle c;
        c.device = r.device;
        c.airMs = r.airMs;
        // Every device has one slot per cycle; without changes it reports
        // once per report interval, with changes as often as the shortest
        // send cadence lets it, but never more than once a cycle.
        c.regularPeriodMs = std::max<std::int64_t>(plan.reportPeriodMs, 1);
        // The inner minimum caps the cadence at the report period, since a device reports that
        // often anyway; the outer maximum then keeps the result from falling below one cycle. A
        // cadence of 0 counts as 1.
        c.shortestPeriodMs = std::max<std::int64_t>(
            std::min<std::int64_t>(c.regularPeriodMs,
                                   std::max(1, plan.sendungstakt) * plan.cycleMs),
            std::max<std::int64_t>(plan.cycleMs, 1));
        c.regularPercent = 100.0 * r.airMs / static_cast<double>(c.regularPeriodMs);
        c.worstPercent = 100.0 * r.airMs / static_cast<double>(c.shortestPeriodMs);
        out.push_back(c);
    }
    return out;
}

namespace {

// The worst first; within a severity the system, then device by device.
std::vector<Finding> ordered(std::vector<Finding> findings) {
    // Relies on Severity listing its values from worst to mildest. The sort must be stable:
    // findings of equal severity keep the order in which run() added them.
    std::stable_sort(findings.begin(), findings.end(),
                     [](const Finding& a, const Finding& b) { return a.severity < b.severity; });
    return findings;
}

}  // namespace

// For callers that already have a slot plan. It must belong to the same configuration, because its
// device numbers are used to look up names and nodes there.
std::vector<Finding> checkSystem(const Configuration& cfg, const SlotPlan& plan,
                                 bool fileCompatible) {
    Checker c(cfg, fileCompatible);
    c.run(&plan);
    return ordered(std::move(c.findings));
}

std::vector<Finding> checkSystem(const Configuration& cfg, bool fileCompatible) {
    // Built outside the try block so that the handler can still use it when computing the slot
    // plan fails. The checks then run without timing.
    Checker c(cfg, fileCompatible);
    try {
        const SlotPlan plan = computeSlotPlan(cfg);
        c.run(&plan);
    } catch (const EConvertError&) {
        // A damaged spreading factor: the check names it; there is no timing.
        c.run(nullptr);
    }
    return ordered(std::move(c.findings));
}

}  // namespace zr80
