// The network adaptation adapter and send context: creation with its
// stores, destruction (also after an initialisation that stopped part-way),
// linking, extension ids and callback registration, the process-wide tick,
// and the send side's tables: FEC group plan, SEC5 code choice, NACK ring,
// pacing limits, the repeat packet and the frame-drop advice.
#include <gtest/gtest.h>

#include "netate_context_fixture.h"

namespace vme_test {
namespace {

// Runs each test with an empty trace list and a clock that moves only when the test advances it,
// so traces and times can be compared exactly.
class SendContextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearTraces();
        // The start value is well above zero, so a reading taken behind the clock, such as now -
        // 15 in a later test, does not wrap the unsigned time.
        FakeNow() = 500000;
    }
    // GoogleTest runs this also after a failed ASSERT has left the test body, so an allocation
    // hook still installed at that point cannot reach the next test.
    void TearDown() override { NetATE_SetAllocFailHook(nullptr); }
};

uint32_t StoreSlots(VME_NetATE_PacketPool *pool)
{
    // Free plus used is the capacity of the store, however many packets are held at the moment.
    return VME_NetATE_PacketPool_FreeCount(pool) + VME_NetATE_PacketPool_UsedCount(pool);
}

// The number of slots depends on both the side and the channel type: a send context has 1000 for
// media but 2 for RTCP alone, a receive context 500 and 100.
TEST_F(SendContextTest, StoresBySideAndChannelType)
{
    struct Case {
        int32_t kind;
        int32_t channelType;
        uint32_t slots;
    };
    const Case cases[] = {
        {kNetATEKindSend, VME_V_DATATYPE_RTP_RTCP, 1000}, {kNetATEKindSend, VME_V_DATATYPE_ONLY_RTCP, 2},
        {kNetATEKindRecv, VME_V_DATATYPE_RTP_RTCP, 500},  {kNetATEKindRecv, VME_V_DATATYPE_ONLY_RTCP, 100},
    };
    const VME_V_NETATE_RECV_CB_STRU cb = Callbacks();
    for (const Case &c : cases) {
        void *ctx = nullptr;
        vme_engine::CriticalSectionWrapper *cs = nullptr;
        ASSERT_EQ(VME_V_NetATE_Adapt_Create(nullptr, &ctx, &cs, c.kind, &cb, c.channelType), 0);
        ASSERT_NE(ctx, nullptr);
        ASSERT_NE(cs, nullptr);
        // The context comes back as a void pointer, so the kind used for creation has to pick the
        // cast; the two context types each have their own pStore.
        VME_NetATE_PacketPool *pool = c.kind == kNetATEKindSend ? static_cast<NetATESendContext *>(ctx)->pStore
                                                                : static_cast<NetATERecvContext *>(ctx)->pStore;
        EXPECT_EQ(StoreSlots(pool), c.slots) << "kind " << c.kind << " type " << c.channelType;
        // A null critical section: 1 and the context stays.
        EXPECT_EQ(VME_V_NetATE_Adapt_Destroy(ctx, nullptr, c.kind), 1);
        // The pool pointer was taken before the refused destroy, so an unchanged total shows that
        // the refusal left the store in place. The pointer must not be used after the successful
        // destroy that follows.
        EXPECT_EQ(StoreSlots(pool), c.slots);
        EXPECT_EQ(VME_V_NetATE_Adapt_Destroy(ctx, cs, c.kind), 0);
    }
    // With no context there is nothing to release, and the answer is the same 1 as for a missing
    // critical section.
    EXPECT_EQ(VME_V_NetATE_Adapt_Destroy(nullptr, nullptr, kNetATEKindSend), 1);
}

// The hook is a plain function without a user argument, so its counter and its target have to be
// globals. The test sets both again before each installation.
std::atomic<int> g_allocCalls{0};
std::atomic<int> g_failAt{0};

bool FailNth(size_t)
{
    // False makes the allocation fail, and only the call whose number equals g_failAt gets it.
    // With g_failAt at 2, call 1 succeeds, call 2 fails and call 3 succeeds again, so creation
    // meets one isolated failure.
    return ++g_allocCalls != g_failAt.load();
}

// Each allocation of creation fails in turn: either nothing is handed out
// (-1) or a context comes back with the error and destroys cleanly (the
// sanitizer checks nothing leaks).
TEST_F(SendContextTest, AllocationFailureDuringCreationDestroysCleanly)
{
    const VME_V_NETATE_RECV_CB_STRU cb = Callbacks();
    for (const int32_t kind : {kNetATEKindSend, kNetATEKindRecv}) {
        // Both kinds are tried with each of the first three allocations failing; a kind that makes
        // fewer allocations simply succeeds in the later rounds.
        for (int failAt = 1; failAt <= 3; ++failAt) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " failing allocation " << failAt);
            g_allocCalls = 0;
            g_failAt = failAt;
            // The hook is in place only around the creation call, so g_allocCalls afterwards holds
            // the number of allocations that creation asked for.
            NetATE_SetAllocFailHook(FailNth);
            void *ctx = nullptr;
            vme_engine::CriticalSectionWrapper *cs = nullptr;
            const int32_t result = VME_V_NetATE_Adapt_Create(nullptr, &ctx, &cs, kind, &cb, VME_V_DATATYPE_RTP_RTCP);
            NetATE_SetAllocFailHook(nullptr);
            // When the first allocation fails there is no context to carry an error, so both
            // output pointers stay null and there is nothing to destroy.
            if (failAt == 1) {
                EXPECT_EQ(result, -1);
                EXPECT_EQ(ctx, nullptr);
                EXPECT_EQ(cs, nullptr);
                continue;
            }
            // A count below failAt means that FailNth never returned false. With failAt at 3 and
            // two allocations made, for instance, creation is a plain success.
            if (g_allocCalls < failAt) {
                EXPECT_EQ(result, 0);  // fewer allocations than the failing one
            } else {
                EXPECT_EQ(result, NETATE_ERR_MEMORY);
            }
            ASSERT_NE(ctx, nullptr);
            // A missing critical section would make destroy answer 1, so the 0 expected here also
            // shows that a creation that failed part-way still handed one out.
            EXPECT_EQ(VME_V_NetATE_Adapt_Destroy(ctx, cs, kind), 0);
        }
    }
}

