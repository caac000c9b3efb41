#pragma once

#include <cstdint>
#include <vector>

namespace pixpower {

// How far the device's samples on a width × height screen are from covering its rows and
// columns evenly, whatever the screen shows: the largest gap, over every band of rows and
// every band of columns, between the share of the samples that fall in the band and the
// band's share of the screen (the discrepancy of the samples' rows and of their columns,
// the larger of the two). 0 is perfectly even; samples all in one column give nearly 1.
// NaN without samples. The work is linear in the count and the screen's sides.
double patternDiscrepancy(uint32_t width, uint32_t height, int32_t samples);

// The same for each of `counts`, on threads of their own (the work grows with the count).
std::vector<double> patternDiscrepancies(uint32_t width, uint32_t height, const std::vector<int32_t>& counts);

}  // namespace pixpower
