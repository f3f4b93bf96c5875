// Test fixture for media control core: fresh configuration, the block table
// with one room block ("room") that holds media session kSession, and the
// recording fakes of the neighbours and of the media layer.
#ifndef DODADA_TESTS_MEDIA_CTRL_ROOM_BLOCK_TEST_H
#define DODADA_TESTS_MEDIA_CTRL_ROOM_BLOCK_TEST_H

#include <gtest/gtest.h>

#include "common/fake_media_layer.h"
#include "control_base/media_ctrl_cb.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "neighbours_fake.h"

namespace dodada_test {

class RoomBlockTest : public ::testing::Test {
protected:
    static constexpr uint32_t kSession = 31;

    void SetUp() override
    {
        MediaCtrlConfigReset();
        ASSERT_EQ(MediaCtrlCbInit(), 0U);
        ASSERT_EQ(MediaCtrlCbCreate("room", &id), 0U);
        block = MediaCtrlCbGetBlock(id);
        MediaCtrlCbSetSessionId(block, kSession);
        media.ClearCalls();
        fake.calls.clear();
    }
    void TearDown() override { MediaCtrlCbUnInit(); }

    NeighboursFake fake;
    FakeMediaLayer media;
    MediaCtrlCbId id = MEDIA_CTRL_CB_ID_NONE;
    MediaCtrlCbBlock *block = nullptr;
};

}  // namespace dodada_test

#endif
