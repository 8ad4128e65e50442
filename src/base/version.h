#pragma once

// This tool's version, "major.minor", from the project's build description
// (project(... VERSION ...) in CMakeLists.txt) and nowhere else: the text of
// captions and files, and the two bytes every request carries.

#ifndef ZR80_VERSION
#error "ZR80_VERSION comes from the build description"
#endif

namespace zr80 {

namespace version_detail {

// Part `index` (0 major, 1 minor) of "major.minor" as a number.
constexpr int part(const char* text, int index) {
    int value = 0;
    for (int seen = 0; *text; ++text) {
        if (*text == '.') {
            if (seen++ == index) return value;
            value = 0;
        } else {
            value = value * 10 + (*text - '0');
        }
    }
    return value;
}

}  // namespace version_detail

inline constexpr const char* kToolVersion = ZR80_VERSION;
inline constexpr int kToolVersionHigh = version_detail::part(ZR80_VERSION, 0);
inline constexpr int kToolVersionLow = version_detail::part(ZR80_VERSION, 1);
static_assert(kToolVersionHigh >= 0 && kToolVersionHigh < 256 && kToolVersionLow >= 0 &&
                  kToolVersionLow < 256,
              "each part of the version travels as one byte");
// The version as one number, as the configuration stores it and as it is
// held against the version a device asks for (0.24 is 24).
inline constexpr int kToolVersionNumber = kToolVersionHigh * 256 + kToolVersionLow;

// The version as text ("major.minor").
constexpr const char* toolVersion() {
    return kToolVersion;
}

}  // namespace zr80
