// The handle layer: counted initialisation, handle creation checks and the
// checks in front of every per-handle call.
#include <gtest/gtest.h>

#include "http/http_api.h"
#include "http_fixture.h"

namespace {

// Both refusals, 501 and 0, have to come before the first success, because a later initialisation
// only counts and would accept a count of 0.
TEST(HttpApi, CountedInitialisation)
{
    HTTP_InitConfig config = {501};
    EXPECT_EQ(HTTPAPI_Init(&config), 3u);
    config.handleCount = 0;
    EXPECT_EQ(HTTPAPI_Init(&config), 3u);
    EXPECT_EQ(HTTPAPI_Init(nullptr), 3u);
    EXPECT_EQ(HTTPAPI_InitCount(), 0u);
    config.handleCount = 500;
    ASSERT_EQ(HTTPAPI_Init(&config), 0u);
    EXPECT_EQ(g_max_session_cb, 500u);
    config.handleCount = 0; // later initialisations only count
    ASSERT_EQ(HTTPAPI_Init(&config), 0u);
    EXPECT_EQ(HTTPAPI_InitCount(), 2u);
    EXPECT_EQ(HTTPAPI_UnInit(), 0u);
    EXPECT_EQ(HTTPAPI_InitCount(), 1u);
    EXPECT_EQ(HTTP_GetInitState(), 1u);
    EXPECT_EQ(HTTPAPI_UnInit(), 0u);
    EXPECT_EQ(HTTPAPI_InitCount(), 0u);
    EXPECT_EQ(HTTP_GetInitState(), 0u);
    // The count is already 0 here, and one more release still returns 0 instead of an error.
    EXPECT_EQ(HTTPAPI_UnInit(), 0u);
    // The assignment yields config itself, so its address can be passed in the same expression.
    ASSERT_EQ(HTTPAPI_Init(&(config = {4})), 0u);
    EXPECT_EQ(HTTPAPI_ForcedUnInit(), 0u);
    EXPECT_EQ(HTTPAPI_InitCount(), 0u);
    EXPECT_EQ(HTTP_GetInitState(), 0u);
}

// With four handles the valid indices are 0 to 3, which makes 4 the first handle out of range in
// the tests below.
class HttpApiHandles : public ::testing::Test {
protected:
    void SetUp() override
    {
        HTTP_InitConfig config = {4};
        ASSERT_EQ(HTTPAPI_Init(&config), 0u);
    }
    void TearDown() override { HTTPAPI_UnInit(); }
};

TEST_F(HttpApiHandles, CreationChecks)
{
    uint64_t h = 99;
    HTTP_HandleConfig config{};
    config.tlsMode = 5;
    EXPECT_EQ(HTTPAPI_CreateHandle(&config, nullptr, &h), 9u);
    config.tlsMode = 0;
    config.authMode = 4;
    EXPECT_EQ(HTTPAPI_CreateHandle(&config, nullptr, &h), 29u);
    config.authMode = 1;
    EXPECT_EQ(HTTPAPI_CreateHandle(&config, nullptr, &h), 3u);
    config.authMode = 0;
    // 63 is the largest value the six-bit DSCP field can hold, so 64 is refused here and 63 is
    // accepted further down.
    config.dscp = 64;
    EXPECT_EQ(HTTPAPI_CreateHandle(&config, nullptr, &h), 3u);
    EXPECT_EQ(g_pstHttpSessionCB[0].enState, (uint32_t)EN_HTTP_SESSION_IDLE) << "the session is freed";
    config.dscp = 63;
    // A tlsMode of 5 was refused, but -1 is accepted and stored unsigned, which gives 0xFFFFFFFF.
    config.tlsMode = -1;
    ASSERT_EQ(HTTPAPI_CreateHandle(&config, nullptr, &h), 0u);
    EXPECT_EQ(g_pstHttpSessionCB[h].uiTlsMode, 0xFFFFFFFFu);
    EXPECT_EQ(g_pstHttpSessionCB[h].uiQos, 63u);
    EXPECT_EQ(HTTPAPI_CreateHandle(nullptr, nullptr, &h), 3u);
}

TEST_F(HttpApiHandles, PerHandleChecks)
{
    uint64_t h = 0;
    HTTP_HandleConfig config{};
    ASSERT_EQ(HTTPAPI_CreateHandle(&config, nullptr, &h), 0u);
    EXPECT_EQ(HTTPAPI_AddHead(h, nullptr, "v"), 11u);
    EXPECT_EQ(HTTPAPI_AddHead(h, "X", nullptr), 3u);
    HTTP_RequestLine bad = {nullptr, "http://a.test/"};
    EXPECT_EQ(HTTPAPI_SetRequestLine(h, &bad), 3u);
    const uint8_t byte = 1;
    HTTP_Body empty = {&byte, 0};
    EXPECT_EQ(HTTPAPI_SetBody(h, &empty), 0u);
    EXPECT_EQ(g_pstHttpSessionCB[h].pcBody, nullptr) << "a body of length 0 is not set";
    HTTP_ConnectTo connectTo{};
    EXPECT_EQ(HTTPAPI_SetConnectTo(h, &connectTo), 20u);
    // The same zeroed record gives 20 on a live handle and 4 here, so the handle is checked before
    // the record.
    EXPECT_EQ(HTTPAPI_SetConnectTo(4, &connectTo), 4u);
    EXPECT_EQ(HTTPAPI_AddHead(4, "X", "v"), 4u);
    EXPECT_EQ(HTTPAPI_ReleaseHandle(h), 0u);
    // A released handle is still in range, so it gets 5 and not the 4 of an index outside the
    // table.
    EXPECT_EQ(HTTPAPI_AddHead(h, "X", "v"), 5u);
    EXPECT_EQ(HTTPAPI_ReqSynSend(h, nullptr), 5u);
    EXPECT_EQ(HTTPAPI_ReleaseSynRsp(nullptr), 3u);
    HTTPAPI_UnInit();
    // After the release even handle 0 answers 2: the initialisation check comes ahead of the
    // handle checks.
    EXPECT_EQ(HTTPAPI_SetConnectTo(0, &connectTo), 2u);
    EXPECT_EQ(HTTPAPI_CreateHandle(&config, nullptr, &h), 2u);
    // Initialising again gives TearDown the reference it expects to release.
    HTTP_InitConfig again = {4};
    ASSERT_EQ(HTTPAPI_Init(&again), 0u);
}

}  // namespace