// Clears one callback per round. Five of the six are required and give 1 when null; the trace,
// entry 5, may be absent.
TEST_F(SendContextTest, ReceiveRecordNeedsEveryEntryButTheTrace)
{
    for (int entry = 1; entry <= 6; ++entry) {
        VME_V_NETATE_RECV_CB_STRU cb = Callbacks();
        switch (entry) {
        case 1: cb.pfnGetEncSetting = nullptr; break;
        case 2: cb.pfnSetEncSetting = nullptr; break;
        case 3: cb.pfnRequestKeyFrame = nullptr; break;
        case 4: cb.pfnGetTick = nullptr; break;
        case 5: cb.pfnTrace = nullptr; break;
        default: cb.pfnSpare = nullptr; break;
        }
        void *ctx = nullptr;
        vme_engine::CriticalSectionWrapper *cs = nullptr;
        const int32_t result = VME_V_NetATE_Adapt_Create(nullptr, &ctx, &cs, kNetATEKindRecv, &cb, 0);
        EXPECT_EQ(result, entry == 5 ? 0 : 1) << "null entry " << entry;
        // A creation refused for its callbacks still hands out a context and a critical section,
        // so each round has to destroy them, including the rounds that returned 1.
        EXPECT_EQ(VME_V_NetATE_Adapt_Destroy(ctx, cs, kNetATEKindRecv), 0);
    }
    // The trace pointer belongs to the process and not to a context, so it is emptied here
    // explicitly before the send checks.
    NetATE_SetProcessTrace(nullptr);
    // A send initialisation needs the record and its tick.
    NetATESendContext send;
    // Here the initialisation is called directly on a context on the stack, without the adapter's
    // creation, so that its own result can be seen.
    EXPECT_EQ(VME_V_NetATE_SendInit(&send, 0, nullptr, 0), 1);
    // The tick is the first member of this record and the trace the second, so only the tick is
    // missing.
    const VME_V_NETATE_SEND_CB_STRU noTick{nullptr, CaptureTrace};
    EXPECT_EQ(VME_V_NetATE_SendInit(&send, 0, &noTick, 0), 1);
}

// Tick and trace are kept once for the process. Whichever context is initialised last decides them
// for all contexts that already exist, on the send and the receive side alike.
TEST_F(SendContextTest, AnotherInitialisationRedirectsTickAndTraceOfExistingContexts)
{
    ContextPair pair;
    // Before the second creation the pair reads the fake clock; this is the value that the checks
    // below expect to be replaced.
    EXPECT_EQ(NetATE_SendNow(pair.send), FakeNow().load());
    VME_V_NETATE_RECV_CB_STRU other = Callbacks();
    other.pfnGetTick = OtherTick;
    other.pfnTrace = OtherTrace;
    void *ctx = nullptr;
    vme_engine::CriticalSectionWrapper *cs = nullptr;
    ASSERT_EQ(VME_V_NetATE_Adapt_Create(nullptr, &ctx, &cs, kNetATEKindSend, &other, 0), 0);
    // The pair itself was not touched, yet both of its sides now read 7 from OtherTick, so neither
    // holds a tick of its own.
    EXPECT_EQ(NetATE_SendNow(pair.send), 7U);
    EXPECT_EQ(NetATE_RecvNow(pair.recv), 7U);
    EXPECT_EQ(NetATE_ProcessTrace(), OtherTrace);
    EXPECT_EQ(VME_V_NetATE_Adapt_Destroy(ctx, cs, kNetATEKindSend), 0);
}

TEST_F(SendContextTest, LinkingPairsTheRtcpPartsAndUnlinkingClearsBoth)
{
    ContextPair pair;
    // The fixture has already linked the two contexts, so each must point at the other before
    // anything is called here.
    EXPECT_EQ(pair.send->_pRecvNetATE, pair.recv);
    EXPECT_EQ(pair.recv->_pSendNetATE, pair.send);
    // Linking needs both sides; a null on either one is refused with 1.
    EXPECT_EQ(VME_V_NetATE_ConnectEncDecChannel(nullptr, pair.recv), 1);
    EXPECT_EQ(VME_V_NetATE_ConnectEncDecChannel(pair.send, nullptr), 1);
    // Disabling RTCP on the send side asks the receive side to re-synchronise.
    EXPECT_EQ(VME_V_NetATE_EnableRTCP(pair.send, 0), 0);
    // The call was made on the send context, but its effect is read on the receive context, which
    // it reaches through the link. Without the link there would be no receive side to tell.
    EXPECT_EQ(pair.recv->bRtcpEnabled.load(), 0);
    EXPECT_EQ(pair.recv->bResyncRequest.load(), 1);
    // Null contexts answer 1 (the sequence setter -1).
    EXPECT_EQ(VME_V_NetATE_SetDivideParam(nullptr, 1), 1);
    EXPECT_EQ(VME_V_NetATE_SetRecvNetChrParams(nullptr, nullptr), 1);
    EXPECT_EQ(VME_V_NetATE_SetSendRtpSeq(nullptr, 1), -1);
    EXPECT_EQ(VME_V_NetATE_SetSendRtpSeq(pair.send, 77), 0);
    // The number goes straight to the packetiser, which is where outgoing packets take their
    // sequence numbers from.
    EXPECT_EQ(pair.send->divide.GetSequenceNumber(), 77);
    EXPECT_EQ(VME_V_NetATE_Recv_ForceFir(pair.recv, 1), 0);
    EXPECT_EQ(VME_V_NetATE_RecvDisconnect(pair.recv), 0);
    EXPECT_EQ(VME_V_NetATE_SendDisconnect(pair.send), 0);
    // Both pointers are read after both disconnect calls. Neither side may keep a pointer to the
    // other, since the two contexts can be destroyed one after the other.
    EXPECT_EQ(pair.recv->_pSendNetATE, nullptr);
    EXPECT_EQ(pair.send->_pRecvNetATE, nullptr);
}

TEST_F(SendContextTest, ExtensionIdsTakeOnlyTheirTypes)
{
    ContextPair pair;
    // An unsuitable type is ignored and still answered with 0, so the return value does not tell
    // whether the id was taken; the field has to be read. For the send time only 101 is accepted.
    for (const int32_t type : {100, 102, 104, 107}) {
        EXPECT_EQ(VME_V_NetATE_SetRTPExtHeadSendTimeID(pair.send, type, 5), 0);
    }
    EXPECT_EQ(pair.send->ucSendTimeId, 0);
    EXPECT_EQ(VME_V_NetATE_SetRTPExtHeadSendTimeID(pair.send, 101, 5), 0);
    EXPECT_EQ(pair.send->ucSendTimeId, 5);
    // On the send side the stream id belongs to type 107 alone. For the other types neither the
    // extension id nor the 64-bit stream value may change.
    for (const int32_t type : {101, 104, 106}) {
        EXPECT_EQ(VME_V_NetATE_SetRTPExtHeadStreamID(pair.send, type, 6, 77), 0);
    }
    EXPECT_EQ(pair.send->ucStreamIdId, 0);
    EXPECT_EQ(pair.send->ullStreamId, 0U);
    EXPECT_EQ(VME_V_NetATE_SetRTPExtHeadStreamID(pair.send, 107, 6, 77), 0);
    EXPECT_EQ(pair.send->ucStreamIdId, 6);
    EXPECT_EQ(pair.send->ullStreamId, 77U);

    for (const int32_t type : {100, 104, 107}) {
        EXPECT_EQ(VME_V_NetATE_SetRecvRTPExtHeadSendTimeID(pair.recv, type, 5), 0);
    }
    EXPECT_EQ(pair.recv->ucSendTimeId, 0);
    // The receive side takes the stream id for type 104, not for 107 as the send side does, so 107
    // is among the ignored types here.
    for (const int32_t type : {101, 107}) {
        EXPECT_EQ(VME_V_NetATE_SetRecvRTPExtHeadStreamID(pair.recv, type, 6), 0);
    }
    EXPECT_EQ(pair.recv->ucStreamIdId, 0);
    // Each accepted id is set after the ignored ones, so the zeros checked above show that those
    // calls really wrote nothing.
    EXPECT_EQ(VME_V_NetATE_SetRecvRTPExtHeadSendTimeID(pair.recv, 101, 5), 0);
    EXPECT_EQ(VME_V_NetATE_SetRecvRTPExtHeadStreamID(pair.recv, 104, 6), 0);
    EXPECT_EQ(pair.recv->ucSendTimeId, 5);
    EXPECT_EQ(pair.recv->ucStreamIdId, 6);
}

