#pragma once

#include "base/ports.h"

namespace zr80::ui {

// Dates and times as the system's locale writes them.
class LocaleClock : public zr80::Clock {
  public:
    zr80::CivilDate today() override;
    std::string dateText() override;
    std::string timeText() override;
    zr80::CivilTime timeOfDay() override;
};

}  // namespace zr80::ui
