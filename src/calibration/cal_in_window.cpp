/*
 * Calibrates one analog input against a nominal signal. opening() sets up the texts and reads the
 * calibration page, TimerReadTimer() then keeps the readings current, and BwriteClick() makes a
 * factor from the nominal voltage and the latest raw reading and has the page written. lastRaw_
 * joins the last two: the timer sets it, the click uses it. The buttons are enabled only after the
 * page has been read, and a click passes all its checks before it changes a page value.
 */
#include "calibration/cal_in_window.h"

#include "device/connection.h"
#include "device/message.h"
#include "device/protocol.h"
#include "device/transfers.h"

namespace zr80::calibration {

namespace p = protocol;

CalInWindow::CalInWindow(device::Connection& connection, device::Transfers& transfers,
                         std::function<void()> beep)
    : CalibrationWindow(ChannelKind::input, connection, transfers, std::move(beep)) {
    ME_KalIn_U.text = std::to_string(kNominalVoltage);
    ME_KalIn_I.text = std::to_string(kNominalCurrent);
    Lsoll.text = "soll: 3000";
    LADroh.text = "4095";
    LADcal.text = "3000";
    Bwrite.text = "write_cal";

    using K = ControlSet::Kind;
    controls_.addDisplay("Leingang", &Leingang);
    controls_.add("ME_KalIn_U", K::edit, &ME_KalIn_U, {}, [this] { ME_KalIn_UEditingDone(); });
    controls_.add("ME_KalIn_I", K::edit, &ME_KalIn_I, {}, [this] { ME_KalIn_IEditingDone(); });
    controls_.addDisplay("Lsoll", &Lsoll);
    controls_.addDisplay("LADroh", &LADroh);
    controls_.addDisplay("LADcal", &LADcal);
    // Shares its handler with Bwrite in the diagnostics, so both buttons go through the same
    // checks.
    controls_.add("BOK", K::button, &BOK, {}, [this] { BwriteClick(); });
    controls_.addDisplay("Mflash", &Mflash, {&Pdiagnose});
    controls_.add("Bwrite", K::button, &Bwrite, {&Pdiagnose}, [this] { BwriteClick(); });
    for (std::size_t i = 0; i < 4; ++i) {
        // The control names count from 1, the arrays from 0: "LADroh1" is LADrohN[0].
        controls_.addDisplay("LADroh" + std::to_string(i + 1), &LADrohN[i], {&Pdiagnose});
        controls_.addDisplay("LADcal" + std::to_string(i + 1), &LADcalN[i], {&Pdiagnose});
    }
}

void CalInWindow::opening() {
    openChannel();
    const std::string device = deviceName(channel_.device);
    const std::string input = inputName(channel_);
    Leingang.text = input;
    BOK.text = "Kalibriere " + input;
    // A reading left from an earlier opening may belong to another input and must not enter this
    // one's factor.
    lastRaw_ = 0;
    // An input on an extension module leaves here with both buttons off, before the page read and
    // the start of the timer below.
    if (channel_.module != 0) {
        BOK.enabled = Bwrite.enabled = false;
        Mflash.lines.clear();
        info("");
        closeOffExtensionModule();
        return;
    }

    changed();
    const bool read = readPage();
    // Cleared even when the read failed, so that no words of an earlier page stay on show.
    Mflash.lines.clear();
    if (read)
        for (int i = 0; i < kPageWords; ++i)
            Mflash.lines.push_back(
                std::to_string(i) + ":  " +
                std::to_string(transfers_.calValue(static_cast<std::size_t>(i))));
    // Without the page nothing may be written over it.
    BOK.enabled = Bwrite.enabled = read;

    info("");
    info("Kalibrierung Eingang " + device);
    info("");
    info("An den Eingang " + input +
         " eine kalibrierte Spannung von 10,00V bzw. anlegen bzw. einen kalibrierten Strom von "
         "20,00mA einspeisen!");
    info("Erst danach den Button \"Kalibriere\" drücken");
    setTimer(true);
    changed();
}

// Rewrites voltage, current and target from one set of values, so the three agree whichever field
// was edited.
void CalInWindow::showFields(const InputFields& f) {
    ME_KalIn_U.text = std::to_string(f.voltage);
    ME_KalIn_I.text = std::to_string(f.current);
    Lsoll.text = "soll: " + std::to_string(f.target);
}

void CalInWindow::ME_KalIn_UEditingDone() {
    showFields(fieldsFromVoltage(ME_KalIn_U.text));
}

void CalInWindow::ME_KalIn_IEditingDone() {
    showFields(fieldsFromCurrent(ME_KalIn_I.text));
}

void CalInWindow::TimerReadTimer() {
    if (!mayExchange()) return;
    const device::Link& link = connection_.link();
    // Noted before the request: if the counter has not moved afterwards, lastAnswer() still holds
    // an older message.
    const std::uint8_t before = link.messageCounter();
    if (!exchange([](device::Link& l) { l.readINPUT(); })) return;
    // Only an answer to this request holds readings.
    if (link.messageCounter() == before || link.lastAnswer()[p::kAnsCommand] != p::kCmdReadInput)
        return;
    // One answer carries all four inputs, each as a raw reading followed two bytes later by the
    // calibrated one.
    for (std::size_t k = 0; k < 4; ++k) {
        const std::size_t at = p::kAnsPayload + p::kAnsInputStride * k;
        const int raw = device::get16be(link.lastAnswer(), at);
        const int cal = device::get16be(link.lastAnswer(), at + 2);
        LADrohN[k].text = std::to_string(raw);
        LADcalN[k].text = std::to_string(cal);
        // channel_.number counts from 1 and k from 0, so input 3 is met at k = 2. Only the
        // selected input may set lastRaw_.
        if (static_cast<int>(k) == channel_.number - 1) {
            lastRaw_ = raw;
            LADroh.text = std::to_string(raw);
            LADcal.text = std::to_string(cal);
        }
    }
    changed();
}

// Callers return right after this, before setCalValue() and with the timer still running, so the
// operator can correct the signal and press again.
void CalInWindow::refuse(const std::string& line) {
    warn(line);
    changed();
}

void CalInWindow::BwriteClick() {
    // Only the base module's inputs are measured; nothing else is written.
    if (!mayWrite()) return;
    // The voltage field alone decides. A current typed in counts once ME_KalIn_IEditingDone() has
    // carried it over into the voltage.
    const InputFields f = fieldsFromVoltage(ME_KalIn_U.text);
    // A nominal signal far from the one applied would store a factor that
    // wipes out the input's calibration.
    if (!nominalVoltageFits(f.voltage)) {
        refuse(msgNominalRefused(f.voltage));
        return;
    }
    // Comes before the factor is worked out: a raw reading this low means no signal, and nothing
    // useful can be derived from it.
    if (lastRaw_ < kMinRawReading) {
        refuse(kMsgNoSignal);
        return;
    }
    const std::int64_t factor = inputFactor(f.voltage, lastRaw_);
    // The factor stays in 64 bits up to this check; only a value within the limits is narrowed to
    // int for setCalValue() below.
    if (!inputFactorFits(factor)) {
        refuse(msgFactorRefused(factor, lastRaw_, f.target));
        return;
    }
    info("write cal data...");
    // Stops the periodic readings first, so that TimerReadTimer() puts no request of its own
    // between those of the page write.
    setTimer(false);
    info("write calibration data " + std::to_string(factor));
    // Changes just the word that belongs to this input, and has to come before
    // writePageAndReopen(), which would otherwise send the old factor.
    transfers_.setCalValue(static_cast<std::size_t>(inputFactorWord(channel_)),
                           static_cast<int>(factor));
    changed();
    writePageAndReopen("write cal data...done");
}

// The limits are doubled for the current because 10.00 V corresponds to 20.00 mA: 1 mV stands for
// 2 µA.
std::string msgNominalRefused(std::int64_t voltage) {
    return "!!! Sollwert " + std::to_string(voltage) + " mV nicht möglich: kalibriert wird mit " +
           std::to_string(kNominalVoltageMin) + " bis " + std::to_string(kNominalVoltageMax) +
           " mV (" + std::to_string(2 * kNominalVoltageMin) + " bis " +
           std::to_string(2 * kNominalVoltageMax) +
           " µA) - nichts gespeichert, die bisherige Kalibrierung bleibt !!!";
}

// The range in brackets is fixed text and does not follow kFactorMin and kFactorMax: whoever
// changes those has to change it here as well.
std::string msgFactorRefused(std::int64_t factor, int raw, std::int64_t target) {
    return "!!! Der Faktor " + std::to_string(factor) + " liegt außerhalb von " +
           std::to_string(kFactorMin) + " bis " + std::to_string(kFactorMax) +
           " (0,5 bis 2,0): der Roh-Messwert " + std::to_string(raw) +
           " passt nicht zum Sollwert " + std::to_string(target) +
           " - nichts gespeichert. Bitte Signal und Sollwert prüfen !!!";
}

}  // namespace zr80::calibration
