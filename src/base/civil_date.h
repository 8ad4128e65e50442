#pragma once

namespace zr80 {

// A calendar day, as the programming date needs it.
struct CivilDate {
    int day = 1;
    int month = 1;
    int year = 2000;  // four digits; the image keeps the last two
};

}  // namespace zr80
