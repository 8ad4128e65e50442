#pragma once

#include <cmath>
#include <cstdint>

namespace zr80 {

// The one conversion from a fraction to an integer: nearest, halves to the
// even neighbour (14.5 -> 14, 7.5 -> 8). nearbyint honours the current
// rounding mode, which this program never changes from round-to-nearest.
inline std::int64_t roundHalfEven(double x) {
    return static_cast<std::int64_t>(std::nearbyint(x));
}

}  // namespace zr80
