// Test double of the video network adaptation adapter: a send context cuts
// each frame into RTP packets (payload type 96, marker on the last) and
// queues them with any RTCP the test adds; a receive context reassembles
// frames from in-order RTP packets, keeps the RTCP it is given, and answers
// the payload-type and parameter queries from a script. Forwarded calls are
// logged by name. Install with vme_engine::SetNetATEAdapter.
#ifndef DODADA_TESTS_COMMON_FAKE_VIDEO_NETATE_H
#define DODADA_TESTS_COMMON_FAKE_VIDEO_NETATE_H

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "video_engine/channel/netate_adapter.h"
#include "video_engine/common/critical_section_wrapper.h"

namespace vme_test {

using Bytes = std::vector<uint8_t>;

// Keeps the state of each fake network context in plain fields and serves the adapter calls by
// reading and writing them, so a test sets answers beforehand and inspects records afterwards.
// Encoded frames go through PutFrame into the rtp queue, which Send_GetRTP drains; packets given
// to Recv_PutRTP are joined into the frames queue, which wakes TakeFrame. Contexts come either
// from the test itself or from AdaptCreate, which owns them until AdaptDestroy. One mutex in the
// adapter guards the contexts as well as the call log, so tests with running threads should touch
// context fields inside With.
struct FakeNetATEContext {
    explicit FakeNetATEContext(bool send, uint32_t ssrcValue = 0x11223344) : isSend(send), ssrc(ssrcValue) {}
    const bool isSend;
    uint32_t ssrc;
    // AdaptCreate fills this from its dataType argument; a context built directly by a test keeps
    // 0, meaning both, unless the test sets it.
    int32_t version = 0;  // 1: RTP only, 2: RTCP only, other: both
    // Answers both SendIsActive and RecvIsActive, whichever side the context plays.
    int32_t active = 1;
    // Stays -1 until SetSendState is called, so a test can tell "never set" from "switched off".
    int32_t sendState = -1;
    // Sequence number of the next packet PutFrame cuts. It is 16 bits wide and wraps from 65535 to
    // 0, which the receive side follows.
    uint16_t nextSequence = 1000;
    // Limit on payload bytes per packet, without the 12-byte header, so the default gives packets
    // of up to 1112 bytes. It must stay above 0: with 0, PutFrame would never advance through a
    // non-empty frame.
    uint32_t maxPayload = 1100;
    std::deque<Bytes> rtp;
    std::deque<Bytes> rtcp;
    // Receive side.
    std::map<uint8_t, int32_t> codecByPt;
    vme_engine::NetATERecvParam recvParams{};
    vme_engine::NetATESendParam sendParams{};
    // Counts the calls to SetRecvParams, including those answered with a failing forwardResult.
    int setRecvParamsCalls = 0;
    // Raw copies of the packets passed to Recv_PutRTP, including ones too short to parse.
    // arrivalMs grows in step, so the same index in both describes one packet.
    std::vector<Bytes> rtpIn;
    std::vector<int64_t> arrivalMs;
    std::vector<Bytes> rtcpIn;
    // Payload collected so far for the frame in progress. Being empty also means that the next
    // packet starts a new frame.
    Bytes assembling;
    uint32_t assemblingTs = 0;
    uint16_t expectedSequence = 0;
    // Turns false at a sequence gap inside the frame and stays false until another frame starts,
    // so later packets cannot rescue a broken frame.
    bool assemblingOk = false;
    std::deque<Bytes> frames;
    int resets = 0;
    int firs = 0;
    // Scripted answer of Recv_PutRTP. The packet is still recorded and reassembled when this is an
    // error value.
    int32_t putResult = 0;
    // Encoder side of a send context: frames handed in by an encoder (also
    // cut into RTP), the answer and the drop flag it gives back, the last
    // frame mark, and the motion levels reported.
    struct PutFrameRecord {
        vme_engine::NetATEFrameInfo info;
        uint32_t encoderFlag;
        Bytes payload;
    };
    // One record per Send_PutFrame call, with its own copy of the payload, so the caller's buffer
    // may be reused.
    std::vector<PutFrameRecord> putFrames;
    int32_t sendPutResult = 0;
    int32_t dropAnswer = 0;
    // Like sendState, divideParam and the initial timestamps' neighbours, starts at a value that a
    // test can tell from a mark it has set itself.
    int32_t frameMark = -1;
    std::vector<uint32_t> motionLevels;
    int32_t netDropAnswer = 0;
    int32_t divideParam = -1;
    // Receive side's quality-log figures: jitter, RTT and the NACK text.
    uint32_t chrJitter = 0;
    uint32_t chrRtt = 0;
    std::string chrNackText;
    void *streamUser = nullptr;
    vme_engine::NetATEStreamIdChangeFunction streamFunction = nullptr;
    vme_engine::NetATEIDRReqReceive *idrObject = nullptr;
    vme_engine::NetATEJBIsFull *jbObject = nullptr;
    // Made by AdaptCreate: the owner, the data type and the linked context
    // of the other side (ConnectEncDecChannel).
    void *owner = nullptr;
    int32_t dataType = 0;
    // Non-owning pointer. AdaptDestroy clears it in the contexts it owns before the one pointed to
    // is freed.
    FakeNetATEContext *linked = nullptr;
};

// Works on contexts passed as void pointers and keeps no current context, so one instance can
// serve several send and receive contexts at once. The mutex is not recursive, so methods that
// lock must not call each other while holding it.
class FakeNetATE : public vme_engine::NetATEAdapter {
public:
    // Cuts one frame into RTP packets with timestamp ts.
    void PutFrame(FakeNetATEContext &context, const Bytes &frame, uint32_t ts)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        size_t offset = 0;
        // The loop tests at the end so that an empty frame still yields one packet: a bare 12-byte
        // header with the marker set. A 2500-byte frame with the default limit gives payloads of
        // 1100, 1100 and 300 bytes.
        do {
            const size_t chunk = std::min<size_t>(context.maxPayload, frame.size() - offset);
            Bytes packet(12 + chunk);
            // For 2500 bytes the third chunk reaches 2200 + 300 = 2500, so only that packet is the
            // last one.
            const bool last = offset + chunk >= frame.size();
            // RTP version 2 with no padding, extension or contributing sources. This keeps the
            // header at 12 bytes, the offset Recv_PutRTP expects the payload at.
            packet[0] = 0x80;
            // The marker is the top bit above the 7-bit payload type, so this byte is 96, or 224
            // on the last packet.
            packet[1] = static_cast<uint8_t>(96 | (last ? 0x80 : 0));
            // Header fields go out in network byte order: sequence 1000 (0x03E8) is written as
            // 0x03, then 0xE8.
            packet[2] = static_cast<uint8_t>(context.nextSequence >> 8);
            packet[3] = static_cast<uint8_t>(context.nextSequence);
            // Writes timestamp and SSRC together, highest byte first, using shifts of 24, 16, 8
            // and 0.
            for (int i = 0; i < 4; ++i) {
                packet[4 + i] = static_cast<uint8_t>(ts >> (24 - 8 * i));
                packet[8 + i] = static_cast<uint8_t>(context.ssrc >> (24 - 8 * i));
            }
            if (chunk != 0) {
                memcpy(packet.data() + 12, frame.data() + offset, chunk);
            }
            ++context.nextSequence;
            context.rtp.push_back(std::move(packet));
            offset += chunk;
        } while (offset < frame.size());
    }
    // Queues a packet exactly as given, without touching nextSequence, so a test can inject
    // malformed or out-of-order packets.
    void QueueRtp(FakeNetATEContext &context, Bytes packet)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        context.rtp.push_back(std::move(packet));
    }
    void QueueRtcp(FakeNetATEContext &context, Bytes packet)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        context.rtcp.push_back(std::move(packet));
    }
    // The next complete frame of a receive context, waiting up to waitMs.
    bool TakeFrame(FakeNetATEContext &context, Bytes &frame, uint32_t waitMs)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate is checked before waiting and again after each wake-up, so a frame already
        // queued returns at once, a waitMs of 0 just polls, and a wake-up meant for another
        // context is ignored.
        if (!changed_.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return !context.frames.empty(); })) {
            return false;
        }
        frame = std::move(context.frames.front());
        context.frames.pop_front();
        return true;
    }
    // Runs f while holding the adapter's mutex, for reading or changing context fields
    // consistently. f must not call other methods of this object that lock, or it will deadlock.
    // The result is returned by value, so it stays valid after the lock is released.
    template <typename F>
    auto With(F &&f)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return f();
    }
    // Returns a copy, so the caller can examine the log while other threads keep adding to it.
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return calls_;
    }
    void ClearCalls()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        calls_.clear();
    }
    // What the logged forwards answer.
    int32_t forwardResult = 0;

    // Contexts made through the adapter: AdaptCreate answers createResult
    // for the kinds in failKinds (bit 1 << kind): -1 hands nothing out, any
    // other value hands a context out for the caller to destroy.
    void FailCreate(int32_t kinds, int32_t result)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        failKinds_ = kinds;
        createResult_ = result;
    }
    int32_t AdaptCreate(void *owner, void *&context, vme_engine::CriticalSectionWrapper *&lock, int32_t kind,
                        const vme_engine::NetATEAdapterCallbacks &callbacks, int32_t dataType) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Logged before the scripted failure is checked, so failed attempts show up in the log
        // too.
        calls_.push_back(kind == vme_engine::kNetATESendContext ? "AdaptCreate@send" : "AdaptCreate@recv");
        // kind is a bit position: a failKinds_ of 2 (binary 10) fails kind 1 and leaves kind 0
        // working.
        const bool fail = (failKinds_ & (1 << kind)) != 0;
        // Leaves before anything is written, so context, lock and the stored callbacks keep their
        // previous values.
        if (fail && createResult_ == -1) {
            return -1;
        }
        auto made = std::make_unique<FakeNetATEContext>(kind == vme_engine::kNetATESendContext);
        made->owner = owner;
        made->dataType = dataType;
        made->version = dataType;
        callbacks_ = callbacks;
        context = made.get();
        // The lock is handed to the caller, who must pass it back to AdaptDestroy, where it is
        // deleted. The fake itself never enters it.
        lock = vme_engine::CriticalSectionWrapper::CreateCriticalSection();
        // The map takes ownership here; the raw pointer handed out above stays valid because
        // moving a unique_ptr does not move the object.
        made_[made.get()] = std::move(made);
        return fail ? createResult_ : 0;
    }
    int32_t AdaptDestroy(void *context, vme_engine::CriticalSectionWrapper *lock, int32_t kind) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // With either pointer null, nothing is logged or freed and the answer is 1, so a
        // half-filled pair is left intact.
        if (context == nullptr || lock == nullptr) {
            return 1;
        }
        calls_.push_back(kind == vme_engine::kNetATESendContext ? "AdaptDestroy@send" : "AdaptDestroy@recv");
        // Peers must be unlinked before the erase below, or their linked pointer would dangle.
        for (auto &entry : made_) {
            if (entry.second->linked == context) {
                entry.second->linked = nullptr;
            }
        }
        // Frees the context if AdaptCreate made it. For a context owned by the test there is no
        // entry, and the erase does nothing.
        made_.erase(context);
        delete lock;
        return 0;
    }
    int32_t ConnectEncDecChannel(void *sendContext, void *recvContext) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        Ctx(sendContext).linked = &Ctx(recvContext);
        Ctx(recvContext).linked = &Ctx(sendContext);
        return 0;
    }
    // Clears the sender's direction only; the receiver keeps its link until RecvDisconnect or
    // until the sender is destroyed.
    int32_t SendDisconnect(void *sendContext) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        Ctx(sendContext).linked = nullptr;
        return 0;
    }
    int32_t RecvDisconnect(void *recvContext) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        Ctx(recvContext).linked = nullptr;
        return 0;
    }
    // Contexts made and not destroyed yet.
    size_t LiveContexts()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return made_.size();
    }
    // Callbacks from the latest AdaptCreate that handed out a context, or a value-initialized set
    // if there was none.
    vme_engine::NetATEAdapterCallbacks LastCallbacks()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return callbacks_;
    }

    int32_t SendIsActive(void *context) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return Ctx(context).active;
    }
    int32_t GetVersion(void *context) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return Ctx(context).version;
    }
    int32_t SetSendState(void *context, int32_t on) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        Ctx(context).sendState = on;
        return 0;
    }
    int32_t Send_GetRTP(void *context, uint8_t *buffer, uint32_t capacity, uint32_t &length) override
    {
        return Pop(Ctx(context).rtp, buffer, capacity, length);
    }
    int32_t Send_GetRTCP(void *context, uint8_t *buffer, uint32_t capacity, uint32_t &length) override
    {
        return Pop(Ctx(context).rtcp, buffer, capacity, length);
    }
    int32_t SetSendFrameMark(void *context, int32_t mark) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        Ctx(context).frameMark = mark;
        return 0;
    }
    int32_t Send_PutFrame(void *context, const uint8_t *payload, uint32_t length,
                          const vme_engine::NetATEFrameInfo &info, uint32_t encoderFlag, int32_t *dropNext) override
    {
        FakeNetATEContext &c = Ctx(context);
        // Copied before locking, since the same bytes are needed for the record and for cutting
        // into packets.
        Bytes frame(payload, payload + length);
        int32_t result = 0;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            c.putFrames.push_back({info, encoderFlag, frame});
            if (dropNext != nullptr) {
                *dropNext = c.dropAnswer;
            }
            result = c.sendPutResult;
        }
        // Must come after the scope above has released the mutex, because PutFrame locks it again.
        // The packets are queued even when sendPutResult reports an error.
        PutFrame(c, frame, info.timeStamp);
        return result;
    }
    int32_t UpdateQmStatistics(void *context, uint32_t motion) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        Ctx(context).motionLevels.push_back(motion);
        return 0;
    }
    int32_t WhetherDropNextFrame(void *context, int32_t &dropNext) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        dropNext = Ctx(context).netDropAnswer;
        return 0;
    }
    int32_t SetDivideParam(void *context, int32_t enable) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        Ctx(context).divideParam = enable;
        return 0;
    }
    int32_t GetSendParams(void *context, vme_engine::NetATESendParam &params) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        calls_.push_back("GetSendParams@send");
        // Filled in whatever forwardResult says, so a test that scripts a failure still sees
        // params overwritten.
        params = Ctx(context).sendParams;
        return forwardResult;
    }
    int32_t SetSendParams(void *context, const vme_engine::NetATESendParam &params) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        calls_.push_back("SetSendParams@send");
        Ctx(context).sendParams = params;
        return forwardResult;
    }
    int32_t RecvIsActive(void *context) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return Ctx(context).active;
    }
    int32_t GetRecvNetChrStatus(void *context, vme_engine::ChrRcvRtpRtcpStatistics &record) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        FakeNetATEContext &ctx = Ctx(context);
        record.jitter = ctx.chrJitter;
        record.rtt = ctx.chrRtt;
        // Writes only text slot 1 and leaves the others alone. snprintf cuts a long text to the
        // slot's size and terminates it, and the "%s" keeps percent signs in the text literal.
        snprintf(record.texts[1], sizeof(record.texts[1]), "%s", ctx.chrNackText.c_str());
        return 0;
    }
    int32_t GetCodecTypeFromPT(void *context, uint8_t payloadType) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        auto &map = Ctx(context).codecByPt;
        auto found = map.find(payloadType);
        // -1 stands for a payload type that the test has not put in codecByPt.
        return found == map.end() ? -1 : found->second;
    }
    int32_t GetRecvParams(void *context, vme_engine::NetATERecvParam &params) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        calls_.push_back("GetRecvParams@recv");
        params = Ctx(context).recvParams;
        return forwardResult;
    }
    int32_t SetRecvParams(void *context, const vme_engine::NetATERecvParam &params) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        calls_.push_back("SetRecvParams@recv");
        Ctx(context).recvParams = params;
        ++Ctx(context).setRecvParamsCalls;
        return forwardResult;
    }
    int32_t Recv_PutRTP(void *context, const uint8_t *packet, uint32_t length, int64_t arrivalMs) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        FakeNetATEContext &c = Ctx(context);
        c.rtpIn.emplace_back(packet, packet + length);
        c.arrivalMs.push_back(arrivalMs);
        // Shorter packets cannot hold the fixed header, so they are recorded but take no part in
        // reassembly.
        if (length >= 12) {
            const uint16_t sequence = static_cast<uint16_t>((packet[2] << 8) | packet[3]);
            const uint32_t ts = (static_cast<uint32_t>(packet[4]) << 24) | (static_cast<uint32_t>(packet[5]) << 16) |
                                (static_cast<uint32_t>(packet[6]) << 8) | packet[7];
            // A new timestamp discards whatever was left of a frame whose marker never arrived.
            // The sequence is not compared here, so the check applies only between packets of one
            // frame.
            if (c.assembling.empty() || ts != c.assemblingTs) {
                c.assembling.clear();
                c.assemblingTs = ts;
                c.assemblingOk = true;
            } else if (sequence != c.expectedSequence) {
                c.assemblingOk = false;
            }
            // The cast makes 65535 be followed by 0, so a frame may span the wrap.
            c.expectedSequence = static_cast<uint16_t>(sequence + 1);
            c.assembling.insert(c.assembling.end(), packet + 12, packet + length);
            if ((packet[1] & 0x80) != 0) {
                if (c.assemblingOk) {
                    c.frames.push_back(c.assembling);
                    // Wakes all waiters because the condition variable is shared by every context,
                    // and waking just one might pick a thread waiting on a different context.
                    changed_.notify_all();
                }
                c.assembling.clear();
            }
        }
        return c.putResult;
    }
    int32_t Recv_PutRTCP(void *context, const uint8_t *packet, int32_t &length) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        Ctx(context).rtcpIn.emplace_back(packet, packet + length);
        return 0;
    }
    int32_t RecvReset(void *context) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        ++Ctx(context).resets;
        return 0;
    }
    // Counted in firs instead of the call log, yet answered with forwardResult like the logged
    // forwards.
    int32_t Recv_ForceFir(void *context, int32_t) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        ++Ctx(context).firs;
        return forwardResult;
    }
    int32_t RecvStreamIdChangeCallback(void *context, void *userData,
                                       vme_engine::NetATEStreamIdChangeFunction function) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        Ctx(context).streamUser = userData;
        Ctx(context).streamFunction = function;
        return 0;
    }
    int32_t RegisterIDRRequestRec(void *context, vme_engine::NetATEIDRReqReceive *object) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        Ctx(context).idrObject = object;
        return 0;
    }
    int32_t RegisterJBIsFull(void *context, vme_engine::NetATEJBIsFull *object) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        Ctx(context).jbObject = object;
        return 0;
    }

