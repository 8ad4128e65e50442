#pragma once

#include "base/ports.h"

namespace zr80 {

// The process clock, dates as dd.mm.yyyy and times as hh:mm:ss.
class SystemClock : public Clock {
  public:
    CivilDate today() override;
    std::string dateText() override;
    std::string timeText() override;
    CivilTime timeOfDay() override;
};

}  // namespace zr80