// The body is empty because the test needs only an address to register and compare.
void NotifyStub(uint32_t, int32_t, uint32_t *) {}

TEST_F(SendContextTest, CallbackRegistrationAndDeregistrationAreLogged)
{
    ContextPair pair;
    // A null callback means deregister. With nothing registered the call still answers 0, and only
    // the trace text tells the two situations apart.
    EXPECT_EQ(VME_V_NetATE_SenderTmmbrCallback(pair.send, nullptr, 3, nullptr), 0);
    EXPECT_TRUE(Traced("register hav not been called yet and you call deregister"));
    // Traces accumulate until cleared, so without this a later match could come from an earlier
    // call.
    ClearTraces();
    EXPECT_EQ(VME_V_NetATE_SenderTmmbrCallback(pair.send, nullptr, 3, NotifyStub), 0);
    EXPECT_TRUE(Traced("this is SenderTmmbrCallback in VME_V_NETATE"));
    EXPECT_EQ(pair.send->pfnSenderTmmbr, NotifyStub);
    EXPECT_EQ(VME_V_NetATE_SenderTmmbrCallback(pair.send, nullptr, 4, nullptr), 0);
    EXPECT_TRUE(Traced("you're calling deregister SenderTmmbrCallback"));
    EXPECT_EQ(pair.send->pfnSenderTmmbr, nullptr);
    // Deregistering clears the callback but still stores the user value passed with it: 3 came
    // with the registration, 4 with the null callback.
    EXPECT_EQ(pair.send->uiTmmbrUser, 4U);
    ClearTraces();
    EXPECT_EQ(VME_V_NetATE_RecvTmmbrCallback(pair.recv, nullptr, 1, NotifyStub), 0);
    EXPECT_EQ(VME_V_NetATE_RecvTmmbrCallback(pair.recv, nullptr, 1, nullptr), 0);
    EXPECT_TRUE(Traced("you're calling deregister SetUploadSenderTmmbrCallback"));
}

// SetSendParams may write into the record it is given, so the test builds a new one before each
// case that changes the protection mode or a limit.
TEST_F(SendContextTest, SendParamsCheckAndAdjustTheCallersRecord)
{
    ContextPair pair;
    VME_V_NETATE_SEND_PARAMS_STRU p = SendParams(3, VME_V_PROTECT_NACK, 0);
    // A first argument of 3 is refused with 2, while 1 and 2 are accepted throughout these tests.
    EXPECT_EQ(VME_V_NetATE_SetSendParams(pair.send, &p), 2);
    p = SendParams(1, VME_V_PROTECT_NACK, 0);
    p.maxDivideLen = 100;
    EXPECT_EQ(VME_V_NetATE_SetSendParams(pair.send, &p), NETATE_ERR_PACK_PARAM);
    p = SendParams(1, VME_V_PROTECT_FEC_NACK, 30);
    // The refusal depends on the store size: 6000 packets are too many with FEC and NACK together,
    // while a later test sets 2000 under NACK and is accepted.
    p.uiARQMaxStorePktCount = 6000;
    EXPECT_EQ(VME_V_NetATE_SetSendParams(pair.send, &p), NETATE_ERR_FEC_PARAM);
    EXPECT_EQ(VME_V_NetATE_SetSendParams(pair.send, nullptr), 1);

    p = SendParams(1, VME_V_PROTECT_SEC5_NACK, 30);
    EXPECT_EQ(VME_V_NetATE_SetSendParams(pair.send, &p), 0);
    // The SEC5 mode switches multi-frame on in the caller's own record, so a caller that reuses
    // the record sees the changed value.
    EXPECT_EQ(p.bMultiFrm, 1U);
    // NACK only: the caller's FEC rates are zeroed, the copy kept them.
    p = SendParams(1, VME_V_PROTECT_NACK, 30);
    p.bECAutoCtrl = 1;
    EXPECT_EQ(VME_V_NetATE_SetSendParams(pair.send, &p), 0);
    EXPECT_EQ(p.ucKeyFrameFecRate, 0);
    EXPECT_EQ(p.bECAutoCtrl, 0U);
    VME_V_NETATE_SEND_PARAMS_STRU copy{};
    EXPECT_EQ(VME_V_NetATE_GetSendParams(pair.send, &copy), 0);
    // The stored copy is taken before the caller's record is adjusted, so the two differ after the
    // same call: 30 here against 0 in p.
    EXPECT_EQ(copy.ucKeyFrameFecRate, 30);
    EXPECT_EQ(VME_V_NetATE_SendIsActive(pair.send), 1);
    // With TMMBR on, the range comes from the linked receive context.
    p = SendParams(1, VME_V_PROTECT_NACK, 0);
    p.bEnableTMMBR = 1;
    p.curbw = 900;
    EXPECT_EQ(VME_V_NetATE_SetSendParams(pair.send, &p), 0);
    // The requested 900 is not used as the current rate; the context takes the 2000 that the
    // linked receive side supplies.
    EXPECT_EQ(pair.send->_iCurBitrate.load(), 2000);
}

// The data count starts from the frame length in packets, a key frame adds three more, and the
// redundancy rate picks the table row that gives the FEC count.
TEST_F(SendContextTest, FecGroupPlanTable)
{
    struct Case {
        uint32_t length;
        bool key;
        int32_t red;
        uint32_t data;
        uint32_t fec;
    };
    // The key frame's extra packets show in the pairs: 3000 bytes give 6 against 3 without
    // redundancy, and 1200 bytes at 50 give 7 against 4. A rate of 110 yields no group at all,
    // with data and FEC both 0.
    const Case cases[] = {
        {3000, true, 0, 6, 0},      // 3000 / 1350 + 1 + 3
        {3000, false, 0, 3, 0},
        {6000, false, 35, 11, 4},   // 20 packets: row 2
        {6000, false, 5, 13, 2},    // below 10: row 0
        {6000, false, 100, 12, 12}, // row 9
        {6000, false, 110, 0, 0},   // row 10
        {1200, false, 50, 4, 2},    // fewer than 13 packets
        {1200, true, 50, 7, 3},
    };
    for (const Case &c : cases) {
        const NetATEGroupPlan plan = NetATE_PlanFecGroups(c.length, c.key, c.red);
        EXPECT_EQ(plan.data, c.data) << c.length << " bytes, red " << c.red;
        EXPECT_EQ(plan.fec, c.fec) << c.length << " bytes, red " << c.red;
    }
}

