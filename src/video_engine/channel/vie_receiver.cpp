// The receive path of one video channel.
#include "video_engine/channel/vie_receiver.h"

#include <string.h>

#include <iterator>

#include "support/securec.h"
#include "video_engine/channel/channel_clock.h"
#include "video_engine/channel/netate_adapter.h"
#include "video_engine/common/trace.h"
#include "video_engine/common/vie_id.h"

namespace vme_engine {

namespace {

// Takes one channel's RTP and RTCP packets from the transport or the application, checks them,
// unprotects them in place and hands them to the network adaptation receive context. The Incoming
// and Received entries meet in InsertRTPPacket and InsertRTCPPacket. An RTP packet first passes
// arrival and loss tracking under statsCrit_; then, under receiveCrit_, come unprotection, the
// receive hook, the pre-record hook and the context, in that order. RTCP skips the statistics and
// the hooks. Hooks and the context are swapped under receiveCrit_, so a change falls between two
// packets.
constexpr int32_t kMinRtpLength = 12;
constexpr int32_t kMaxRtpLength = 1500;
// Eight bytes are the RTCP common header and the sender's SSRC.
constexpr int32_t kMinRtcpLength = 8;
constexpr int32_t kMaxRtcpLength = 2048;
// What the receive hook is told it may fill.
constexpr uint32_t kRecvHookBufferSize = 1600;
// Ages of a missing number, in microseconds: back within 80 ms it is no loss, from 201 ms a sweep
// counts it as lost, from 2001 ms it is forgotten. kForgetUs must stay above kCountLostUs, because
// SweepLossMap tests for forgetting first and would otherwise count nothing.
constexpr int64_t kLateUs = 80 * 1000;
constexpr int64_t kCountLostUs = 201 * 1000;
constexpr int64_t kForgetUs = 2001 * 1000;
// Sweeps are started by arriving packets, so this is the least time between two; a silent source
// stretches it.
constexpr int64_t kSweepIntervalUs = 100 * 1000;
// A forward jump of more numbers than this is a new start of the stream (or
// a forged number), not a loss: its skipped numbers are not recorded. And
// the map never holds more than kMaxLossEntries (the oldest go first).
// Without these bounds one packet could add 32765 entries, and a stream of
// them would fill memory for the 2 s the entries live.
constexpr uint16_t kMaxRecordedGap = 1000;
constexpr size_t kMaxLossEntries = 4096;

// Network byte order: the bytes 0x12 0x34 give 0x1234. The caller has to check that both bytes are
// there.
uint16_t ReadU16(const uint8_t *p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

uint32_t ReadU32(const uint8_t *p)
{
    // Each byte is widened before its shift: as a plain int, a first byte of 0x80 or more shifted
    // by 24 would run into the sign bit.
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// Recognises the packets that travel beside RTCP without SRTCP. A first byte of 0x01 has version
// bits 0, while real RTCP starts with version 2, so the two cannot be confused.
bool IsArqRtcp(const uint8_t *packet, int32_t length)
{
    return length >= 4 && packet[0] == 0x01 && packet[1] == 'A' && packet[2] == 'R' && packet[3] == 'Q';
}

}  // namespace

// srtp_ is built from receiveCrit_.get() in its member initializer, so receiveCrit_ must stay
// declared before srtp_ in the class.
ViEReceiver::ViEReceiver(int32_t engineId, int32_t channelId, ChannelCodingModule *module)
    : channelId_(channelId),
      traceId_(ViEId(engineId, channelId)),
      receiveCrit_(CriticalSectionWrapper::CreateCriticalSection()),
      statsCrit_(CriticalSectionWrapper::CreateCriticalSection())
{
    (void)module;
}

ViEReceiver::~ViEReceiver() = default;

void ViEReceiver::IncomingRTPPacket(const int8_t *packet, int32_t length, const char *, uint32_t, uint16_t)
{
    // The transport hands up its own read buffer; the packet is worked on in
    // place there.
    (void)IncomingRTP(reinterpret_cast<uint8_t *>(const_cast<int8_t *>(packet)), length);
}

void ViEReceiver::IncomingRTCPPacket(const int8_t *packet, int32_t length, const char *, uint32_t, uint16_t)
{
    (void)IncomingRTCP(reinterpret_cast<uint8_t *>(const_cast<int8_t *>(packet)), length);
}

int32_t ViEReceiver::IncomingRTP(uint8_t *packet, int32_t length)
{
    if (packet == nullptr) {
        return -1;
    }
    uint16_t sequence = 0;
    uint32_t ssrc = 0;
    // Read before InsertRTPPacket, which lets a hook rewrite the packet in place; the trace below
    // shows the numbers as they arrived.
    if (length >= kMinRtpLength) {
        sequence = ReadU16(packet + 2);
        ssrc = ReadU32(packet + 8);
    }
    const int32_t result = InsertRTPPacket(packet, length);
    if (length >= kMinRtpLength && length < kMaxRtpLength) {
        CriticalSectionScope scope(statsCrit_.get());
        if (ssrc == lastSsrcTraced_) {
            if (length < 50) {
                VME_TRACE(kTracePacket, kTraceInfo, traceId_, "R#%d %d %d", channelId_, sequence, length);
            } else {
                VME_TRACE(kTracePacket, kTraceInfo, traceId_, "R#%d %d", channelId_, sequence);
            }
        } else {
            // The length and SSRC are written out when the SSRC changes; the packets that follow
            // get a shorter line, with the length added only below 50 bytes.
            VME_TRACE(kTracePacket, kTraceInfo, traceId_, "R#%d %d %d %u ", channelId_, sequence, length, ssrc);
            lastSsrcTraced_ = ssrc;
        }
    }
    return result;
}

int32_t ViEReceiver::IncomingRTCP(uint8_t *packet, int32_t length)
{
    if (packet == nullptr) {
        return -1;
    }
    return InsertRTCPPacket(packet, length);
}

// The application's way in. It joins the transport's path at InsertRTPPacket, so it gets the same
// checks and statistics but not the per-packet trace of IncomingRTP.
int32_t ViEReceiver::ReceivedRTPPacket(uint8_t *packet, int32_t length)
{
    if (!receiving_) {
        VME_TRACE(kTraceModule, kTraceError, traceId_, "_receiving is null");
        return -1;
    }
    return packet == nullptr ? -1 : InsertRTPPacket(packet, length);
}

int32_t ViEReceiver::ReceivedRTCPPacket(uint8_t *packet, int32_t length)
{
    if (!receiving_) {
        VME_TRACE(kTraceModule, kTraceError, traceId_, "_receiving is null");
        return -1;
    }
    return packet == nullptr ? -1 : InsertRTCPPacket(packet, length);
}

// Opens only the Received entries; the Incoming ones do not look at receiving_. The flag is atomic
// because it is read without a lock.
void ViEReceiver::StartReceive()
{
    receiving_ = true;
}

void ViEReceiver::StopReceive()
{
    receiving_ = false;
}

// Notes pauses between packets; the caller holds statsCrit_. It runs before the length check, so
// even a one-byte packet ends a pause, and fields too short to read count as 0.
void ViEReceiver::TrackArrival(const uint8_t *packet, int32_t length, int64_t nowMs)
{
    const uint16_t sequence = length >= 4 ? ReadU16(packet + 2) : 0;
    const uint32_t timestamp = length >= 8 ? ReadU32(packet + 4) : 0;
    const int64_t gap = nowMs - lastRtpMs_;
    if (gap > 500) {
        VME_TRACE(kTraceModule, kTraceDebug, traceId_, "not Recv data :%ums, last seq:%u, cur seq:%u",
                  static_cast<uint32_t>(gap), lastSequence_, sequence);
    }
    // A last timestamp of 0 stands for no earlier packet, which keeps the huge first gap, measured
    // from time 0, out of the log. An entry reads like "10(9000)-11(18000):150;" for a pause of
    // 150 ms between packets 10 and 11.
    if (lastTimestamp_ != 0 && gap > 100) {
        char entry[96];
        const int written = snprintf(entry, sizeof(entry), "%u(%u)-%u(%u):%u;", lastSequence_, lastTimestamp_,
                                     sequence, timestamp, static_cast<uint32_t>(gap));
        const size_t used = strlen(gapLog_);
        // An entry goes in whole or not at all, with one byte kept for the terminator. A full log
        // takes no more until GetChrVieRcvStatistics empties it.
        if (written > 0 && used + static_cast<size_t>(written) <= kReceiverGapLogSize - 1) {
            (void)strcat_s(gapLog_, sizeof(gapLog_), entry);
        }
    }
    lastRtpMs_ = nowMs;
    lastSequence_ = sequence;
    lastTimestamp_ = timestamp;
}

// Keeps the map of missing sequence numbers. Needs statsCrit_ held and at least 12 bytes, since it
// reads the SSRC at offset 8. The first packet only sets the starting point, so nothing before it
// can count as lost.
void ViEReceiver::UpdateLossStatistics(const uint8_t *packet, int32_t length, int64_t nowUs)
{
    const uint16_t sequence = ReadU16(packet + 2);
    bytesReceived_ += static_cast<uint64_t>(length);
    ++packetsReceived_;
    if (!firstPacketSeen_) {
        firstPacketSeen_ = true;
        firstSequence_ = sequence;
        highestSequence_ = sequence;
        highestExtended_ = sequence;
        lastSsrcTraced_ = ReadU32(packet + 8);
        lastSweepUs_ = nowUs;
        return;
    }
    // The distance ahead of the highest number, modulo 65536. From 65534 to 2 it is 4, a step
    // forward across the wrap; from 100 back to 98 it is 65534, which the next test takes as two
    // behind. A repeat of the highest gives 0 and falls through both branches.
    const uint16_t d = static_cast<uint16_t>(sequence - highestSequence_);
    if (d > 32766) {
        // Turns the backward distance into the map's key: with d = 65534 the number lies 2 below
        // highestExtended_. The 16-bit number alone would not tell one round of the sequence from
        // the next.
        const int64_t extended = highestExtended_ - (65536 - static_cast<int64_t>(d));
        auto found = lossMap_.find(extended);
        if (found != lossMap_.end()) {
            if (nowUs - found->second.missingSinceUs < kLateUs) {
                lossMap_.erase(found);
            } else {
                // The entry stays, so the sweep still counts it as lost, and as lost-late too if
                // the mark is there by then.
                found->second.late = 1;
            }
        }
        ++reordered_;
    } else if (d >= 1) {
        if (d - 1 > kMaxRecordedGap) {
            VME_TRACE(kTraceModule, kTraceWarning, traceId_, "sequence jump %u -> %u: loss not recorded",
                      highestSequence_, sequence);
        } else {
            // Records the numbers skipped: after 65534, packet 2 adds 65535, 0 and 1 under the
            // next three extended keys. A step of 1 adds none.
            for (uint16_t step = 1; step < d; ++step) {
                LossEntry entry{static_cast<uint16_t>(highestSequence_ + step), highestSequence_, nowUs, 0, 0};
                lossMap_[highestExtended_ + step] = entry;
            }
            while (lossMap_.size() > kMaxLossEntries) {
                // The map is sorted newest first, so its last element is the oldest number.
                lossMap_.erase(std::prev(lossMap_.end()));
            }
        }
        highestSequence_ = sequence;
        highestExtended_ += d;
    }
    if (nowUs - lastSweepUs_ >= kSweepIntervalUs) {
        lastSweepUs_ = nowUs;
        SweepLossMap(nowUs);
    }
}

// Counts numbers missing long enough and drops the very old ones. The caller holds statsCrit_.
void ViEReceiver::SweepLossMap(int64_t nowUs)
{
    for (auto it = lossMap_.begin(); it != lossMap_.end(); ++it) {
        LossEntry &entry = it->second;
        const int64_t age = nowUs - entry.missingSinceUs;
        if (age >= kForgetUs) {
            const size_t before = lossMap_.size();
            // New gaps join at the front as time passes, so what lies behind an entry this old is
            // taken to be as old and goes with it. The erase invalidates the iterator, hence the
            // return.
            lossMap_.erase(it, lossMap_.end());
            VME_TRACE(kTraceModule, kTraceWarning, traceId_, "reduce lostMap size %d --> %d ",
                      static_cast<int>(before), static_cast<int>(lossMap_.size()));
            return;
        }
        // The counted mark keeps an entry that lives through many sweeps from being added to lost_
        // more than once.
        if (entry.counted == 0 && age >= kCountLostUs) {
            entry.counted = 1;
            ++lost_;
            if (entry.late != 0) {
                ++lostLate_;
            }
        }
    }
}

// Shows the packet to a hook, which may change it in place. With takeLength the hook may also
// change its length; the pre-record call passes false, so a recorder cannot resize what goes on.
void ViEReceiver::CallHook(DataHook *hook, uint8_t *packet, int32_t &length, bool takeLength)
{
    DataHookFrame frame{};
    frame.rawType = 99;
    frame.codecType = 23;
    frame.data = packet;
    // The hook is told 1600 bytes whatever the packet's length, so the packet must lie in a buffer
    // with that much room.
    frame.bufferSize = kRecvHookBufferSize;
    frame.length = static_cast<uint32_t>(length);
    hook->OutputHookData(frame);
    if (!takeLength) {
        return;
    }
    // A length the hook leaves outside 12 .. the size it was told is not
    // taken: the packet keeps its own.
    if (frame.length >= static_cast<uint32_t>(kMinRtpLength) && frame.length <= kRecvHookBufferSize) {
        length = static_cast<int32_t>(frame.length);
    } else if (frame.length != static_cast<uint32_t>(length)) {
        VME_TRACE(kTraceModule, kTraceWarning, traceId_, "receive hook length %u refused, kept %d", frame.length,
                  length);
    }
}

// The caller holds receiveCrit_ and has seen a session for this direction. On success length is
// the plain packet's length.
int32_t ViEReceiver::Unprotect(bool rtcp, uint8_t *packet, int32_t &length)
{
    const SrtpDirection &direction = srtp_.Of(rtcp);
    // The MKI is outside what SRTP authenticates and the session is not told of it, so it has to
    // go before the library checks the tag.
    if (direction.StripMki(packet, length) != 0) {
        if (direction.authType < 1) {
            VME_TRACE(kTraceModule, kTraceError, traceId_,
                      rtcp ? "rtcpPacketLength:%d <= _srtcpMKILength:%d" : "rtpPacketLength:%d <= _srtpMKILength:%d",
                      length, direction.mkiLength);
        } else {
            VME_TRACE(kTraceModule, kTraceError, traceId_,
                      rtcp ? "rtcpPacketLength:%d <= _srtcpMKILength:%d + _srtcpRecvauthTagLength:%d"
                           : "rtpPacketLength:%d <= _srtpMKILength:%d + _srtpRecvauthTagLength:%d",
                      length, direction.mkiLength, direction.tagLength);
        }
        return -1;
    }
    int srtpLength = length;
    const srtp_err_status_t status = rtcp ? srtp_unprotect_rtcp(direction.session, packet, &srtpLength)
                                          : srtp_unprotect(direction.session, packet, &srtpLength);
    if (status != srtp_err_status_ok) {
        if (rtcp) {
            VME_TRACE(kTraceModule, kTraceError, traceId_, "%s %s srtcp_unprotect failed with error code:%d!",
                      "Dfx_1_Bs_Srtp", "Dfx_1_Jam_Rend", static_cast<int>(status));
        } else {
            {
                // Taken while receiveCrit_ is held. InsertRTPPacket releases statsCrit_ before it
                // takes receiveCrit_, and that order must stay: nesting the two the other way
                // round could deadlock.
                CriticalSectionScope stats(statsCrit_.get());
                ++unprotectFailures_;
            }
            VME_TRACE(kTraceModule, kTraceError, traceId_, "%s %s srtp_unprotect failed with error code:%d,seq %d",
                      "Dfx_1_Bs_Srtp", "Dfx_1_Jam_Rend", static_cast<int>(status), ReadU16(packet + 2));
        }
        return -1;
    }
    length = srtpLength;
    return 0;
}

// Works in two locked parts, so reading the statistics does not wait for decryption, hooks or the
// context.
int32_t ViEReceiver::InsertRTPPacket(uint8_t *packet, int32_t length)
{
    const int64_t nowUs = ChannelNowUs();
    const int64_t nowMs = nowUs / 1000;
    {
        CriticalSectionScope scope(statsCrit_.get());
        if (length > 0) {
            TrackArrival(packet, length, nowMs);
        }
        if (length < kMinRtpLength || length > kMaxRtpLength) {
            VME_TRACE(kTraceModule, kTraceError, traceId_, "abnormal pkt:%d", length);
            ++abnormal_;
            return -1;
        }
        UpdateLossStatistics(packet, length, nowUs);
        // The top two bits are the RTP version, which must be 2: 0x90, with the extension bit set,
        // passes and 0x40 does not.
        if ((packet[0] & 0xC0) != 0x80) {
            ++abnormal_;
            return -1;
        }
    }

    CriticalSectionScope scope(receiveCrit_.get());
    idle_ = 0;
    int32_t result = 0;
    if (srtp_.Of(false).session != nullptr && Unprotect(false, packet, length) != 0) {
        idle_ = 1;
        return -1;
    }
    if (recvHook_ != nullptr) {
        // Runs after unprotection, so the hook sees plain data, and before the recorder, which
        // gets the packet as the hook left it.
        CallHook(recvHook_, packet, length, true);
    }
    if (preRecord_ != nullptr) {
        CallHook(preRecord_, packet, length, false);
    }
    if (recvNetATELock_ != nullptr && NetATE().RecvIsActive(recvNetATE_) != 0) {
        // Drops the marker bit: 0xE0 becomes payload type 96.
        const uint8_t payloadType = packet[1] & 0x7F;
        // The codec is looked up only when the payload type changes, and set before the packet
        // goes in, so the context gets the packet with its codec already known.
        if (payloadType != lastPayloadType_) {
            const int32_t codec = NetATE().GetCodecTypeFromPT(recvNetATE_, payloadType);
            VME_TRACE(kTraceModule, kTraceWarning, traceId_, "retCodec:%d", codec);
            // The parameters are fetched first so that setting the codec and payload type leaves
            // the others as they are.
            if (codec != -1) {
                NetATERecvParam params{};
                (void)NetATE().GetRecvParams(recvNetATE_, params);
                params.codecFamily = static_cast<uint32_t>(codec);
                params.payloadType = payloadType;
                (void)NetATE().SetRecvParams(recvNetATE_, params);
            }
            // Remembered even when no codec was found, so an unknown type is not looked up again
            // for each packet.
            lastPayloadType_ = payloadType;
        }
        result = NetATE().Recv_PutRTP(recvNetATE_, packet, static_cast<uint32_t>(length), nowMs);
    }
    idle_ = 1;
    return result;
}

int32_t ViEReceiver::InsertRTCPPacket(uint8_t *packet, int32_t length)
{
    if (length < kMinRtcpLength || length > kMaxRtcpLength) {
        VME_TRACE(kTraceModule, kTraceError, traceId_, "abnormal RTCP pkt:%d", length);
        return -1;
    }
    // Decided before unprotection, because these packets carry no SRTCP and would be refused
    // there.
    const bool arq = IsArqRtcp(packet, length);
    CriticalSectionScope scope(receiveCrit_.get());
    idle_ = 0;
    int32_t result = 0;
    if (srtp_.Of(true).session != nullptr && !arq && Unprotect(true, packet, length) != 0) {
        idle_ = 1;
        return -1;
    }
    // The lock pointer is only tested as a sign that a context is bound; it is not taken here.
    if (recvNetATELock_ != nullptr) {
        if (NetATE().RecvIsActive(recvNetATE_) != 0) {
            result = NetATE().Recv_PutRTCP(recvNetATE_, packet, length);
        }
    }
    idle_ = 1;
    return result;
}

int32_t ViEReceiver::RegisterRecvDataHook(DataHook *hook)
{
    CriticalSectionScope scope(receiveCrit_.get());
    recvHook_ = hook;
    return 0;
}

int32_t ViEReceiver::DeregisterRecvDataHook()
{
    return RegisterRecvDataHook(nullptr);
}

int32_t ViEReceiver::SetRecvPreRecord(DataHook *writer)
{
    CriticalSectionScope scope(receiveCrit_.get());
    preRecord_ = writer;
    return 0;
}

void ViEReceiver::SetSrtpSession(srtp_t session)
{
    srtp_.SetSession(false, session);
}

void ViEReceiver::RegisterSrtcpSession(srtp_t session)
{
    VME_TRACE(kTraceApi, kTraceInfo, traceId_, "session:0x%p", static_cast<void *>(session));
    srtp_.SetSession(true, session);
}

// Context and lock change together under receiveCrit_, so a packet in progress finishes with the
// pair it started with.
void ViEReceiver::SetNetATE(void *context, CriticalSectionWrapper *lock)
{
    CriticalSectionScope scope(receiveCrit_.get());
    recvNetATE_ = context;
    recvNetATELock_ = lock;
}

// Takes the lock that a packet holds while idle_ is 0, so a call from another thread waits for
// that packet to finish.
int32_t ViEReceiver::IsIdle()
{
    CriticalSectionScope scope(receiveCrit_.get());
    return idle_;
}

// A null pointer is accepted and gives 0. The counters run on from call to call, while the gap log
// is handed out once.
int32_t ViEReceiver::GetChrVieRcvStatistics(ViEReceiverStatistics *statistics)
{
    if (statistics == nullptr) {
        return 0;
    }
    CriticalSectionScope scope(statsCrit_.get());
    // Cannot go below 0, since lostLate_ rises only together with lost_: 5 lost with 2 late gives
    // 3.
    statistics->lostNotLate = lost_ - lostLate_;
    statistics->lost = lost_;
    statistics->lostLate = lostLate_;
    statistics->bytesReceived = bytesReceived_;
    statistics->packetsReceived = packetsReceived_;
    statistics->firstSequence = firstSequence_;
    statistics->unprotectFailures = unprotectFailures_;
    statistics->abnormalPackets = abnormal_;
    statistics->reordered = reordered_;
    if (strcpy_s(statistics->gapLog, sizeof(statistics->gapLog), gapLog_) != 0) {
        VME_TRACE(kTraceModule, kTraceError, traceId_, "strcpy_s failed");
    }
    gapLog_[0] = '\0';
    return 0;
}

}  // namespace vme_engine