// Generates an override that only logs and answers. The suffix comes from the context's isSend, so
// SetBitrateRange on a send context logs "SetBitrateRange@send". Arguments are unnamed and
// ignored, which leaves output parameters such as the one of GetAssignedTMMBR unwritten. The type
// list must match the base method exactly, or override stops the build.
#define FAKE_NETATE_FORWARD(Name, ...)                        \
    int32_t Name(void *context, __VA_ARGS__) override         \
    {                                                         \
        std::lock_guard<std::mutex> guard(mutex_);            \
        calls_.push_back(std::string(#Name) + (Ctx(context).isSend ? "@send" : "@recv"));   \
        return forwardResult;                                 \
    }
    FAKE_NETATE_FORWARD(SetBitrateRange, uint32_t, uint32_t)
    FAKE_NETATE_FORWARD(EnableRTCP, int32_t)
    FAKE_NETATE_FORWARD(SetSTGConnectModeParam, int32_t, int32_t)
    FAKE_NETATE_FORWARD(SetOverAdjRate, uint32_t)
    FAKE_NETATE_FORWARD(SetFlowCtrlBitrate, uint32_t)
    FAKE_NETATE_FORWARD(SetWIFIInfo, int32_t, int32_t, int32_t, const char *)
    FAKE_NETATE_FORWARD(SetAssignedTMMBR, uint32_t)
    FAKE_NETATE_FORWARD(GetAssignedTMMBR, uint32_t &)
    FAKE_NETATE_FORWARD(SenderTmmbrCallback, void *, uint64_t, vme_engine::NetATETmmbrFunction)
    FAKE_NETATE_FORWARD(SetSendNetChrParams, uint32_t)
    FAKE_NETATE_FORWARD(SetRTPExtHeadHARQID, int32_t, int32_t)
    FAKE_NETATE_FORWARD(SetSendRtpSeq, uint16_t)
    FAKE_NETATE_FORWARD(SetRtpExtHeader, int32_t)
    FAKE_NETATE_FORWARD(SetFirRespondInterval, uint32_t)
    FAKE_NETATE_FORWARD(SetRTPExtHeadStreamID, int32_t, int32_t, uint64_t)
    FAKE_NETATE_FORWARD(SetRTCPCName, const char *)
    FAKE_NETATE_FORWARD(SetSTGParam, uint32_t)
    FAKE_NETATE_FORWARD(SetJBParam, uint32_t, uint32_t)
    FAKE_NETATE_FORWARD(SetNetATEStreamID, uint64_t)
    FAKE_NETATE_FORWARD(RecvTmmbrCallback, void *, uint64_t, vme_engine::NetATETmmbrFunction)
    FAKE_NETATE_FORWARD(SetRecvNetChrParams, uint32_t)
    FAKE_NETATE_FORWARD(SetRecvRTPExtHeadHARQID, int32_t, int32_t)
    FAKE_NETATE_FORWARD(SetRecvCVOID, int32_t)
    FAKE_NETATE_FORWARD(SetRecvTMMBR, int32_t, uint32_t)
    FAKE_NETATE_FORWARD(SetInitFirSeq, uint8_t)
    FAKE_NETATE_FORWARD(SetRecvRTPExtHeadStreamID, int32_t, int32_t)
#undef FAKE_NETATE_FORWARD

private:
    // Unchecked cast: the pointer must be a live FakeNetATEContext, as null or any other object is
    // undefined behaviour.
    static FakeNetATEContext &Ctx(void *context)
    {
        return *static_cast<FakeNetATEContext *>(context);
    }
    // Takes the mutex itself, so callers must not hold it. An empty queue is reported as result 0
    // with length 0, not as an error.
    int32_t Pop(std::deque<Bytes> &queue, uint8_t *buffer, uint32_t capacity, uint32_t &length)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        length = 0;
        if (queue.empty()) {
            return 0;
        }
        Bytes &packet = queue.front();
        // A packet larger than the buffer is removed without being copied, and length stays 0. For
        // example, a 1112-byte packet is lost to a 1000-byte buffer, and the next call gets the
        // one after it.
        if (packet.size() <= capacity) {
            memcpy(buffer, packet.data(), packet.size());
            length = static_cast<uint32_t>(packet.size());
        }
        queue.pop_front();
        return 0;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> calls_;
    // Owns the contexts from AdaptCreate, keyed by the same address the caller holds, so
    // AdaptDestroy can find them by pointer.
    std::map<void *, std::unique_ptr<FakeNetATEContext>> made_;
    vme_engine::NetATEAdapterCallbacks callbacks_{};
    // Bit mask over context kinds; 0 lets every creation succeed, whatever createResult_ holds.
    int32_t failKinds_ = 0;
    int32_t createResult_ = -1;
};

}  // namespace vme_test

#endif
