/*
 * Turns what was learned about the attached ZR80s into findings for the user, in German, from the
 * USB connection over the device path to access. Each step needs the one before it, so a failed
 * listing or an empty list ends the check with a single finding. The system is not asked directly:
 * the caller hands in the list and the reason it failed, and `tryOpen` does the trial opening.
 */
#include "hid/windows/connection_check_windows.h"

#include <cstdio>

namespace zr80 {

namespace {

// Four upper-case digits with leading zeros, the usual way to write USB IDs: 0x1A gives "001A". A
// 16-bit value never needs more, so the text and its end fit the buffer.
std::string hex4(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value));
    return text;
}

ConnectionFinding finding(const char* check, ConnectionFinding::Status status, std::string text,
                          std::optional<std::string> fix = std::nullopt) {
    return {check, status, std::move(text), std::move(fix)};
}

}  // namespace

std::vector<ConnectionFinding> windowsConnectionFindings(
    const std::vector<WindowsZr80>& found, const std::optional<std::string>& listError,
    const std::function<OpenTrial(const std::string& path)>& tryOpen) {
    using namespace connection_check;
    using Status = ConnectionFinding::Status;
    std::vector<ConnectionFinding> out;
    // Tested before the list, since a failed listing also leaves `found` empty and would otherwise
    // read as a missing device.
    if (listError) {
        out.push_back(finding(kUsb, Status::unknown,
                              "Windows nennt die HID-Geräte nicht: " + *listError + ".",
                              "Den Rechner neu starten und erneut prüfen."));
        return out;
    }
    if (found.empty()) {
        out.push_back(finding(kUsb, Status::problem, "Kein ZR80 unter den HID-Geräten gefunden.",
                              "Das ZR80 mit einem USB-Datenkabel anschließen und einschalten; "
                              "ein anderes Kabel oder einen anderen USB-Anschluss versuchen."));
        return out;
    }
    // Only the first device in enumeration order is described and tried; further ones are merely
    // counted, so three devices give "2 weitere(s)".
    const WindowsZr80& z = found.front();
    std::string where =
        "ZR80 am USB gefunden: " + hex4(z.attributes.vendorId) + ":" + hex4(z.attributes.productId);
    if (found.size() > 1)
        where += "; " + std::to_string(found.size() - 1) + " weitere(s) ZR80 angeschlossen";
    out.push_back(finding(kUsb, Status::ok, where + "."));
    out.push_back(finding(kNode, Status::ok, "Gerätepfad " + z.path + "."));

    const OpenTrial trial = tryOpen(z.path);
    switch (trial.result) {
        case OpenTrial::Result::opens:
            out.push_back(finding(kAccess, Status::ok,
                                  "Das ZR80 lässt sich zum Lesen und Schreiben öffnen."));
            break;
        // Not a problem: this program's own hold is what would refuse a second opening for
        // writing.
        case OpenTrial::Result::heldHere:
            out.push_back(finding(kAccess, Status::ok, "Dieses Programm hat das ZR80 geöffnet."));
            break;
        case OpenTrial::Result::heldElsewhere:
            out.push_back(finding(
                kAccess, Status::problem,
                "Ein anderes Programm hat das ZR80 zum Schreiben geöffnet; solange es das tut, "
                "lässt Windows kein zweites zu.",
                "Das andere Programm (ein zweites zr80-config oder ein laufendes zr80ctl) beenden "
                "und erneut prüfen."));
            break;
        case OpenTrial::Result::fails:
            out.push_back(finding(kAccess, Status::problem,
                                  "Windows lässt das ZR80 nicht öffnen: " + trial.error + ".",
                                  "Das ZR80 aus- und wieder einstecken und erneut prüfen."));
            break;
    }
    return out;
}

}  // namespace zr80
