// Received signalling texts waiting for the main thread are bounded in
// bytes, all links together: a server that floods faster than the main
// thread parses gets its texts past the bound dropped, and each text
// released (parsed, refused or dropped with its message) makes room again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/service_fakes.h"
#include "dodada/rtc_msg_id.h"
#include "service/rtc_service_dispatch.h"
#include "signalling/rtc_trans.h"

namespace {

// Holds every posted copy, as a main thread that does not get to run would.
std::vector<char *> g_held;

int HoldPost(uint32_t msgType, uint32_t, uint32_t, const void *data, uint32_t size)
{
    if (msgType == RTC_TRANS_MSG_TEXT && size == sizeof(char *)) {
        g_held.push_back(*static_cast<char *const *>(data));
    }
    return 0;
}

class ReceivedTextBound : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_held.clear();
        RTC_TRANS_RegisterCallBack(&HoldPost);
        before_ = RTC_TRANS_RecvPendingBytes();
    }
    void TearDown() override
    {
        ReleaseHeld();
        RTC_TRANS_RegisterCallBack(nullptr);
    }
    static void ReleaseHeld()
    {
        for (char *text : g_held) {
            RTC_TRANS_ReleaseRecvText(text);
        }
        g_held.clear();
    }
    uint64_t before_ = 0;
};

TEST_F(ReceivedTextBound, AFloodOfLongTextsHoldsNoMoreThanTheBound)
{
    // Texts just under the largest a link takes, far more than the bound.
    const std::string text(RTC_TRANS_MAX_RECV_LEN - 1, 'x');
    const uint64_t flood = 4 * RTC_TRANS_MAX_RECV_PENDING / RTC_TRANS_MAX_RECV_LEN;
    const uint64_t droppedBefore = RTC_TRANS_RecvDroppedTexts();
    for (uint64_t i = 0; i < flood; ++i) {
        RTC_TRANS_RecvDataCallBack(7, text.c_str());
        ASSERT_LE(RTC_TRANS_RecvPendingBytes(), RTC_TRANS_MAX_RECV_PENDING) << "after text " << i;
    }
    const uint64_t fit = RTC_TRANS_MAX_RECV_PENDING / RTC_TRANS_MAX_RECV_LEN;
    EXPECT_EQ(g_held.size(), fit) << "texts up to the bound are posted";
    EXPECT_EQ(RTC_TRANS_RecvDroppedTexts() - droppedBefore, flood - fit);
    EXPECT_EQ(RTC_TRANS_RecvPendingBytes(), before_ + fit * RTC_TRANS_MAX_RECV_LEN);

    // Once the main thread has released them, texts are posted again.
    ReleaseHeld();
    EXPECT_EQ(RTC_TRANS_RecvPendingBytes(), before_);
    RTC_TRANS_RecvDataCallBack(7, text.c_str());
    EXPECT_EQ(g_held.size(), 1U);
}

TEST_F(ReceivedTextBound, ShortTextsStillPassBesideAFullBound)
{
    // Room is counted in bytes: where a long text no longer fits, a short
    // one still does.
    const std::string longText(RTC_TRANS_MAX_RECV_LEN - 1000, 'y');
    while (RTC_TRANS_RecvPendingBytes() + longText.size() + 1 <= RTC_TRANS_MAX_RECV_PENDING) {
        const size_t held = g_held.size();
        RTC_TRANS_RecvDataCallBack(7, longText.c_str());
        ASSERT_EQ(g_held.size(), held + 1);
    }
    const size_t full = g_held.size();
    RTC_TRANS_RecvDataCallBack(7, longText.c_str());
    EXPECT_EQ(g_held.size(), full) << "a long text no longer fits";
    RTC_TRANS_RecvDataCallBack(7, "{\"type\":\"NOTIFY_STATUS\"}");
    EXPECT_EQ(g_held.size(), full + 1) << "a short text still fits";
}

TEST_F(ReceivedTextBound, TextsOfDroppedMessagesAndRefusedPostsGiveTheirRoomBack)
{
    // A message the service drops before its handler (not running) releases
    // its text.
    char *text = RTC_TRANS_CopyRecvText("{\"type\":\"NOTIFY_STATUS\"}");
    ASSERT_NE(text, nullptr);
    EXPECT_GT(RTC_TRANS_RecvPendingBytes(), before_);
    {
        dodada_test::TestMessage msg(RTC_SERVICE_MSG_TRANS_NOTIFY, RTC_ROOM_HANDLE_NONE, RTC_TRANS_MSG_TEXT, 7, 0,
                                     &text, sizeof(text));
        EXPECT_EQ(RtcServiceProcessMsg(msg.Recv()), 1U);
    }
    EXPECT_EQ(RTC_TRANS_RecvPendingBytes(), before_);

    // A refused post.
    RTC_TRANS_RegisterCallBack([](uint32_t, uint32_t, uint32_t, const void *, uint32_t) { return 1; });
    RTC_TRANS_RecvDataCallBack(7, "{\"type\":\"NOTIFY_STATUS\"}");
    EXPECT_EQ(RTC_TRANS_RecvPendingBytes(), before_);
}

}  // namespace
