#pragma once

// The output calibration window: drives one analog output with a target
// every 500 ms, stores a calibration scale from target and measurement and
// sets the output's signal parameters (unit, slope, threshold switch,
// ranges, custom scale and offset) in the calibration page.

#include <array>
#include <cstdint>

#include "calibration/calibration_math.h"
#include "calibration/calibration_window.h"

namespace zr80::calibration {

// The names of the unit labels beside the fields, in the order of
// CalOutWindow::units: target, measured, input max and min, output max and min.
inline constexpr std::array<const char*, 6> kUnitNames{
    "Lunit_soll", "Lunit_mess", "Lunit_inmax", "Lunit_inmin", "Lunit_outmax", "Lunit_outmin"};

class CalOutWindow : public CalibrationWindow {
  public:
    CalOutWindow(device::Connection& connection, device::Transfers& transfers,
                 std::function<void()> beep);

    void RBUChange();
    void CBinvertChange();
    void CBschwellwertChange();
    void EsollwertEditingDone();
    void EmesswertEditingDone();
    void Ecal_outmaxEditingDone();
    void Ecal_outminEditingDone();
    void Ecal_out_mymaxEditingDone();
    void Ecal_out_myminEditingDone();
    void TimerexchangeTimer();
    void BcalClick();
    void BparaClick();
    // Custom scale and offset, intermediate values in Minfo.
    void calcoutparam();

    int base() const { return base_; }
    int unitFactor() const { return k_; }
    std::int64_t target() const { return target_; }
    std::int64_t outputCodeValue() const { return outputCode_; }
    int mode() const;

    TextCtl Lausgang;
    CheckCtl RBU;
    CheckCtl RBI;
    CheckCtl RBtyp1;  // "roh"
    CheckCtl RBtyp2;  // "cal"
    CheckCtl RBtyp3;  // "cal+par"
    EditCtl Esollwert;
    EditCtl Emesswert;
    EditCtl Ecal_outmax;
    EditCtl Ecal_outmin;
    EditCtl Ecal_out_mymax;
    EditCtl Ecal_out_mymin;
    // The unit beside each field: "mV" or "µA".
    std::array<TextCtl, kUnitNames.size()> units;
    CheckCtl CBinvert;
    CheckCtl CBschwellwert;
    TextCtl Bcal;
    TextCtl Bpara;
    // Diagnostics (Pdiagnose).
    TextCtl LlastAnswer;
    CheckCtl TimerOnOff;
    EditCtl cscale;
    EditCtl coff;
    TextCtl Bcoff;
    TextCtl Lrecord;

  private:
    // The word at `offset` of this output's record in the calibration page.
    int word(int offset) const;
    void setWord(int offset, int value);
    void setFlag(int bit, bool on);
    void showRecord();
    void showUnit();
    void rangeField(EditCtl& field, int offset, bool input);
    std::string unitName() const;
    // A field value that cannot be stored: a beep, the limits in the pane,
    // and the field shows the value it keeps.
    void refuseField(EditCtl& field, const std::string& what, const char* why, std::int64_t v,
                     const FieldLimits& limits, std::int64_t kept);
    // True when every word the page write would store fits a page word;
    // otherwise tells which one does not.
    bool recordFits(std::int64_t scale);
    // Shows the unit, flags and ranges the device holds for this output.
    void opening() override;

    int base_ = 256;
    int k_ = 1;
    std::int64_t target_ = 10000;
    std::int64_t measured_ = 10000;
    std::int64_t outputCode_ = 12000;
};

inline constexpr const char* kMsgErasedRecord =
    "Für diesen Ausgang sind im Gerät noch keine Parameter gespeichert: angezeigt werden die "
    "Grundwerte (Spannung, 0 bis 10000 mV).";

}  // namespace zr80::calibration
