// The check every capture and query test ends with: no descriptor, mapping, display
// handle or screenshot client outlives the call.
#pragma once

#include <standin/display_controls.h>

#include <gtest/gtest.h>

#include "tests/support/fake_devices.h"

namespace zelolun::testing {

inline void expectNothingHeld(const FakeDevices& devices) {
    EXPECT_EQ(devices.liveDescriptors(), 0);
    EXPECT_EQ(devices.liveMappings(), 0);
    EXPECT_EQ(standin_display_live_handles(), 0);
    EXPECT_EQ(standin_display_live_clients(), 0);
}

}  // namespace zelolun::testing