// The choice runs from RTT, frame size and loss to a data and parity count. Without parity the
// data count is the plain packet count, here 13500 / 1350 = 10.
TEST_F(SendContextTest, CodeLengthChoices)
{
    struct Case {
        const char *what;
        uint32_t rtt;
        uint32_t size;
        float loss;
        uint32_t multi;
        NetATECodeLength expected;
    };
    // Where parity is used, data and fec add up to the code length: 13 + 3 = 16, 30 + 10 = 40, and
    // 125 + 15 or 70 + 70 = 140. A frame of 270000 bytes is 200 packets, more than even the 140
    // code can cover, so that code is used as the largest. The 300-byte frame is a single packet,
    // where parity costs most; allowing two frames to share a group changes 6 + 2 into 3 + 2.
    const Case cases[] = {
        {"q below 0.007: plain count", 500, 13500, 0.005f, 0, {0, 10, 0}},
        {"short RTT squares the loss away", 20, 13500, 0.1f, 0, {0, 10, 0}},
        {"level 1, 16-packet code most efficient", 500, 13500, 0.03f, 0, {0, 13, 3}},
        {"short RTT, heavy loss: q = p^2 (level 2)", 20, 13500, 0.3f, 0, {0, 30, 10}},
        {"larger than every code: the 140 code", 500, 270000, 0.03f, 0, {0, 125, 15}},
        {"level 8: only the 140 code has parity", 500, 13500, 0.5f, 0, {0, 70, 70}},
        {"level 8, too large: still the 140 code", 500, 270000, 0.5f, 0, {0, 70, 70}},
        {"inefficient single frame, no multi-frame", 500, 300, 0.03f, 0, {0, 6, 2}},
        {"inefficient single frame: two-frame group", 500, 300, 0.03f, 1, {1, 3, 2}},
    };
    for (const Case &c : cases) {
        const NetATECodeLength got =
            NetATE_CalcCodelength(c.rtt, c.size, c.loss, 1350, VME_V_PROTECT_SEC5_NACK, c.multi);
        EXPECT_EQ(got.twoFrame, c.expected.twoFrame) << c.what;
        EXPECT_EQ(got.data, c.expected.data) << c.what;
        EXPECT_EQ(got.fec, c.expected.fec) << c.what;
    }
    // Without a divide length the packet count is 0.
    EXPECT_EQ(NetATE_CalcCodelength(500, 13500, 0.005f, 0, VME_V_PROTECT_SEC5_NACK, 0).data, 0U);
}

// A small H.264 access unit: SPS, PPS and an IDR slice of `size` bytes.
Bytes KeyFrame(size_t size)
{
    // These 26 bytes come before the payload, so the access unit is always size + 26 long:
    // KeyFrame(10) has 36 bytes.
    Bytes au = {0, 0, 0, 1, 0x67, 0x42, 0xC0, 0x0D, 0xDA, 0x05, 0x07, 0xC8, 0x40,
                0, 0, 0, 1, 0x68, 0xCE, 0x3C, 0x80, 0,    0,    0,    1,    0x65};
    for (size_t i = 0; i < size; ++i) {
        // The values run from 16 to 215 and are never zero, so no start code can appear inside the
        // slice and split it into further units.
        au.push_back(static_cast<uint8_t>(0x10 + (i % 200)));
    }
    return au;
}

// A length of 0 is accepted as a no-op: it must not use up a sequence number, count a frame, take
// a store slot or write to the key frame log.
TEST_F(SendContextTest, ZeroByteFrameTouchesNothing)
{
    ContextPair pair;
    pair.Configure(1, VME_V_PROTECT_FEC_NACK, 30);
    const uint16_t seq = pair.send->divide.GetSequenceNumber();
    const Bytes au = KeyFrame(10);
    const VME_V_NETATE_FRAME_INFO_STRU info = FrameInfo(true, 0);
    // The 9 is a marker that no drop advice uses, so finding it afterwards proves that the output
    // was not written.
    int32_t drop = 9;
    EXPECT_EQ(VME_V_NetATE_Send_PutFrame(pair.send, au.data(), 0, &info, 0, &drop), 0);
    EXPECT_EQ(drop, 9);
    EXPECT_EQ(pair.send->divide.GetSequenceNumber(), seq);
    EXPECT_EQ(pair.send->uiInputFrames, 0U);
    EXPECT_EQ(pair.send->uiIntakeFrames, 0U);
    EXPECT_EQ(VME_NetATE_PacketPool_UsedCount(pair.send->pStore), 0U);
    EXPECT_EQ(pair.send->szKeyFrameLog[0], '\0');
    // A null buffer with a non-zero length is an error, unlike the empty frame above.
    EXPECT_EQ(VME_V_NetATE_Send_PutFrame(pair.send, nullptr, 10, &info, 0, &drop), 1);
    // A real key frame is logged with its sequence range.
    EXPECT_EQ(VME_V_NetATE_Send_PutFrame(pair.send, au.data(), static_cast<uint32_t>(au.size()), &info, 0, &drop), 0);
    // The number read at the start is still the next one to be used, because the empty frame did
    // not advance it, so the log of the real frame has to contain it.
    EXPECT_NE(std::string(pair.send->szKeyFrameLog).find(std::to_string(seq)), std::string::npos);
}

// A NACK entry is resolved when it is sent, by looking its packet up in the store. An entry whose
// packet is not there is used up without output and must not block the entries behind it.
TEST_F(SendContextTest, NackEntriesResendStoredPacketsAndSkipVanishedOnes)
{
    ContextPair pair;
    pair.Configure(1, VME_V_PROTECT_NACK, 0);
    const Bytes au = KeyFrame(4000);
    const VME_V_NETATE_FRAME_INFO_STRU info = FrameInfo(true, 0);
    ASSERT_EQ(VME_V_NetATE_Send_PutFrame(pair.send, au.data(), static_cast<uint32_t>(au.size()), &info, 0, nullptr),
              0);
    const std::vector<Bytes> sent = Drain(pair.send);
    ASSERT_GE(sent.size(), 3U);
    // Bytes 2 and 3 of an RTP header hold the sequence number. Going back 100, with 16-bit wrap,
    // gives a number that this context has not sent, so the store cannot hold it.
    const uint16_t gone = static_cast<uint16_t>(NetATE_Read16(&sent[0][2]) - 100);
    NetATE_SendPushNack(pair.send, gone, gone, 1000);
    EXPECT_TRUE(Drain(pair.send).empty());
    // The read index has caught up with the write index although nothing went out, which shows
    // that the entry was consumed and not left for another try.
    EXPECT_EQ(pair.send->uiNackReadIndex, pair.send->_NackWriteindex);
    EXPECT_EQ(pair.send->ullResentPackets, 0U);

    NetATE_SendPushNack(pair.send, gone, gone, 1000);
    // The good entry is queued behind a vanished one, so a single drain has to skip the first and
    // still serve the second.
    NetATE_SendPushNack(pair.send, NetATE_Read16(&sent[1][2]), NetATE_Read16(&sent[2][2]),
                        static_cast<uint32_t>(sent[1].size()));
    const std::vector<Bytes> resent = Drain(pair.send);
    ASSERT_EQ(resent.size(), 1U);
    // The resent packet equals the first transmission byte for byte, so it keeps its old sequence
    // number, which is what lets the receiver fill the gap.
    EXPECT_EQ(resent[0], sent[1]);
    EXPECT_EQ(pair.send->ullResentPackets, 1U);
    EXPECT_EQ(pair.send->usLastResentSeq, NetATE_Read16(&sent[1][2]));
}

