// The network adaptation's shared definitions: the receive callback check,
// the process-wide tick and trace, frame information and protection types.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <string>
#include <thread>

#include "video_engine/netate/netate_defs.h"

namespace vme_v_netate {
namespace {

// Swaps stub callbacks into the process-wide tick and trace and checks which one answers: the tick
// stubs return 1000 or 2000, and the trace stubs prefix each line with A or B. Tests that store
// these pointers run under a fixture that puts the earlier ones back. The remaining tests call the
// record check and the type classifiers directly and compare them with expected values.
int32_t GetEnc(void *, VME_V_NETATE_ENC_SETTING_STRU *)
{
    return 0;
}
int32_t SetEnc(void *, const VME_V_NETATE_ENC_SETTING_STRU *, uint32_t)
{
    return 0;
}
int32_t KeyFrame(void *)
{
    return 0;
}
uint32_t TickA()
{
    return 1000;
}
uint32_t TickB()
{
    return 2000;
}
int32_t Spare()
{
    return -1;
}

// Keeps its old value when no trace function runs, which is how a dropped line is detected.
std::string g_lastTrace;

// Two trace functions that tell which one wrote the line.
template <char Name>
void TraceAs(const char *, int, const char *, int, int, int, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    // vsnprintf cuts longer lines to 127 characters plus the terminator.
    char buffer[128];
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    // The one-character string is needed: adding the char Name to ":" directly would be pointer
    // arithmetic, not concatenation.
    g_lastTrace = std::string(1, Name) + ":" + buffer;
}
// Fixes the template instance as a plain function pointer, so a signature that differs from
// NetATETraceFunc fails to compile here.
constexpr NetATETraceFunc TraceA = TraceAs<'A'>;
constexpr NetATETraceFunc TraceB = TraceAs<'B'>;

// Tick and trace outlive a test, so without this save and restore a stub stored by one test would
// still be in place for the next.
class NetateProcessWide : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_tick = NetATE_ProcessTick();
        m_trace = NetATE_ProcessTrace();
    }
    void TearDown() override
    {
        NetATE_SetProcessTick(m_tick);
        NetATE_SetProcessTrace(m_trace);
    }
    NetATETickFunc m_tick = nullptr;
    NetATETraceFunc m_trace = nullptr;
};

TEST(NetateDefs, ReceiveRecordNeedsEntriesOneToFourAndSix)
{
    const VME_V_NETATE_RECV_CB_STRU full = {GetEnc, SetEnc, KeyFrame, TickA, TraceA, Spare};
    EXPECT_TRUE(NetATE_RecvCallbacksValid(&full));
    EXPECT_FALSE(NetATE_RecvCallbacksValid(nullptr));
    for (int entry = 1; entry <= 6; ++entry) {
        // A fresh copy on each pass leaves exactly one entry null, so a result can be blamed on
        // that entry alone.
        VME_V_NETATE_RECV_CB_STRU record = full;
        switch (entry) {
        case 1: record.pfnGetEncSetting = nullptr; break;
        case 2: record.pfnSetEncSetting = nullptr; break;
        case 3: record.pfnRequestKeyFrame = nullptr; break;
        case 4: record.pfnGetTick = nullptr; break;
        case 5: record.pfnTrace = nullptr; break;
        default: record.pfnSpare = nullptr; break;
        }
        // Only the record without a trace function (entry 5) still passes; a null spare (entry 6)
        // is refused.
        EXPECT_EQ(NetATE_RecvCallbacksValid(&record), entry == 5) << "entry " << entry;
    }
}

