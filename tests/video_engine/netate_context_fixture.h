// Test fixture of the network adaptation contexts: a fake millisecond
// clock, a capturing trace, receive callbacks, default parameter records, a
// send and receive context pair made through the adapter, and x264/x265
// streams made at test time split into access units.
#ifndef DODADA_TESTS_VIDEO_ENGINE_NETATE_CONTEXT_FIXTURE_H
#define DODADA_TESTS_VIDEO_ENGINE_NETATE_CONTEXT_FIXTURE_H

#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "codec_fixture.h"
#include "scratch_dir.h"
#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/netate/netate_adapter_api.h"
#include "video_engine/netate/netate_com_func.h"
#include "video_engine/netate/netate_context_alloc.h"
#include "video_engine/netate/netate_recv_ops.h"
#include "video_engine/netate/netate_send_ops.h"

namespace vme_test {

using namespace vme_v_netate;
using Bytes = std::vector<uint8_t>;

inline std::atomic<uint32_t> &FakeNow()
{
    static std::atomic<uint32_t> now{500000};
    return now;
}

inline uint32_t FakeTick()
{
    return FakeNow().load();
}

inline uint32_t OtherTick()
{
    return 7;
}

struct TraceLog {
    std::mutex mutex;
    std::vector<std::string> lines;
};

inline TraceLog &Traces()
{
    static TraceLog log;
    return log;
}

inline void CaptureTrace(const char *, int, const char *, int, int, int, const char *format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    (void)vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    std::lock_guard<std::mutex> guard(Traces().mutex);
    Traces().lines.emplace_back(line);
}

inline void OtherTrace(const char *, int, const char *, int, int, int, const char *, ...) {}

inline bool Traced(const std::string &needle)
{
    std::lock_guard<std::mutex> guard(Traces().mutex);
    for (const std::string &line : Traces().lines) {
        if (line.find(needle) != std::string::npos) {
            return true;
        }
    }
    return false;
}

inline void ClearTraces()
{
    std::lock_guard<std::mutex> guard(Traces().mutex);
    Traces().lines.clear();
}

inline int32_t GetEncStub(void *, VME_V_NETATE_ENC_SETTING_STRU *)
{
    return 0;
}
inline int32_t SetEncStub(void *, const VME_V_NETATE_ENC_SETTING_STRU *, uint32_t)
{
    return 0;
}
inline int32_t KeyFrameStub(void *)
{
    return 0;
}
inline int32_t SpareStub()
{
    return 0;
}

inline VME_V_NETATE_RECV_CB_STRU Callbacks()
{
    return {GetEncStub, SetEncStub, KeyFrameStub, FakeTick, CaptureTrace, SpareStub};
}

inline VME_V_NETATE_SEND_PARAMS_STRU SendParams(uint32_t codec, uint32_t protect, uint8_t redRate)
{
    VME_V_NETATE_SEND_PARAMS_STRU p{};
    p.eCodecType = codec;
    p.eProtectType = protect;
    p.maxDivideLen = 1350;
    p.h264PacketMode = 1;
    p.h265PacketMode = 1;
    p.uiARQMaxStorePktCount = 1000;
    p.ucKeyFrameFecRate = redRate;
    p.ucNonKeyFrameFecRate = redRate;
    p.ucPackFecOption = 96;  // payload type
    p.curbw = 2000;
    p.uiMaxBandWidth = 4000;
    p.uiMinBandWidth = 100;
    p.scopeListSize = 1;
    p.scopeList[0] = {320, 240, 5, 25, 100, 2000};
    return p;
}

inline VME_V_NETATE_RECV_PARAMS_STRU RecvParams(uint32_t codec, uint32_t protect, uint32_t payloadType)
{
    VME_V_NETATE_RECV_PARAMS_STRU r{};
    r.eCodecType = codec;
    r.eProtectType = protect;
    r.payloadType = payloadType;
    r.curBR = 2000;
    r.minBR = 100;
    r.maxBR = 4000;
    return r;
}

// A send and a receive context made through the adapter and linked.
class ContextPair {
public:
    // keyFrame: the key-frame request callback (the stub when null); tick:
    // the clock (FakeTick when null).
    explicit ContextPair(int32_t channelType = VME_V_DATATYPE_RTP_RTCP, NetATEKeyFrameRequestFunc keyFrame = nullptr,
                         NetATETickFunc tick = nullptr)
    {
        VME_V_NETATE_RECV_CB_STRU cb = Callbacks();
        if (keyFrame != nullptr) {
            cb.pfnRequestKeyFrame = keyFrame;
        }
        if (tick != nullptr) {
            cb.pfnGetTick = tick;
        }
        void *s = nullptr;
        void *r = nullptr;
        EXPECT_EQ(VME_V_NetATE_Adapt_Create(nullptr, &s, &sendSection, kNetATEKindSend, &cb, channelType), 0);
        EXPECT_EQ(VME_V_NetATE_Adapt_Create(this, &r, &recvSection, kNetATEKindRecv, &cb, channelType), 0);
        send = static_cast<NetATESendContext *>(s);
        recv = static_cast<NetATERecvContext *>(r);
        EXPECT_EQ(VME_V_NetATE_ConnectEncDecChannel(send, recv), 0);
    }
    ~ContextPair()
    {
        (void)VME_V_NetATE_SendDisconnect(send);
        (void)VME_V_NetATE_RecvDisconnect(recv);
        EXPECT_EQ(VME_V_NetATE_Adapt_Destroy(send, sendSection, kNetATEKindSend), 0);
        EXPECT_EQ(VME_V_NetATE_Adapt_Destroy(recv, recvSection, kNetATEKindRecv), 0);
        NetATE_SetProcessTrace(nullptr);
        NetATE_SetProcessTick(nullptr);
    }
    ContextPair(const ContextPair &) = delete;
    ContextPair &operator=(const ContextPair &) = delete;