// With a rate of 0 the packets stay queued: they are neither sent nor thrown away.
TEST_F(SendContextTest, ZeroBitrateNeverYieldsAPacket)
{
    ContextPair pair;
    pair.Configure(1, VME_V_PROTECT_NACK, 0);
    // The current rate is written directly, after the configuration, because the configuration
    // sets a rate of its own.
    pair.send->_iCurBitrate = 0;
    const Bytes au = KeyFrame(4000);
    const VME_V_NETATE_FRAME_INFO_STRU info = FrameInfo(true, 0);
    ASSERT_EQ(VME_V_NetATE_Send_PutFrame(pair.send, au.data(), static_cast<uint32_t>(au.size()), &info, 0, nullptr),
              0);
    // Twenty rounds of 50 ms cover a full second, so waiting alone must not build up an allowance
    // that lets a packet through.
    for (int i = 0; i < 20; ++i) {
        EXPECT_TRUE(Drain(pair.send).empty());
        FakeNow() += 50;
    }
    pair.send->_iCurBitrate = 1000;
    // The frame put in before the loop was kept all the time and goes out once there is a rate
    // again.
    EXPECT_FALSE(Drain(pair.send).empty());
}

// A burst of more packets than the sent-packet history keeps, all within
// 400 ms: the rate comes from the newest packets the history holds, far
// above the target, instead of reading as nothing sent.
TEST_F(SendContextTest, BurstBeyondTheHistoryStillGivesItsRate)
{
    ContextPair pair;
    VME_V_NETATE_SEND_PARAMS_STRU p = SendParams(1, VME_V_PROTECT_NACK, 0);
    p.curbw = 1000;
    ASSERT_EQ(VME_V_NetATE_SetSendParams(pair.send, &p), 0);
    const Bytes au = KeyFrame(60000);
    size_t packets = 0;
    // The loop runs until over 100 packets more than the history can hold have been sent, so the
    // oldest entries must have been overwritten.
    for (uint32_t f = 0; packets <= kSendHistorySize + 100; ++f) {
        const VME_V_NETATE_FRAME_INFO_STRU info = FrameInfo(true, f);
        int32_t drop = 0;
        ASSERT_EQ(VME_V_NetATE_Send_PutFrame(pair.send, au.data(), static_cast<uint32_t>(au.size()), &info, 0, &drop),
                  0);
        packets += Drain(pair.send).size();
        FakeNow() += 4;
        // If the drain stopped yielding packets the condition would hold for ever; this bound
        // turns that into a failure.
        ASSERT_LT(f, 1000U);
    }
    // The count stops at the capacity exactly, which confirms that the history is full and has
    // wrapped.
    ASSERT_EQ(pair.send->uiHistoryCount, kSendHistorySize);
    // About 60 KB every 4 ms: some 120 Mbit/s.
    EXPECT_GT(NetATE_ActualSendBitrate(pair.send, FakeNow().load()), 50000);
}

// The receive side asks for the actual send rate with its own clock
// reading, which may lag the sending thread's newest stamps by a tick or
// two: those packets count as just sent, and the history stays whole.
TEST_F(SendContextTest, ActualRateAskedWithAnOlderClockReading)
{
    ContextPair pair;
    VME_V_NETATE_SEND_PARAMS_STRU p = SendParams(1, VME_V_PROTECT_NACK, 0);
    p.curbw = 1000;
    ASSERT_EQ(VME_V_NetATE_SetSendParams(pair.send, &p), 0);
    const Bytes au = KeyFrame(3000);
    // 150 frames at 10 ms make 1.5 seconds, enough to fill the measuring window.
    for (uint32_t f = 0; f < 150; ++f) {
        const VME_V_NETATE_FRAME_INFO_STRU info = FrameInfo(true, f);
        int32_t drop = 0;
        ASSERT_EQ(VME_V_NetATE_Send_PutFrame(pair.send, au.data(), static_cast<uint32_t>(au.size()), &info, 0, &drop),
                  0);
        (void)Drain(pair.send);
        FakeNow() += 10;
    }
    const uint32_t now = FakeNow().load();
    // The test means something only when the history is above the size that is always kept, since
    // otherwise a query could not trim it.
    ASSERT_GT(pair.send->uiHistoryCount, kSendHistoryKeep);
    const uint32_t kept = pair.send->uiHistoryCount;
    // The reading with the current clock comes first and is the reference for the lagging one:
    // about 3 KB every 10 ms is roughly 2400 kbit/s.
    const int32_t current = NetATE_ActualSendBitrate(pair.send, now);
    ASSERT_GT(current, 1000) << "about 3 KB every 10 ms";
    // The last packets were stamped 10 ms before now, so for a reader at now - 15 they lie 5 ms in
    // the future. An unsigned age would wrap to about four billion milliseconds and make the
    // newest packets look like the oldest.
    const int32_t lagging = NetATE_ActualSendBitrate(pair.send, now - 15);
    EXPECT_NEAR(lagging, current, current / 5);
    // Trimming a few old entries is allowed, but a wrapped age would have emptied the history.
    EXPECT_GE(pair.send->uiHistoryCount, kept * 3 / 4) << "the history is not thrown away";
}