TEST_F(NetateProcessWide, LastInitialisationWinsForEveryone)
{
    NetATE_SetProcessTick(TickA);
    NetATE_SetProcessTrace(TraceA);
    EXPECT_EQ(NetATE_GetTick(), 1000u);
    NETATE_TRACE(4, 2, 0, "line %d", 1);
    EXPECT_EQ(g_lastTrace, "A:line 1");
    // A second context's record redirects time and trace of all.
    NetATE_SetProcessTick(TickB);
    NetATE_SetProcessTrace(TraceB);
    EXPECT_EQ(NetATE_GetTick(), 2000u);
    NETATE_TRACE(4, 2, 0, "line %d", 2);
    EXPECT_EQ(g_lastTrace, "B:line 2");
    NetATE_SetProcessTick(nullptr);
    NetATE_SetProcessTrace(nullptr);
    // With no tick stored the time reads 0 instead of calling through null.
    EXPECT_EQ(NetATE_GetTick(), 0u);
    NETATE_TRACE(4, 2, 0, "line %d", 3);  // dropped
    EXPECT_EQ(g_lastTrace, "B:line 2");
}

TEST_F(NetateProcessWide, ReadersOnOtherThreadsSeeOneOfTheStoredFunctions)
{
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    // Stored before the reader starts: it may only ever see A or B.
    NetATE_SetProcessTick(TickA);
    std::thread reader([&] {
        while (!stop.load()) {
            uint32_t t = NetATE_GetTick();
            // A 0 here would mean the reader saw a null tick between two stores.
            if (t != 1000 && t != 2000) {
                bad.fetch_add(1);
            }
        }
    });
    for (int i = 0; i < 20000; ++i) {
        // Even passes store TickB and odd ones TickA, so each store changes the pointer.
        NetATE_SetProcessTick((i & 1) != 0 ? TickA : TickB);
    }
    NetATE_SetProcessTick(TickA);
    stop.store(true);
    // Must come before the test returns: the lambda holds references to locals, and TearDown may
    // restore a null tick, which the reader would count as bad.
    reader.join();
    EXPECT_EQ(bad.load(), 0);
}

TEST(NetateDefs, FrameInfoTypeAndProtectionTypes)
{
    // Runs past both gaps: 7 gives 0, 8 gives 8, and 9 to 11 give 0 again.
    for (uint32_t t = 0; t < 12; ++t) {
        int32_t expected = ((t >= 1 && t <= 6) || t == 8) ? static_cast<int32_t>(t) : 0;
        EXPECT_EQ(NetATE_FrameInfoType(t), expected) << t;
    }
    struct Row {
        int32_t type;
        bool known, fec, nack, app, thin, sec5, mcu;
    };
    // Types 13, 35 and -1 stand for values between, above and below the known ones, and must
    // answer false throughout.
    const Row rows[] = {
        {0, true, false, false, false, false, false, false},  {12, true, true, false, false, false, false, false},
        {20, true, false, true, false, false, false, false},  {23, true, false, true, true, false, false, false},
        {30, true, true, true, false, true, false, false},    {31, true, true, true, true, true, false, false},
        {32, true, true, true, false, true, true, false},     {33, true, true, true, false, false, false, true},
        {34, true, true, false, false, false, false, false},  {13, false, false, false, false, false, false, false},
        {35, false, false, false, false, false, false, false}, {-1, false, false, false, false, false, false, false},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(NetATE_ProtectTypeKnown(r.type), r.known) << r.type;
        EXPECT_EQ(NetATE_ProtectCarriesFec(r.type), r.fec) << r.type;
        EXPECT_EQ(NetATE_ProtectUsesNack(r.type), r.nack) << r.type;
        EXPECT_EQ(NetATE_ProtectRetransmitsInApp(r.type), r.app) << r.type;
        EXPECT_EQ(NetATE_ProtectThinsNackChecks(r.type), r.thin) << r.type;
        EXPECT_EQ(NetATE_ProtectUsesSec5(r.type), r.sec5) << r.type;
        EXPECT_EQ(NetATE_ProtectUsesNackMcu(r.type), r.mcu) << r.type;
        for (int32_t codec = 0; codec <= 3; ++codec) {
            // Type 0 is known though it uses neither FEC nor NACK, so it is active with codec 1 or
            // 2; type 13 is inactive with all four codecs.
            EXPECT_EQ(NetATE_RtpActive(r.type, codec), r.known && (codec == 1 || codec == 2));
        }
    }
}

}  // namespace
}  // namespace vme_v_netate
