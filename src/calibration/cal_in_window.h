#pragma once

// The input calibration window: a nominal signal on one analog input, its
// readings every 500 ms, and the factor that maps the present raw reading
// onto the target, written into the calibration page.

#include <array>

#include "calibration/calibration_math.h"
#include "calibration/calibration_window.h"

namespace zr80::calibration {

class CalInWindow : public CalibrationWindow {
  public:
    CalInWindow(device::Connection& connection, device::Transfers& transfers,
                std::function<void()> beep);

    void ME_KalIn_UEditingDone();
    void ME_KalIn_IEditingDone();
    void TimerReadTimer();
    void BwriteClick();

    TextCtl Leingang;
    EditCtl ME_KalIn_U;
    EditCtl ME_KalIn_I;
    TextCtl Lsoll;
    TextCtl LADroh;
    TextCtl LADcal;
    TextCtl BOK;
    // Diagnostics (Pdiagnose): the page and all four inputs.
    MemoCtl Mflash;
    TextCtl Bwrite;
    std::array<TextCtl, 4> LADrohN;  // LADroh1 .. LADroh4
    std::array<TextCtl, 4> LADcalN;  // LADcal1 .. LADcal4

  private:
    void showFields(const InputFields& f);
    void opening() override;
    // Nothing is written: a beep and the reason in the pane.
    void refuse(const std::string& line);

    int lastRaw_ = 0;  // of the selected input, 0 until the first reading
};

inline constexpr const char* kMsgNoSignal = "!!! zuerst muss ein Signal angelegt werden !!!";
std::string msgNominalRefused(std::int64_t voltage);
std::string msgFactorRefused(std::int64_t factor, int raw, std::int64_t target);

}  // namespace zr80::calibration