// Sending well above the target over more than half a second sets the
// drop advice the next frame's intake hands to the encoder; the history
// keeps about 800 ms.
TEST_F(SendContextTest, OvershootSetsTheDropAdvice)
{
    ContextPair pair;
    VME_V_NETATE_SEND_PARAMS_STRU p = SendParams(1, VME_V_PROTECT_NACK, 0);
    // The target is 100 kbit/s while the loop below sends about 3026 bytes every 40 ms, roughly
    // 600 kbit/s, so the overshoot is clear.
    p.curbw = 100;
    p.bEnableARS = 1;
    ASSERT_EQ(VME_V_NetATE_SetSendParams(pair.send, &p), 0);
    pair.recv->m_bLRedRate = 0;
    const Bytes au = KeyFrame(3000);
    int32_t drop = -1;
    for (uint32_t f = 0; f < 20; ++f) {
        const VME_V_NETATE_FRAME_INFO_STRU info = FrameInfo(true, f);
        ASSERT_EQ(VME_V_NetATE_Send_PutFrame(pair.send, au.data(), static_cast<uint32_t>(au.size()), &info, 0, &drop),
                  0);
        (void)Drain(pair.send);
        FakeNow() += 40;
    }
    // 20 frames of about 3 KB in 800 ms: far above 110 kbit/s.
    EXPECT_GT(NetATE_ActualSendBitrate(pair.send, FakeNow().load()), 110);
    // The flag is raised on the sending side; the encoder learns of it only through the output of
    // the next PutFrame, which is checked next.
    EXPECT_EQ(pair.send->bNeedDropFrame.load(), 1);
    const VME_V_NETATE_FRAME_INFO_STRU info = FrameInfo(false, 21);
    ASSERT_EQ(VME_V_NetATE_Send_PutFrame(pair.send, au.data(), static_cast<uint32_t>(au.size()), &info, 0, &drop), 0);
    EXPECT_EQ(drop, 1);
    EXPECT_TRUE(Traced("bNeedDropFrame:1"));
    EXPECT_LE(pair.send->uiHistoryCount, kSendHistorySize);
    // A quiet second: the window empties and the advice clears.
    FakeNow() += 2000;
    // The frame put in just before has not been drained, so it is not in the history, and all
    // earlier sends are more than two seconds old.
    EXPECT_EQ(NetATE_ActualSendBitrate(pair.send, FakeNow().load()), 0);
    (void)Drain(pair.send);
    // The advice is read after both the rate query and a drain, so it has to be gone once sending
    // has resumed at a low rate.
    EXPECT_EQ(pair.send->bNeedDropFrame.load(), 0);
}

TEST_F(SendContextTest, TransportBacklogHoldsPacketsInStgMode)
{
    ContextPair pair;
    pair.Configure(1, VME_V_PROTECT_NACK, 0);
    const Bytes au = KeyFrame(3000);
    const VME_V_NETATE_FRAME_INFO_STRU info = FrameInfo(true, 0);
    ASSERT_EQ(VME_V_NetATE_Send_PutFrame(pair.send, au.data(), static_cast<uint32_t>(au.size()), &info, 0, nullptr),
              0);
    ASSERT_EQ(VME_V_NetATE_SetSTGConnectModeParam(pair.send, 1, 0), 0);
    // The limit lies between 50 and 51 unsent packets: 51 holds everything back, and 50 lets
    // packets go again.
    ASSERT_EQ(VME_V_NetATE_UpdateSendTransportState(pair.send, 51), 0);
    EXPECT_TRUE(Drain(pair.send).empty());
    EXPECT_TRUE(Traced("return packet _iUnsentPktCount= 51"));
    ASSERT_EQ(VME_V_NetATE_UpdateSendTransportState(pair.send, 50), 0);
    // An update keeps the value it replaces, so after 51 and then 50 the previous count reads 51.
    EXPECT_EQ(pair.send->_iLastUnsentPktCount, 51);
    EXPECT_FALSE(Drain(pair.send).empty());
}

// The shaping budget is checked before a packet goes out, so the last one may overrun it. The call
// that notices the new window only restarts it, and the call after that sends.
TEST_F(SendContextTest, SpentTenMillisecondBudgetHoldsTheNextCallEvenAsTheWindowRestarts)
{
    ContextPair pair;
    VME_V_NETATE_SEND_PARAMS_STRU p = SendParams(1, VME_V_PROTECT_NACK, 0);
    p.bDateTrafficShaping = 1;
    p.curbw = 1000;  // 10 ms: 10000 bits
    ASSERT_EQ(VME_V_NetATE_SetSendParams(pair.send, &p), 0);
    const Bytes au = KeyFrame(6000);
    const VME_V_NETATE_FRAME_INFO_STRU info = FrameInfo(true, 0);
    ASSERT_EQ(VME_V_NetATE_Send_PutFrame(pair.send, au.data(), static_cast<uint32_t>(au.size()), &info, 0, nullptr),
              0);
    // GetRTP writes a whole packet into the caller's buffer, so it has to have room for the
    // largest one.
    uint8_t buffer[kNetatePacketSize];
    uint32_t length = 0;
    // The parameter sets go first, then a full-size fragment spends the budget.
    uint32_t spent = 0;
    // 1000 kbit/s over 10 ms is 10000 bits or 1250 bytes, so the loop ends with the packet that
    // reaches or passes that sum.
    while (spent * 8 < 10000) {
        ASSERT_EQ(VME_V_NetATE_Send_GetRTP(pair.send, buffer, &length), 0);
        // A length of 0 would leave spent unchanged and the loop without an end, so it is a
        // failure here.
        ASSERT_GT(length, 0U);
        spent += length;
    }
    // Being held back is not an error: the call returns 0, and only the zero length says that
    // there is no packet.
    ASSERT_EQ(VME_V_NetATE_Send_GetRTP(pair.send, buffer, &length), 0);
    EXPECT_EQ(length, 0U);
    FakeNow() += 10;
    ASSERT_EQ(VME_V_NetATE_Send_GetRTP(pair.send, buffer, &length), 0);
    EXPECT_EQ(length, 0U) << "the restarting call sends nothing";
    // The clock has not moved since the previous call, so the packet appears only because the
    // window was restarted by then.
    ASSERT_EQ(VME_V_NetATE_Send_GetRTP(pair.send, buffer, &length), 0);
    EXPECT_GT(length, 0U);
}

