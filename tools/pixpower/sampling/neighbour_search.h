#pragma once

#include <cstdint>

#include "model/power_estimator.h"

namespace pixpower {

// Mean distance from each sample of the pattern to its nearest other sample on a
// width × height screen, found by searching the samples themselves: binned into square
// cells, each search widening ring by ring. Linear in the count, and exact for any
// pattern; NaN with fewer than two samples.
double searchedMeanNearestNeighbour(uint32_t width, uint32_t height, const zelolun::SamplePattern& pattern);

}  // namespace pixpower
