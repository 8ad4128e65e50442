#pragma once

#include <cstdint>

namespace zr80 {

inline constexpr int kAirtimeMaxBytes = 50;

// Air time in ms of one transmission of n bytes for spreading factor sf
// (7..12), bandwidth index bw (0 = 500 kHz, 1 = 250 kHz, 2 = 125 kHz) and
// coding-rate index cr (5..8 for 4/5..4/8). Byte counts 1..50 come from the
// table, larger ones from the model the table was completed with. Arguments
// outside the table's range are clamped into it.
std::int32_t airtime(int sf, int bw, int cr, int n);

// The fitted model alone (see airtime.cpp), rounded half to even.
std::int32_t airtimeModel(int sf, int bw, int cr, int n);

}  // namespace zr80