// An H.265 screen stream with an override rate above 100 arms a repeat of
// its FEC packets.
void ArmRepeats(ContextPair &pair, uint32_t shaping)
{
    VME_V_NETATE_RECV_PARAMS_STRU r = RecvParams(2, VME_V_PROTECT_FEC_NACK, 96);
    // The ASSERT macros need a function that returns void, which is why this helper hands nothing
    // back.
    ASSERT_EQ(VME_V_NetATE_SetRecvParams(pair.recv, &r), 0);
    VME_V_NETATE_SEND_PARAMS_STRU p = SendParams(2, VME_V_PROTECT_FEC_NACK, 50);
    p.bDataChannel = 1;
    p.h265DataChannelOption = 1;
    p.bDateTrafficShaping = shaping;
    p.curbw = 1000;
    ASSERT_EQ(VME_V_NetATE_SetSendParams(pair.send, &p), 0);
    // The override is set after the parameters and before the flow control rate and the frame, so
    // it is in force when the FEC packets of that frame are made. At 200 it is above the 100 that
    // arms a repeat.
    pair.send->fec.SetOverRate(200);
    ASSERT_EQ(VME_V_NetATE_SetFlowCtrlBitrate(pair.send, 1000), 0);
    const Bytes au = {0, 0, 0, 1, 0x26, 0x01, 0xAF, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
    const VME_V_NETATE_FRAME_INFO_STRU info = FrameInfo(false, 0);
    ASSERT_EQ(VME_V_NetATE_Send_PutFrame(pair.send, au.data(), static_cast<uint32_t>(au.size()), &info, 0, nullptr),
              0);
}

TEST_F(SendContextTest, FlowControlRepeatGoesOncePerArmingWithoutShaping)
{
    ContextPair pair;
    ArmRepeats(pair, 0);
    // The second argument caps the number of packets drained. Reaching 50 would mean that the
    // repeat is handed out again and again, so a smaller number shows that sending stopped by
    // itself.
    const std::vector<Bytes> sent = Drain(pair.send, 50);
    ASSERT_LT(sent.size(), 50U) << "the sending loop must come to rest";
    ASSERT_EQ(pair.send->bRepeatArmed, 1);
    EXPECT_GE(pair.send->ullRepeatPackets, 2U);  // the armed copy and one flow-control repeat
    // Further calls on the empty list hand out nothing.
    for (int i = 0; i < 5; ++i) {
        // Moving the clock by 5 ms per round must not arm the repeat again; without shaping it is
        // spent after one use.
        EXPECT_TRUE(Drain(pair.send, 5).empty());
        FakeNow() += 5;
    }
}

TEST_F(SendContextTest, FlowControlRepeatFollowsTheShapingBudgetWithShaping)
{
    ContextPair pair;
    ArmRepeats(pair, 1);
    // With shaping on the repeat goes out for as long as the budget lasts, so more packets are
    // expected here, but still fewer than the cap.
    std::vector<Bytes> sent = Drain(pair.send, 200);
    ASSERT_LT(sent.size(), 200U) << "shaping stops the repeats";
    ASSERT_FALSE(sent.empty());
    // The drain ends on a repeated packet, so the last one serves as the pattern for counting the
    // copies.
    const Bytes last = sent.back();
    size_t repeats = 0;
    for (const Bytes &packet : sent) {
        // Copies are recognised by equal bytes, headers included. The last packet matches itself,
        // so the count starts at one, and more than two means at least two further copies.
        repeats += packet == last ? 1 : 0;
    }
    EXPECT_GT(repeats, 2U);
    // A new shaping window lets the repeat out again (the call that carries
    // the spent window over sends nothing).
    FakeNow() += 150;
    sent.clear();
    // The first drain can come back empty, because the call that carries the spent window over
    // sends nothing, so up to five are tried.
    for (int i = 0; i < 5 && sent.empty(); ++i) {
        sent = Drain(pair.send, 200);
    }
    ASSERT_FALSE(sent.empty());
    // No new frame was put in, so the first packet of the new window can only be the same repeat.
    EXPECT_EQ(sent.front(), last);
}

TEST_F(SendContextTest, DropAdviceCountsWaitingFrames)
{
    struct Case {
        uint32_t dataChannel;
        uint32_t ars;
        uint32_t frames;
        int32_t advice;
    };
    // With ARS on, ordinary video is advised to drop from 8 waiting frames and a data channel from
    // 2; 7 and 1 are still accepted. The third case shows that with ARS off 8 frames give no
    // advice.
    const Case cases[] = {{0, 1, 7, 0}, {0, 1, 8, 1}, {0, 0, 8, 0}, {1, 1, 1, 0}, {1, 1, 2, 1}};
    for (const Case &c : cases) {
        // Each case needs a new pair, since frames left over from an earlier one would be counted
        // as waiting.
        ContextPair pair;
        VME_V_NETATE_SEND_PARAMS_STRU p = SendParams(1, VME_V_PROTECT_NACK, 0);
        p.bDataChannel = c.dataChannel;
        p.bEnableARS = c.ars;
        ASSERT_EQ(VME_V_NetATE_SetSendParams(pair.send, &p), 0);
        // Nothing is drained in this loop, so every frame put in is still waiting when the advice
        // is asked for.
        for (uint32_t f = 0; f < c.frames; ++f) {
            const Bytes au = KeyFrame(100);
            const VME_V_NETATE_FRAME_INFO_STRU info = FrameInfo(true, f);
            ASSERT_EQ(
                VME_V_NetATE_Send_PutFrame(pair.send, au.data(), static_cast<uint32_t>(au.size()), &info, 0, nullptr),
                0);
        }
        int32_t drop = -1;
        ASSERT_EQ(VME_V_NetATE_WhetherDropNextFrame(pair.send, &drop), 0);
        EXPECT_EQ(drop, c.advice) << "data " << c.dataChannel << " ARS " << c.ars << " frames " << c.frames;
        // Once sent, nothing waits.
        (void)Drain(pair.send);
        ASSERT_EQ(VME_V_NetATE_WhetherDropNextFrame(pair.send, &drop), 0);
        EXPECT_EQ(drop, 0);
    }
}

TEST_F(SendContextTest, DataConferenceBucket)
{
    ContextPair pair;
    pair.Configure(2, VME_V_PROTECT_NACK, 0);
    NetATESendContext *s = pair.send;
    s->_iCurBitrate = 1000;
    // The window start is read from the context, and all times below are offsets from it, so the
    // test does not depend on the clock at creation.
    const uint32_t t0 = s->_dwLastShappingTime;
    // Nothing counted: frames pass; after a second the window moves on.
    EXPECT_EQ(VME_V_NetATE_DropFramebyBitRateDataConf(s, t0 + 100, 40), 0);
    EXPECT_EQ(VME_V_NetATE_DropFramebyBitRateDataConf(s, t0 + 1001, 40), 0);
    // With nothing to carry over, the window jumps to the time of the call, t0 + 1001, and not to
    // t0 + 1000.
    EXPECT_EQ(s->_dwLastShappingTime, t0 + 1001);
    // Over the second's allowance: dropped within the second.
    s->_dwShappingSendByte = 1000 * 1000 / 8 + 1;
    // At 1000 kbit/s a second allows 1000 * 1000 / 8 = 125000 bytes. The counter is one byte above
    // that and only 1 ms of the window has passed, so the frame is dropped.
    EXPECT_EQ(VME_V_NetATE_DropFramebyBitRateDataConf(s, t0 + 1002, 40), 1);
    EXPECT_TRUE(Traced("second level drop 1"));
    // Past the second: the excess is carried and the window moves by 1000.
    s->_dwShappingSendByte = 1000 * 1000 / 4;
    // 250000 bytes are two seconds' allowance. After 1001 ms one second's share is used up and
    // 125000 bytes remain as excess, so the frame is still dropped.
    EXPECT_EQ(VME_V_NetATE_DropFramebyBitRateDataConf(s, t0 + 2002, 40), 1);
    EXPECT_TRUE(Traced("second level drop 2"));
    // The window moved from t0 + 1001 by exactly 1000 and not to the call time t0 + 2002, so the
    // extra millisecond still counts towards the next second.
    EXPECT_EQ(s->_dwLastShappingTime, t0 + 2001);
}

// The packetiser option of the adapter: with the NRI promotion on (the
// start value) a slice with NRI 1 goes out with NRI 2; switched off it keeps
// NRI 1; NRI 0 stays 0 either way.
TEST_F(SendContextTest, DivideOptionSwitchesNriPromotion)
{
    ContextPair pair;
    pair.Configure(1, VME_V_PROTECT_NACK, 0);
    // In an H.264 NAL header the NRI is in bits 5 and 6, so 0x21 has NRI 1, 0x41 has NRI 2 and
    // 0x01 has NRI 0. The last row repeats the first to show that the option can be switched on
    // again in the same context.
    const struct {
        uint32_t option;
        uint8_t header;
        uint8_t sent;
    } cases[] = {{1, 0x21, 0x41}, {0, 0x21, 0x21}, {1, 0x01, 0x01}, {0, 0x01, 0x01}, {1, 0x21, 0x41}};
    uint32_t index = 0;
    for (const auto &c : cases) {
        ASSERT_EQ(VME_V_NetATE_SetDivideOption(pair.send, c.option), 0);
        Bytes au = {0, 0, 0, 1, c.header};
        for (int i = 0; i < 300; ++i) {
            au.push_back(static_cast<uint8_t>(0x10 + i % 200));
        }
        const VME_V_NETATE_FRAME_INFO_STRU info = FrameInfo(false, ++index);
        ASSERT_EQ(VME_V_NetATE_Send_PutFrame(pair.send, au.data(), static_cast<uint32_t>(au.size()), &info, 0, nullptr),
                  0);
        FakeNow() += 40;
        const std::vector<Bytes> packets = Drain(pair.send);
        // The 301-byte unit fits into one packet, so its header byte travels unchanged in place
        // and is not spread over fragment headers.
        ASSERT_EQ(packets.size(), 1U) << c.option << "/" << static_cast<int>(c.header);
        // The RTP header takes 12 bytes, so byte 12 is the NAL header.
        EXPECT_EQ(packets[0][12], c.sent) << c.option << "/" << static_cast<int>(c.header);
        // The four start code bytes are not sent: 305 bytes of input become 12 + 305 - 4 = 313.
        EXPECT_EQ(packets[0].size(), 12 + au.size() - 4);
    }
    EXPECT_EQ(VME_V_NetATE_SetDivideOption(nullptr, 1), 1);
}

// The RTP SSRC the channel was given is the one its packets carry, in the
// one-stream layout (the data channel's) as in the multi-stream ones; a
// one-stream context given none keeps the SSRC it drew. A later setting
// that hands the record back changes neither.
TEST_F(SendContextTest, SentRtpCarriesTheGivenSsrcInEveryLayout)
{
    constexpr uint32_t kGiven = 3000;
    const struct {
        uint32_t streamMode;
        uint32_t dataChannel;
        uint32_t given;
    } cases[] = {{0, 1, kGiven}, {0, 0, kGiven}, {1, 0, kGiven}, {2, 1, kGiven}, {0, 1, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE("stream mode " + std::to_string(c.streamMode) + " data " + std::to_string(c.dataChannel) +
                     " given " + std::to_string(c.given));
        ContextPair pair;
        const uint32_t drawn = pair.send->uiSsrc;
        // If the drawn SSRC happened to equal the given one, the checks below could not tell which
        // of them was used.
        ASSERT_NE(drawn, kGiven);
        VME_V_NETATE_RECV_PARAMS_STRU r = RecvParams(1, VME_V_PROTECT_NACK, 96);
        ASSERT_EQ(VME_V_NetATE_SetRecvParams(pair.recv, &r), 0);
        VME_V_NETATE_SEND_PARAMS_STRU p = SendParams(1, VME_V_PROTECT_NACK, 0);
        p.StreamMode = c.streamMode;
        p.bDataChannel = c.dataChannel;
        p.localRtpSSRC = c.given;
        p.localRtcpSSRC = c.given;
        ASSERT_EQ(VME_V_NetATE_SetSendParams(pair.send, &p), 0);
        // The expected value is fixed once and holds after both settings and for every packet of
        // both frames.
        const uint32_t expected = c.given != 0 ? c.given : drawn;
        EXPECT_EQ(pair.send->uiSsrc, expected);

        // Another setting later hands the record back with the SSRC in it.
        VME_V_NETATE_SEND_PARAMS_STRU again = pair.send->_stSendParams;
        // One unrelated field is changed, so this is a real second setting and not a repetition of
        // the first.
        again.uiARQMaxStorePktCount = 2000;
        ASSERT_EQ(VME_V_NetATE_SetSendParams(pair.send, &again), 0);
        EXPECT_EQ(pair.send->uiSsrc, expected);

        // The first frame is announced as a key frame and the second is not, so both ways through
        // the intake are covered.
        for (uint32_t index = 0; index < 2; ++index) {
            const Bytes au = KeyFrame(3000);
            const VME_V_NETATE_FRAME_INFO_STRU info = FrameInfo(index == 0, index);
            ASSERT_EQ(
                VME_V_NetATE_Send_PutFrame(pair.send, au.data(), static_cast<uint32_t>(au.size()), &info, 0, nullptr),
                0);
            FakeNow() += 40;
            const std::vector<Bytes> packets = Drain(pair.send);
            ASSERT_FALSE(packets.empty()) << "frame " << index;
            for (const Bytes &packet : packets) {
                ASSERT_GE(packet.size(), 12U);
                // Bytes 8 to 11 of the RTP header hold the SSRC. Each packet is checked, since one
                // frame is spread over several.
                EXPECT_EQ(NetATE_Read32(&packet[8]), expected) << "frame " << index;
            }
        }
    }
}

TEST_F(SendContextTest, DivideSizeSelection)
{
    ContextPair pair;
    // The candidates are unsorted and include a 0, so the selection may rely neither on their
    // order nor on every entry being usable.
    const uint16_t sizes[] = {1000, 1250, 1200, 0, 1300};
    EXPECT_EQ(VME_V_NetATE_SelectDivideSize(pair.send, sizes, 5, 100), 0);
    EXPECT_EQ(pair.send->bDivideSizeSelected, 1U);
    // The same list with a last argument of 0 takes the selection back.
    EXPECT_EQ(VME_V_NetATE_SelectDivideSize(pair.send, sizes, 5, 0), 0);
    EXPECT_EQ(pair.send->bDivideSizeSelected, 0U);
    // Neither 0 nor 7 is usable as a divide size. The call still answers 0, so only the flag shows
    // that nothing was selected.
    const uint16_t none[] = {0, 7};
    EXPECT_EQ(VME_V_NetATE_SelectDivideSize(pair.send, none, 2, 5), 0);
    EXPECT_EQ(pair.send->bDivideSizeSelected, 0U);
}

}  // namespace
}  // namespace vme_test
