// Test helper for the audio objects: channel records of an audio open, up
// and down update records, RTP and RTCP packets, and a capture of what the
// media layer sends through a stream's send callback.
#ifndef DODADA_TESTS_MEDIA_LAYER_MEDIA_AUDIO_TEST_UTIL_H
#define DODADA_TESTS_MEDIA_LAYER_MEDIA_AUDIO_TEST_UTIL_H

#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "media_layer/common/media_chan_records.h"
#include "media_layer/common/media_update_records.h"
#include "media_srtp_peer.h"

namespace media_test {

// Builds the records and packets that the audio tests feed to the media layer, and collects what
// the layer sends. MakeAudioChan makes the open record, with SendCapture's static callback as its
// send function, and MakeUp and MakeDown make the updates. The callback has no object argument, so
// it finds the live capture through a static pointer; a test therefore needs one capture, in place
// before packets are sent.
struct SentPacket {
    uint32_t sessionId;
    MediaPacketType type;
    std::vector<uint8_t> bytes;
};

// What the layer hands to its send callback, from any thread.
class SendCapture {
public:
    // The newest capture takes over the callback, and destroying any capture clears the pointer,
    // so two must not be alive at once. Without one, packets are dropped and the callback still
    // returns 0.
    SendCapture() { current_ = this; }
    ~SendCapture() { current_ = nullptr; }
    SendCapture(const SendCapture &) = delete;
    SendCapture &operator=(const SendCapture &) = delete;

    static int32_t Callback(MediaSessionId sessionId, MediaPacketType type, const uint8_t *packet, uint32_t length)
    {
        SendCapture *self = current_;
        if (self != nullptr) {
            std::lock_guard<std::mutex> lock(self->mutex_);
            self->sent_.push_back({sessionId, type, std::vector<uint8_t>(packet, packet + length)});
        }
        return 0;
    }
    std::vector<SentPacket> Sent() const
    {
        // The copy is made under the lock, so a test can walk the result while another thread adds
        // packets.
        std::lock_guard<std::mutex> lock(mutex_);
        return sent_;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        sent_.clear();
    }
    std::vector<SentPacket> Of(MediaPacketType type) const
    {
        std::vector<SentPacket> out;
        // Sent takes the lock itself. Locking mutex_ here as well would deadlock, as std::mutex is
        // not recursive.
        for (const auto &p : Sent()) {
            if (p.type == type) {
                out.push_back(p);
            }
        }
        return out;
    }

private:
    static inline SendCapture *current_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<SentPacket> sent_;
};

// Tests name just the fields they change. Designated initializers must follow the order of
// declaration, so moving a field can break the callers.
struct AudioOpen {
    uint32_t codec = MEDIA_AUDIO_CODEC_OPUS;
    uint32_t sampleKHz = 16;
    uint32_t useRed = 0;
    uint32_t redPt = 0;
    uint32_t encrypted = 0;
    uint32_t suite = 1;
    uint32_t security = 3;
    uint32_t ssrcStart = 0x1000;
    uint32_t heartInterval = 1;
};

inline MediaChanParam MakeAudioChan(const AudioOpen &o)
{
    MediaChanParam chan{};
    chan.enMediaType = MEDIA_STREAM_AUDIO;
    chan.bEncrypted = o.encrypted;
    chan.uiBandwidth = 24000;
    chan.pfnSendPktCb = &SendCapture::Callback;
    // The keys are filled in even for an unencrypted channel; bEncrypted alone tells the two
    // apart.
    chan.stSrtpParam.stSendKey = MakeSrtpKey(o.suite, o.security, 1);
    chan.stSrtpParam.stRecvKey = MakeSrtpKey(o.suite, o.security, 101);
    chan.stHeartBeatInfo.heartInterval = o.heartInterval;
    MediaAudioChanParam &audio = chan.chan.stAudioChanParam;
    audio.enProtocolType = o.codec;
    audio.ulPayloadType = 111;
    audio.ulPacketTime = 20;
    audio.ulSampleRate = o.sampleKHz;
    audio.ulChannelNum = 1;
    audio.stSvcSendSsrcRange = {o.ssrcStart, o.ssrcStart + 15};
    audio.stRedInfo = {o.useRed, o.redPt, 2};
    return chan;
}

inline MediaAudioStreamParam MakeUp(uint32_t ssrc, uint32_t streamNum, uint64_t userNo, uint32_t needCallBack = 0)
{
    MediaAudioStreamParam up{};
    up.uiStreamNum = streamNum;
    up.uiUserNo = userNo;
    up.bNeedCallBack = needCallBack;
    up.stAudioStream = {ssrc, 0};
    return up;
}

inline MediaAudioDownStreamParam MakeDown(uint32_t mode, std::initializer_list<MediaAudioStreamGain> entries)
{
    MediaAudioDownStreamParam down{};
    down.streamMode = mode;
    for (const auto &e : entries) {
        // The count doubles as the next free index, so it ends as the number of entries. Nothing
        // checks it against the array, so callers must pass no more than it holds.
        down.stAudioStream[down.uiStreamNum++] = e;
    }
    return down;
}

inline std::vector<uint8_t> RtpPacket(uint32_t ssrc, uint8_t markerPt = 111, uint16_t seq = 1, size_t payload = 20)
{
    std::vector<uint8_t> p(12 + payload, 0x55);
    // Version 2 without padding, extension or CSRCs, so the header is 12 bytes and the default
    // packet 32.
    p[0] = 0x80;
    p[1] = markerPt;
    p[2] = static_cast<uint8_t>(seq >> 8);
    p[3] = static_cast<uint8_t>(seq);
    for (int i = 0; i < 4; ++i) {
        p[4 + i] = 0;
        p[8 + i] = static_cast<uint8_t>(ssrc >> (24 - 8 * i));
    }
    return p;
}

inline std::vector<uint8_t> RtcpPacket(uint8_t type, uint32_t sender)
{
    std::vector<uint8_t> p(28, 0);
    p[0] = 0x80;
    p[1] = type;
    // Six words after the first make 28 bytes, just the size of a sender report without blocks.
    p[3] = 6;
    for (int i = 0; i < 4; ++i) {
        p[4 + i] = static_cast<uint8_t>(sender >> (24 - 8 * i));
    }
    return p;
}

// The calls of the log whose text begins with one of the prefixes.
inline std::vector<std::string> Only(const std::vector<std::string> &calls, std::initializer_list<const char *> prefixes)
{
    std::vector<std::string> out;
    for (const auto &c : calls) {
        for (const char *p : prefixes) {
            // Searching from position 0 backwards matches at the start alone, so a prefix in the
            // middle of a call does not count.
            if (c.rfind(p, 0) == 0) {
                out.push_back(c);
                // Stops at the first match, so a call that fits two prefixes is listed once.
                break;
            }
        }
    }
    return out;
}

}  // namespace media_test

#endif
