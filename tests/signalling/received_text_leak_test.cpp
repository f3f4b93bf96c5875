// A received signalling text is a heap copy that travels to the main thread
// inside a message: whoever ends up holding it frees it, also when the post
// is refused or the message is dropped before its handler (service not
// running, or emptied from the queue at stop). LeakSanitizer is asked after
// each case.
#include <gtest/gtest.h>

#include <cstring>

#include "common/leak_check.h"
#include "common/service_fakes.h"
#include "dodada/rtc_msg_id.h"
#include "service/rtc_service_dispatch.h"
#include "signalling/rtc_adapter.h"
#include "signalling/rtc_trans.h"
#include "support/kavo_mem.h"
#include "support/kavo_string.h"

namespace {

using dodada_test::NoLeaks;

int g_posts = 0;

int RefusePost(uint32_t, uint32_t, uint32_t, const void *, uint32_t)
{
    ++g_posts;
    return 1;
}

class ReceivedTextLeak : public ::testing::Test {
protected:
    void SetUp() override
    {
#ifndef DODADA_TEST_LEAK_CHECK
        GTEST_SKIP() << "needs LeakSanitizer";
#endif
        g_posts = 0;
    }
    void TearDown() override { RTC_TRANS_RegisterCallBack(nullptr); }
};

TEST_F(ReceivedTextLeak, RefusedPostFreesTheCopy)
{
    RTC_TRANS_RegisterCallBack(&RefusePost);
    RTC_TRANS_RecvDataCallBack(7, "{\"cmd\":\"PING_RESP\"}");
    EXPECT_EQ(g_posts, 1);
    EXPECT_TRUE(NoLeaks());
}

uint32_t RefuseNetWorkPost(uint32_t, uint32_t, uint32_t, const void *, uint32_t)
{
    ++g_posts;
    return 1;
}

// The same through the signalling adapter, whose callback the transport
// calls: the refusal of the post it forwards to reaches the transport.
TEST_F(ReceivedTextLeak, PostRefusedBehindTheAdapterFreesTheCopy)
{
    RtcAdapterRegisterNetWorkMsgNotify(&RefuseNetWorkPost);
    RTC_TRANS_RecvDataCallBack(7, "{\"type\":\"NOTIFY_STATUS\"}");
    RtcAdapterRegisterNetWorkMsgNotify(nullptr);
    EXPECT_EQ(g_posts, 1);
    EXPECT_TRUE(NoLeaks());
}

TEST_F(ReceivedTextLeak, MessageDroppedBeforeItsHandlerFreesTheText)
{
    // The service is not running: the message goes before any handler.
    char *text = RTC_TRANS_CopyRecvText("{\"cmd\":\"NOTIFY_STATUS\"}");
    ASSERT_NE(text, nullptr);
    {
        dodada_test::TestMessage msg(RTC_SERVICE_MSG_TRANS_NOTIFY, RTC_ROOM_HANDLE_NONE, RTC_TRANS_MSG_TEXT, 7, 0,
                                     &text, sizeof(text));
        text = nullptr;  // the message alone points to it now
        EXPECT_EQ(RtcServiceProcessMsg(msg.Recv()), 1U);
    }
    EXPECT_TRUE(NoLeaks());
}

}  // namespace
