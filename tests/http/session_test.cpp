// The session manager: round-robin handles, time-outs, handle checks,
// restoring a block for reuse, multi handles and the manager's release.
#include <gtest/gtest.h>

#include "http/http_request.h"
#include "http/http_session.h"
#include "http/http_tls.h"
#include "http_fixture.h"

namespace {

using http_test::ManagerScope;
using http_test::TransportLog;

TEST(HttpSession, PoolHandsOutRoundRobin)
{
    TransportLog log;
    ManagerScope manager(4);
    ASSERT_EQ(manager.Result(), 0u);
    EXPECT_EQ(HTTP_GetInitState(), 1u);
    uint64_t h = 99;
    uint64_t got[3];
    for (uint64_t &g : got) {
        ASSERT_EQ(HTTP_AllocSessionCB(nullptr, 0, 0, &g), 0u);
    }
    EXPECT_EQ(got[0], 0u);
    EXPECT_EQ(got[1], 1u);
    EXPECT_EQ(got[2], 2u);
    HTTP_FreeSessionCB(1);
    ASSERT_EQ(HTTP_AllocSessionCB(nullptr, 0, 0, &h), 0u);
    EXPECT_EQ(h, 3u) << "the search starts after the block handed out last";
    ASSERT_EQ(HTTP_AllocSessionCB(nullptr, 0, 0, &h), 0u);
    EXPECT_EQ(h, 1u);
    EXPECT_FALSE(log.Contains("No Idle cb!"));
    EXPECT_EQ(HTTP_AllocSessionCB(nullptr, 0, 0, &h), 8u);
    EXPECT_TRUE(log.Contains("No Idle cb!"));
}

TEST(HttpSession, InitFailuresLeaveTheTransportDown)
{
    EXPECT_EQ(HTTP_ManagerInit(0), 7u);
    EXPECT_EQ(HTTP_GetInitState(), 0u);
    EXPECT_EQ(g_pstHttpSessionCB, nullptr);
    EXPECT_EQ(g_max_session_cb, 16u);
    EXPECT_EQ(HTTP_ManagerForcedUnInit(), 2u);
    uint64_t h = 0;
    EXPECT_EQ(HTTP_AllocSessionCB(nullptr, 0, 0, &h), 8u);
}

TEST(HttpSession, TimeOutsAtAllocation)
{
    ManagerScope manager(4);
    const struct {
        uint32_t timeout;
        uint32_t connect;
        uint32_t storedConnect;
    } cases[] = {{10, 30, 10}, {0, 30, 30}, {30, 10, 10}, {10, 0, 0}};
    for (const auto &c : cases) {
        uint64_t h = 0;
        ASSERT_EQ(HTTP_AllocSessionCB(nullptr, c.timeout, c.connect, &h), 0u);
        EXPECT_EQ(g_pstHttpSessionCB[h].uiTimeOut, c.timeout);
        EXPECT_EQ(g_pstHttpSessionCB[h].uiTryConnectTimeout, c.storedConnect) << c.timeout << "/" << c.connect;
        HTTP_FreeSessionCB(h);
    }
}

TEST(HttpSession, HandleChecksAndReleasedHandles)
{
    TransportLog log;
    ManagerScope manager(4);
    EXPECT_EQ(HTTP_SessionCBCheckHandleValid(4), 4u);
    EXPECT_EQ(HTTP_SessionCBCheckHandleValid(3), 0u);
    uint64_t h = 0;
    ASSERT_EQ(HTTP_AllocSessionCB(nullptr, 0, 0, &h), 0u);
    EXPECT_EQ(HTTP_SessionCBCheckHandleOperational(h), 0u);
    HTTP_FreeSessionCB(h);
    EXPECT_FALSE(log.Contains("EN_HTTP_SESSION_IDLE, cb already idle"));
    HTTP_FreeSessionCB(h);
    EXPECT_TRUE(log.Contains("EN_HTTP_SESSION_IDLE, cb already idle"));
    EXPECT_EQ(HTTP_SessionCBCheckHandleOperational(h), 5u);
    EXPECT_EQ(HTTP_SessionCBDupHost(h, "a.test", 80), 15u);
    EXPECT_EQ(HTTP_SessionCBSetMethod(h, "GET"), 15u);
    EXPECT_EQ(HTTP_SessionCBRestoreToReuse(h), 15u);
    EXPECT_EQ(HTTP_AllocSessionCBByHandle(nullptr, 0, 0, 4), 3u);
    EXPECT_EQ(HTTP_AllocSessionCBByHandle(nullptr, 5, 9, 2), 0u);
    EXPECT_EQ(g_pstHttpSessionCB[2].enState, (uint32_t)EN_HTTP_SESSION_PROCEEDING);
    EXPECT_EQ(g_pstHttpSessionCB[2].uiTryConnectTimeout, 5u);
}

TEST(HttpSession, RestoreKeepsSettingsAndDropsTheRequest)
{
    ManagerScope manager(2);
    uint64_t h = 0;
    ASSERT_EQ(HTTP_AllocSessionCB(reinterpret_cast<void *>(0x1234), 7, 3, &h), 0u);
    ASSERT_EQ(HTTP_SessionCBDupHost(h, "a.test", 8080), 0u);
    HTTP_TlsConfig tls{};
    ASSERT_EQ(HTTP_SessionCBDupTLS(h, 1, &tls), 0u);
    HTTP_AuthConfig auth = {"user", "secret"};
    ASSERT_EQ(HTTP_SessionCBDupAuth(h, 1, &auth), 0u);
    HTTP_ProxyConfig proxy = {"127.0.0.1", 3128, 1, "pu", "pp", 0};
    ASSERT_EQ(HTTP_SessionCBDupProxy(h, &proxy), 0u);
    const uint8_t bytes[] = {1, 0, 2};
    HTTP_Body body = {bytes, sizeof(bytes)};
    ASSERT_EQ(HTTP_SessionCBDupBody(h, &body), 0u);
    ASSERT_EQ(HTTP_SessionCBSetMethod(h, "POST"), 0u);
    ASSERT_EQ(HTTP_SessionCBAddHead(h, "X-A", "1"), 0u);
    ASSERT_EQ(HTTP_SessionCBRestoreToReuse(h), 0u);
    const HTTP_SessionCB &cb = g_pstHttpSessionCB[h];
    EXPECT_EQ(cb.enState, (uint32_t)EN_HTTP_SESSION_PROCEEDING);
    EXPECT_EQ(cb.ulRestored, 1u);
    EXPECT_EQ(cb.pcMethod, nullptr);
    EXPECT_EQ(cb.pstHeadList, nullptr);
    EXPECT_EQ(cb.stRsp.pcRspBody, nullptr);
    EXPECT_STREQ(cb.pcHost, "a.test");
    EXPECT_STREQ(cb.hostPortStr, "8080");
    EXPECT_EQ(cb.uiTlsMode, 1u);
    EXPECT_STREQ(cb.pcUserName, "user");
    EXPECT_STREQ(cb.stProxy.proxyIP, "127.0.0.1");
    EXPECT_EQ(cb.ulBodyLen, 3u);
    EXPECT_EQ(cb.pUserData, reinterpret_cast<void *>(0x1234));
    EXPECT_EQ(cb.uiAsynSendType, 6u);
    EXPECT_EQ(cb.ulCurlLog, 1u);
}

TEST(HttpSession, MultiHandlesFreeTheirMembers)
{
    ManagerScope manager(4);
    uint64_t multi = 0;
    uint64_t members[2];
    EXPECT_EQ(HTTP_AllocMultiSessionCB(0, members, nullptr, nullptr, &multi), 8u);
    ASSERT_EQ(HTTP_AllocSessionCB(nullptr, 0, 0, &members[0]), 0u);
    ASSERT_EQ(HTTP_AllocSessionCB(nullptr, 0, 0, &members[1]), 0u);
    int userData = 0;
    ASSERT_EQ(HTTP_AllocMultiSessionCB(2, members, nullptr, &userData, &multi), 0u);
    uint32_t count = 0;
    uint64_t *handles = nullptr;
    void *data = nullptr;
    ASSERT_EQ(HTTP_MultiSessionCBGetHandle(multi, &count, &handles, nullptr, &data), 0u);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(handles[1], members[1]);
    EXPECT_EQ(data, &userData);
    HTTP_FreeMultiSessionCB(multi);
    EXPECT_EQ(g_pstHttpSessionCB[members[0]].enState, (uint32_t)EN_HTTP_SESSION_IDLE);
    EXPECT_EQ(g_pstHttpSessionCB[members[1]].enState, (uint32_t)EN_HTTP_SESSION_IDLE);
    EXPECT_EQ(HTTP_MultiSessionCBGetHandle(multi, &count, nullptr, nullptr, nullptr), 15u);
}

TEST(HttpSession, ReleaseWithEveryBlockIdleFreesAtOnce)
{
    ASSERT_EQ(HTTP_ManagerInit(3), 0u);
    uint64_t h = 0;
    ASSERT_EQ(HTTP_AllocSessionCB(nullptr, 0, 0, &h), 0u);
    ASSERT_EQ(HTTP_SessionCBDupHost(h, "a.test", 1), 0u);
    EXPECT_EQ(HTTP_ManagerUnInit(), 0u);
    EXPECT_EQ(HTTP_GetInitState(), 0u);
    EXPECT_EQ(g_pstHttpSessionCB, nullptr);
    EXPECT_EQ(g_pstHttpMultiSessionCB, nullptr);
    EXPECT_EQ(g_max_session_cb, 16u);
    ASSERT_EQ(HTTP_ManagerInit(2), 0u);
    ASSERT_EQ(HTTP_AllocSessionCB(nullptr, 0, 0, &h), 0u);
    EXPECT_EQ(HTTP_ManagerForcedUnInit(), 0u);
    EXPECT_EQ(HTTP_GetInitState(), 0u);
    EXPECT_EQ(g_pstHttpSessionCB, nullptr);
}

}  // namespace
