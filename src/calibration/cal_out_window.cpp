/*
 * Turns the operator's entries into words of one output record in the calibration page and keeps
 * the hardware output running while this happens. opening() picks the channel, sets base_ and
 * reads the page, so it has to run before word() and setWord() reach the right record. An accepted
 * range edit is converted to device units, stored with setWord() and followed by calcoutparam(),
 * which derives the custom scale, the custom offset and the code to send. The timer sends that
 * code with the current mode, while the two buttons check the record with recordFits() and write
 * the page. k_ ties field numbers to mV and has to match the chosen unit before a field is read.
 */
#include "calibration/cal_out_window.h"

#include <cstdio>
#include <utility>

#include "base/rounding.h"
#include "device/connection.h"
#include "device/message.h"
#include "device/protocol.h"
#include "device/transfers.h"

namespace zr80::calibration {

namespace p = protocol;

namespace {

// The mask keeps the result at two digits, so a value such as 0x1FF prints as "FF" and the buffer
// cannot be outgrown.
std::string hex2(int v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X", v & 0xFF);
    return buf;
}

// Range bounds are stored as signed words: the tool writes a negative
// output minimum as its two's complement.
std::int64_t signedWord(int v) {
    // Masking first makes -300 and its stored form 65236 give the same result, -300. 32767 stays
    // as it is, and 32768 becomes -32768.
    const int w = v & 0xFFFF;
    return w >= 0x8000 ? w - 0x10000 : w;
}

}  // namespace

CalOutWindow::CalOutWindow(device::Connection& connection, device::Transfers& transfers,
                           std::function<void()> beep)
    : CalibrationWindow(ChannelKind::output, connection, transfers, std::move(beep)) {
    RBU.checked = true;
    RBtyp1.checked = true;
    Esollwert.text = "10000";
    Emesswert.text = "10000";
    Ecal_outmax.text = "10000";
    Ecal_outmin.text = "0";
    Ecal_out_mymax.text = "10000";
    Ecal_out_mymin.text = "0";
    for (TextCtl& u : units)
        u.text = "mV";
    Bcoff.text = "setze cscale/coff";

    using K = ControlSet::Kind;
    controls_.addDisplay("Lausgang", &Lausgang);
    // Both unit buttons share one handler. It looks at RBI alone to find the unit, so it does not
    // matter which of the two was operated.
    const std::vector<CheckCtl*> unit{&RBU, &RBI};
    controls_.add(
        "RBU", K::radio, &RBU, {}, [this] { RBUChange(); }, unit);
    controls_.add(
        "RBI", K::radio, &RBI, {}, [this] { RBUChange(); }, unit);
    const std::vector<CheckCtl*> typ{&RBtyp1, &RBtyp2, &RBtyp3};
    // Calibration is possible only in mode 0 and with a page that was read. BcalClick tests the
    // mode again, so the button state is not the only guard.
    const auto modeChanged = [this] { Bcal.enabled = mode() == 0 && pageRead_; };
    controls_.add("RBtyp1", K::radio, &RBtyp1, {}, modeChanged, typ);
    controls_.add("RBtyp2", K::radio, &RBtyp2, {}, modeChanged, typ);
    controls_.add("RBtyp3", K::radio, &RBtyp3, {}, modeChanged, typ);
    controls_.add("Esollwert", K::edit, &Esollwert, {}, [this] { EsollwertEditingDone(); });
    controls_.add("Emesswert", K::edit, &Emesswert, {}, [this] { EmesswertEditingDone(); });
    controls_.add("Ecal_outmax", K::edit, &Ecal_outmax, {}, [this] { Ecal_outmaxEditingDone(); });
    controls_.add("Ecal_outmin", K::edit, &Ecal_outmin, {}, [this] { Ecal_outminEditingDone(); });
    controls_.add("Ecal_out_mymax", K::edit, &Ecal_out_mymax, {},
                  [this] { Ecal_out_mymaxEditingDone(); });
    controls_.add("Ecal_out_mymin", K::edit, &Ecal_out_mymin, {},
                  [this] { Ecal_out_myminEditingDone(); });
    for (std::size_t i = 0; i < units.size(); ++i)
        controls_.addDisplay(kUnitNames[i], &units[i]);
    controls_.add("CBinvert", K::check, &CBinvert, {}, [this] { CBinvertChange(); });
    controls_.add("CBschwellwert", K::check, &CBschwellwert, {}, [this] { CBschwellwertChange(); });
    controls_.add("Bcal", K::button, &Bcal, {}, [this] { BcalClick(); });
    controls_.add("Bpara", K::button, &Bpara, {}, [this] { BparaClick(); });
    controls_.addDisplay("LlastAnswer", &LlastAnswer, {&Pdiagnose});
    controls_.add("TimerOnOff", K::check, &TimerOnOff, {&Pdiagnose},
                  [this] { setTimer(TimerOnOff.checked); });
    // An edit here goes straight into the record without calcoutparam(), so the next range, target
    // or measurement edit replaces it with the derived value. A negative number is accepted at
    // this point and refused by recordFits() before a page write.
    controls_.add("cscale", K::edit, &cscale, {&Pdiagnose},
                  [this] { setWord(kRecCustomScale, static_cast<int>(fieldValue(cscale.text))); });
    controls_.add("coff", K::edit, &coff, {&Pdiagnose},
                  [this] { setWord(kRecCustomOffset, static_cast<int>(fieldValue(coff.text))); });
    // Stores both diagnostic fields in one step and refreshes the record line, which the two
    // single edits above leave as it was.
    controls_.add("Bcoff", K::button, &Bcoff, {&Pdiagnose}, [this] {
        setWord(kRecCustomScale, static_cast<int>(fieldValue(cscale.text)));
        setWord(kRecCustomOffset, static_cast<int>(fieldValue(coff.text)));
        showRecord();
    });
    controls_.addDisplay("Lrecord", &Lrecord, {&Pdiagnose});
}

// For output 1 of the base module base_ is 256, so its scale is word 256 and its output maximum
// word 270.
int CalOutWindow::word(int offset) const {
    return transfers_.calValue(static_cast<std::size_t>(base_ + offset));
}

// Changes the page held by transfers_. BcalClick and BparaClick are the handlers here that go on
// to write it to the device.
void CalOutWindow::setWord(int offset, int value) {
    transfers_.setCalValue(static_cast<std::size_t>(base_ + offset), value);
}

// Falls back to 0 when neither RBtyp2 nor RBtyp3 is checked. The number is also what the timer
// sends as the output mode.
int CalOutWindow::mode() const {
    return RBtyp3.checked ? 2 : RBtyp2.checked ? 1 : 0;
}

// Runs for a newly chosen output and again after a successful calibration write, so it rebuilds
// the names, buttons, fields and timer state from scratch. openChannel() comes first because base_
// and the names depend on channel_.
void CalOutWindow::opening() {
    openChannel();
    base_ = outputRecordBase(channel_);
    const std::string device = deviceName(channel_.device);
    const std::string output = outputName(channel_);
    Lausgang.text = output;
    Bcal.text = "Kalibriere " + output;
    Bpara.text = "Parametriere " + output;
    if (channel_.module != 0) {
        // The exchange would move another output than the record belongs to.
        Bcal.enabled = Bpara.enabled = false;
        TimerOnOff.checked = false;
        closeOffExtensionModule();
        return;
    }
    changed();

    // After a failed read both buttons stay disabled, and the record and the fields below are left
    // alone. The timer is still started at the end.
    const bool read = readPage();
    Bpara.enabled = read;
    Bcal.enabled = read && mode() == 0;

    info("Kalibrierung und Einstellung " + device + "." + output + ".");
    info("");
    info(
        "1. Einen Sollwert im oberen Messbereich eingeben, jedoch nicht übersteuern (Messwert "
        "beobachten). Der Ausgangsbereich ist vom Hardware-Ausgangsnetzwerk abhängig");
    info("2. den Wert an Ausgang " + output + " messen und darunter eintragen.");
    info("Erst danach den Button \"Kalibriere\" drücken!");
    info("");
    info("(zur Parametrierung den Button \"Parametriere\" drücken)");

    if (read && (word(kRecFlags) & 0xFF) == 0xFF) {
        // An erased record (its flags word, eight bits, all set): nothing
        // stored for this output yet. It starts
        // from the plain voltage output over 0 to 10 V, so that the page
        // holds what the window shows.
        const std::pair<int, int> plain[] = {
            {kRecScale, kUnity},       {kRecFlags, 0},        {kRecInMin, 0},  {kRecInMax, 3000},
            {kRecCustomScale, kUnity}, {kRecCustomOffset, 0}, {kRecOutMin, 0}, {kRecOutMax, 12000}};
        // Offsets missing from the list, such as 2 and 3, keep what was read. The input maximum
        // 3000 and the output maximum 12000 both appear as 10000 mV in the fields.
        for (const auto& [offset, value] : plain)
            setWord(offset, value);
        info("");
        info(kMsgErasedRecord);
    }
    if (read) {
        // What the device holds for this output, not what the fields held
        // from the last output: the page changes only by the operator's edits.
        const int flags = word(kRecFlags);
        CBinvert.checked = (flags & kFlagInvert) != 0;
        CBschwellwert.checked = (flags & kFlagThreshold) != 0;
        RBI.checked = (flags & kFlagCurrent) != 0;
        RBU.checked = !RBI.checked;
        // Has to come before the conversions below, because it sets k_ from the flag just read.
        showUnit();
        // The target is not part of the record: it carries over from the previous output in mV, so
        // 10000 shows as 20000 in µA. The measured value is likewise left as it was.
        Esollwert.text = std::to_string(target_ * k_);
        Ecal_outmax.text = std::to_string(fieldOfInputUnits(signedWord(word(kRecInMax)), k_));
        Ecal_outmin.text = std::to_string(fieldOfInputUnits(signedWord(word(kRecInMin)), k_));
        Ecal_out_mymax.text = std::to_string(fieldOfOutputUnits(signedWord(word(kRecOutMax)), k_));
        Ecal_out_mymin.text = std::to_string(fieldOfOutputUnits(signedWord(word(kRecOutMin)), k_));
        // Shown as stored. calcoutparam() is not called on opening, since it would overwrite
        // custom values set by hand.
        cscale.text = std::to_string(word(kRecCustomScale));
        coff.text = std::to_string(word(kRecCustomOffset));
        showRecord();
    }
    // Set before the timer starts, so that the first exchange already sends the code of the
    // current target, 12000 for 10000 mV.
    outputCode_ = outputCode(target_);
    TimerOnOff.checked = true;
    setTimer(true);
    changed();
}

// The factor is 2 for current because 20000 µA stand for the same signal as 10000 mV. Labels and
// k_ change together here, so they cannot disagree.
void CalOutWindow::showUnit() {
    k_ = RBI.checked ? 2 : 1;
    for (TextCtl& u : units)
        u.text = RBI.checked ? "µA" : "mV";
}

// Reads the flags word, changes one bit and stores it. Clearing 0x02 in 0x07 leaves 0x05; clearing
// also drops anything above bit 7, while setting keeps it.
void CalOutWindow::setFlag(int bit, bool on) {
    const int flags = word(kRecFlags);
    // Clearing keeps eight bits, as the device's flags have.
    setWord(kRecFlags, on ? (flags | bit) : (flags & (0xFF & ~bit)));
}

// k_ has to change before the handlers run, since each of them converts with it. After a switch to
// current, an input maximum of 10000 is stored as 1500 instead of 3000. Each accepted field
// recalculates, and only the last of those calculations sees all the ranges in the new unit.
void CalOutWindow::RBUChange() {
    showUnit();
    setFlag(kFlagCurrent, RBI.checked);
    // The numbers in the fields stay and are read in the new unit.
    EsollwertEditingDone();
    Ecal_outmaxEditingDone();
    Ecal_outminEditingDone();
    Ecal_out_mymaxEditingDone();
    Ecal_out_myminEditingDone();
}

void CalOutWindow::CBinvertChange() {
    setFlag(kFlagInvert, CBinvert.checked);
    showRecord();
}

void CalOutWindow::CBschwellwertChange() {
    setFlag(kFlagThreshold, CBschwellwert.checked);
    showRecord();
}

// target_ is kept in mV whatever the unit, and the field is rewritten from it. An entry of 10001
// µA gives 5000.5, rounds to 5000 and shows as 10000. A refused entry leaves target_ and the
// running output code unchanged.
void CalOutWindow::EsollwertEditingDone() {
    const std::int64_t v = fieldValue(Esollwert.text);
    const std::int64_t target = targetOfField(v, k_);
    // The output takes 16 bits: a target beyond them would go out cut.
    if (!targetFits(target)) {
        refuseField(Esollwert, "Sollwert", "lässt sich nicht ausgeben", v, targetLimits(k_),
                    target_ * k_);
        return;
    }
    target_ = target;
    Esollwert.text = std::to_string(target_ * k_);
    calcoutparam();
}

// Text that is no integer becomes 0 and shows as 0. calcoutparam() then reads the field again and
// uses 1 in its place, without changing what is shown.
void CalOutWindow::EmesswertEditingDone() {
    measured_ = fieldValue(Emesswert.text);
    Emesswert.text = std::to_string(measured_);
    calcoutparam();
}

std::string CalOutWindow::unitName() const {
    return k_ == 1 ? "mV" : "µA";
}

// The caller works out `kept` from the value still in force, so that the field and the stored
// state agree again after the refusal. Nothing is stored here.
void CalOutWindow::refuseField(EditCtl& field, const std::string& what, const char* why,
                               std::int64_t v, const FieldLimits& limits, std::int64_t kept) {
    const std::string unit = " " + unitName();
    warn("!!! " + what + " " + std::to_string(v) + unit + " " + why + ": erlaubt sind " +
         std::to_string(limits.min) + " bis höchstens " + std::to_string(limits.max) + unit +
         " - es bleibt " + std::to_string(kept) + unit + " !!!");
    field.text = std::to_string(kept);
}

// Shared by the four range fields; `input` selects the scale. 10000 mV become 3000 units for an
// input bound and 12000 for an output bound. The largest output bound in mV is 27306, which gives
// 32767, whereas 27307 would give 32768 and is refused.
void CalOutWindow::rangeField(EditCtl& field, int offset, bool input) {
    const std::int64_t v = fieldValue(field.text);
    const std::int64_t stored = input ? inputUnitsOf(v, k_) : outputUnitsOf(v, k_);
    // The device reads a range bound as a signed word: beyond it the bound
    // would come back with the other sign.
    if (!fitsRangeWord(stored)) {
        // The record has not been touched yet, so this is the bound that stays in force and goes
        // back into the field.
        const std::int64_t old = signedWord(word(offset));
        refuseField(field,
                    std::string(input ? "Eingangsbereich " : "Ausgangsbereich ") +
                        (offset == kRecInMax || offset == kRecOutMax ? "max" : "min"),
                    "passt nicht in die Kalibrierdaten", v,
                    input ? inputRangeLimits(k_) : outputRangeLimits(k_),
                    input ? fieldOfInputUnits(old, k_) : fieldOfOutputUnits(old, k_));
        return;
    }
    // A negative bound is passed on as a negative int. signedWord() gives the same number back
    // whether it is held like that or as a 16-bit word.
    setWord(offset, static_cast<int>(stored));
    // Shown from the stored units, so the operator sees what rounding left: 10001 mV give 3000
    // units and come back as 10000.
    field.text =
        std::to_string(input ? fieldOfInputUnits(stored, k_) : fieldOfOutputUnits(stored, k_));
    calcoutparam();
}

void CalOutWindow::Ecal_outmaxEditingDone() {
    rangeField(Ecal_outmax, kRecInMax, true);
}
void CalOutWindow::Ecal_outminEditingDone() {
    rangeField(Ecal_outmin, kRecInMin, true);
}
void CalOutWindow::Ecal_out_mymaxEditingDone() {
    rangeField(Ecal_out_mymax, kRecOutMax, false);
}
void CalOutWindow::Ecal_out_myminEditingDone() {
    rangeField(Ecal_out_mymin, kRecOutMin, false);
}

// Works from the ranges in the record and not from the fields, so a refused entry cannot influence
// the result. With 0 to 3000 in and 0 to 12000 out, the custom scale is 8192 and the custom offset
// 0.
void CalOutWindow::calcoutparam() {
    const std::int64_t inMax = signedWord(word(kRecInMax));
    const std::int64_t inMin = signedWord(word(kRecInMin));
    info("Rohmax: " + std::to_string(inMax) + " Rohmin: " + std::to_string(inMin));
    const OutputParameters r =
        outputParameters(inMin, inMax, signedWord(word(kRecOutMin)), signedWord(word(kRecOutMax)));
    info("offset: " + std::to_string(r.offset));
    info("Rohbereich: " + std::to_string(r.span) + " Endbereich: " + std::to_string(r.end));
    info("ergibt: " + std::to_string(r.customScale));
    // These results are stored without a size check. Equal input bounds can give a scale far
    // beyond 65535, and recordFits() then stops the page write.
    setWord(kRecCustomScale, static_cast<int>(r.customScale));
    setWord(kRecCustomOffset, static_cast<int>(r.customOffset));
    cscale.text = std::to_string(r.customScale);
    coff.text = std::to_string(r.customOffset);
    measured_ = fieldValue(Emesswert.text);
    if (measured_ == 0) measured_ = 1;
    outputCode_ = outputCode(target_);
    showRecord();
}

// Words are shown unsigned, so a bound of -300 reads 65236.
void CalOutWindow::showRecord() {
    std::string text;
    for (int i = 0; i < kRecordWords; ++i)
        text += (i ? " " : "") + std::to_string(word(i) & 0xFFFF);
    Lrecord.text = text;
}

void CalOutWindow::TimerexchangeTimer() {
    // A code beyond 16 bits never goes out cut; the target field refuses it.
    if (!mayExchange() || !fitsWord(outputCode_)) return;
    const device::Link& link = connection_.link();
    // On failure exchange() has already stopped the timer and reported the loss, so nothing more
    // is done. The mode is read at each tick, the output number is sent counting from 0, and the
    // cast loses nothing after the check above.
    if (!exchange([this](device::Link& l) {
            l.setOUTPUT(static_cast<std::uint8_t>(mode()), channel_.number - 1,
                        static_cast<std::uint16_t>(outputCode_));
        }))
        return;
    Bcal.enabled = mode() == 0 && pageRead_;
    // An answer to another command leaves the line as it was. The same eight bytes are shown
    // twice, as hex and as four big-endian words, so 2E E0 also appears as 12000.
    if (link.lastAnswer()[p::kAnsCommand] == p::kCmdSetOutput) {
        std::string bytes;
        std::string values;
        for (std::size_t i = 0; i < 8; ++i)
            bytes += hex2(link.lastAnswer()[p::kAnsOutputValues + i]) + " ";
        for (std::size_t i = 0; i < 4; ++i)
            values +=
                std::to_string(device::get16be(link.lastAnswer(), p::kAnsOutputValues + 2 * i)) +
                " ";
        LlastAnswer.text = bytes + "| " + values;
    }
    changed();
}

// The scale is a parameter so that BcalClick can test a new one before storing it. The first word
// that does not fit is reported and ends the check.
bool CalOutWindow::recordFits(std::int64_t scale) {
    struct Check {
        const char* what;
        std::int64_t value;
        bool fits;
    };
    // Range bounds pass either as negative numbers or as their 16-bit form, while the other words
    // must lie within 0 to 65535.
    const Check checks[] = {
        {"Kalibrierfaktor", scale, fitsWord(scale)},
        {"Skalierung", word(kRecCustomScale), fitsWord(word(kRecCustomScale))},
        {"Offset", word(kRecCustomOffset), fitsWord(word(kRecCustomOffset))},
        {"Eingangsbereich min", word(kRecInMin), fitsSignedWord(word(kRecInMin))},
        {"Eingangsbereich max", word(kRecInMax), fitsSignedWord(word(kRecInMax))},
        {"Ausgangsbereich min", word(kRecOutMin), fitsSignedWord(word(kRecOutMin))},
        {"Ausgangsbereich max", word(kRecOutMax), fitsSignedWord(word(kRecOutMax))},
    };
    for (const Check& c : checks)
        if (!c.fits) {
            warn("!!! " + std::string(c.what) + " " + std::to_string(c.value) +
                 " passt nicht in die Kalibrierdaten - nichts gespeichert. Bitte die Eingaben "
                 "prüfen !!!");
            return false;
        }
    return true;
}

void CalOutWindow::BcalClick() {
    if (mode() != 0 || !mayWrite()) return;
    // Stopped before the page is written, so that no timed exchange falls into the transfer. Each
    // path from here starts it again, unless the reopened window finds an extension module.
    setTimer(false);
    // A target of 10000 mV measured as 9800 mV gives 8359. A measurement of 0 counts as 1 and
    // gives 81920000, which recordFits() refuses.
    const std::int64_t scale = calibrationScale(target_, measured_, k_);
    if (!recordFits(scale)) {
        setTimer(true);
        changed();
        return;
    }
    setWord(kRecScale, static_cast<int>(scale));
    changed();
    writePageAndReopen("write calibration data... done");
}

// Writes the record as it stands, without a new calibration scale and without reopening the
// window. The mask keeps the stored scale within a word, so only the other entries can fail the
// check, and writePage() runs only if they pass.
void CalOutWindow::BparaClick() {
    if (!mayWrite()) return;
    setTimer(false);
    if (recordFits(word(kRecScale) & 0xFFFF) && writePage())
        info("write output signal parameters... done");
    showRecord();
    setTimer(true);
    changed();
}

}  // namespace zr80::calibration
