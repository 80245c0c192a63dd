// Bounds shared by every reader of a design: a time one of them accepts
// (design file, constraints file, --clock) every other accepts too, so a
// design written from one reads back.
#pragma once

// Periods, clock edges and input and output delays, in ps, in magnitude:
// 100 us. The analysis adds a few of them up in 32 bits.
constexpr long long DESIGN_MAX_TIME_PS = 100000000;
