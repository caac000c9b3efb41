#pragma once

#include <cstdint>
#include <optional>

#include "model/power_estimator.h"

namespace pixpower {

// The samples of a pattern sit at index first + k × step, which on a screen of `width`
// columns are the points of one lattice (the (dx, dy) with dx + width × dy a multiple of
// the step) cut to the screen and to the index range. These figures follow from the
// lattice's short vectors without visiting every sample, so ranking many counts costs
// about the same whatever the count.

// Distinct columns and rows the samples occupy.
uint32_t sampleColumns(uint32_t width, const zelolun::SamplePattern& pattern);
uint32_t sampleRows(uint32_t width, const zelolun::SamplePattern& pattern);

// Mean distance from each sample to its nearest other sample, the same figure the
// neighbour search finds (to rounding). NaN with fewer than two samples; nullopt for the
// rare pattern whose short vectors do not settle every sample cheaply, which the
// neighbour search then answers.
std::optional<double> latticeMeanNearestNeighbour(uint32_t width, uint32_t height,
                                                  const zelolun::SamplePattern& pattern);

}  // namespace pixpower
