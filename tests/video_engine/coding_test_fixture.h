// Test fixture of the coding layer's send side: a manual tick clock and a
// clean process-wide loss decay counter around every case.
#ifndef DODADA_TESTS_VIDEO_ENGINE_CODING_TEST_FIXTURE_H
#define DODADA_TESTS_VIDEO_ENGINE_CODING_TEST_FIXTURE_H

#include <gtest/gtest.h>

#include "tick_clock_fixture.h"
#include "video_engine/coding/loss_prot_logic.h"

namespace vme_test {

class CodingClockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vme_engine::VCMLossProtLogicResetDecayCounterForTest();
    }
    void TearDown() override
    {
        vme_engine::VCMLossProtLogicResetDecayCounterForTest();
    }
    ManualTickClock clock_;
};

}  // namespace vme_test

#endif