    // Both sides configured for one codec and protection.
    void Configure(uint32_t codec, uint32_t protect, uint8_t redRate)
    {
        VME_V_NETATE_RECV_PARAMS_STRU r = RecvParams(codec, protect, 96);
        ASSERT_EQ(VME_V_NetATE_SetRecvParams(recv, &r), 0);
        VME_V_NETATE_SEND_PARAMS_STRU p = SendParams(codec, protect, redRate);
        ASSERT_EQ(VME_V_NetATE_SetSendParams(send, &p), 0);
    }

    NetATESendContext *send = nullptr;
    NetATERecvContext *recv = nullptr;
    vme_engine::CriticalSectionWrapper *sendSection = nullptr;
    vme_engine::CriticalSectionWrapper *recvSection = nullptr;
};

struct SourceStream {
    std::vector<Bytes> accessUnits;
    std::vector<bool> key;
};

// x264 (codec 1) or x265 (codec 2) stream of frames pictures, split into
// access units.
inline SourceStream MakeSource(uint32_t codec, int frames, int keyint, const std::string &x264Extra)
{
    dodada_scratch::ScratchDir dir(codec == 1 ? "netate_ctx_h264" : "netate_ctx_h265");
    dodada_fixture::EncodeSettings s;
    s.name = codec == 1 ? "ctx264" : "ctx265";
    s.codec = codec == 1 ? dodada_fixture::VideoCodec::H264 : dodada_fixture::VideoCodec::H265;
    s.width = 320;
    s.height = 240;
    s.frames = frames;
    s.keyint = keyint;
    s.x264Extra = x264Extra;
    SourceStream out;
    out.accessUnits = dodada_fixture::SplitAccessUnits(dodada_fixture::MakeStream(dir.Path(), s), s.codec);
    for (const Bytes &au : out.accessUnits) {
        bool key = false;
        for (size_t i = 0; i + 4 < au.size(); ++i) {
            if (au[i] == 0 && au[i + 1] == 0 && au[i + 2] == 1) {
                const uint8_t type = codec == 1 ? (au[i + 3] & 0x1F) : ((au[i + 3] >> 1) & 0x3F);
                key = key || (codec == 1 ? type == 5 : (type >= 16 && type <= 21));
            }
        }
        out.key.push_back(key);
    }
    return out;
}

inline VME_V_NETATE_FRAME_INFO_STRU FrameInfo(bool key, uint32_t index)
{
    VME_V_NETATE_FRAME_INFO_STRU info{};
    info.frameType = key ? 3 : 1;
    info.timeStamp = index * 3600;
    info.width = 320;
    info.height = 240;
    return info;
}

// Every packet Send_GetRTP hands out now (bounded).
inline std::vector<Bytes> Drain(NetATESendContext *send, size_t limit = 100000)
{
    std::vector<Bytes> out;
    uint8_t buffer[kNetatePacketSize];
    for (size_t i = 0; i < limit; ++i) {
        uint32_t length = 0;
        EXPECT_EQ(VME_V_NetATE_Send_GetRTP(send, buffer, &length), 0);
        if (length == 0) {
            break;
        }
        out.emplace_back(buffer, buffer + length);
    }
    return out;
}

// A frame taken from a receive context.
struct RecvFrame {
    Bytes data;
    int32_t complete;
    int32_t type;
    uint32_t ts;
};

// Takes the frames that are due from a receive context, at most `most`, as
// the decoding thread does; every frame fits the size the context gave.
inline void PullRecvFrames(NetATERecvContext *recv, int32_t decoderState, int most, std::vector<RecvFrame> *frames)
{
    for (int i = 0; i < most; ++i) {
        uint32_t size = 0;
        uint8_t catchUp = 0;
        ASSERT_EQ(VME_V_NetATE_Recv_GetFrameSize(recv, &size, decoderState, &catchUp), 0);
        if (size == 0) {
            return;
        }
        Bytes buffer(size + 4);
        uint32_t length = size + 4;
        RecvFrame f{};
        int32_t needFir = 0;
        int32_t needPli = 0;
        uint8_t payloadType = 0;
        uint16_t rotation = 0;
        int32_t temporal = 0;
        ASSERT_EQ(VME_V_NetATE_Recv_GetFrame(recv, buffer.data(), &length, &f.complete, &f.type, &needFir, &needPli,
                                             &payloadType, &f.ts, &rotation, &temporal, 1),
                  0);
        ASSERT_LE(length, size + 4);
        buffer.resize(length);
        f.data = std::move(buffer);
        frames->push_back(std::move(f));
    }
}

}  // namespace vme_test

#endif
