// The stream manager of a session's audio (see media_audio_stream_mgr.h).
#include "media_layer/audio/media_audio_stream_mgr.h"

#include <new>
#include <vector>

#include "media_layer/audio_settings/media_audio_settings.h"
#include "media_layer/common/media_log.h"
#include "media_layer/packet/media_rtp.h"

namespace {

// Keeps a session's audio streams in one table keyed by SSRC and routes updates, received packets,
// gains and statistics to them. RTCAudioOpenStream has to come first, because it makes the coder
// that new streams share. The up stream belongs before the down streams, which are handed the up
// SSRC known when they are created. A read-write lock guards the table; a stream used outside it
// is held by a reference, so a close on another thread cannot delete it in mid-use.
// RTCAudioCloseStream ends all streams and drops the coder.
constexpr uint8_t kRtcpSenderReport = 200;
constexpr uint8_t kRtcpReceiverReport = 201;

// Shared hold on the table for one scope, given back on early returns too. Insert and Remove take
// the lock for writing, so they must not be called while one of these is alive.
class ReadLock {
public:
    explicit ReadLock(MediaRwLock &lock) : lock_(lock) { lock_.lock_shared(); }
    ~ReadLock() { lock_.unlock_shared(); }
    ReadLock(const ReadLock &) = delete;
    ReadLock &operator=(const ReadLock &) = delete;

private:
    MediaRwLock &lock_;
};

// Exclusive hold for changes to the table. The methods here close streams inside its scope but
// release them after it.
class WriteLock {
public:
    explicit WriteLock(MediaRwLock &lock) : lock_(lock) { lock_.lock(); }
    ~WriteLock() { lock_.unlock(); }
    WriteLock(const WriteLock &) = delete;
    WriteLock &operator=(const WriteLock &) = delete;

private:
    MediaRwLock &lock_;
};

}  // namespace

CRTCAudioStreamMgr::CRTCAudioStreamMgr()
{
    // A gain of 10 is a volume scale of 1.0, since RTCAudioSetChannelVolumeScale divides by ten.
    m_caps.stAudioParams.uiInGain = 10;
    m_caps.stAudioParams.uiOutGain = 10;
}

CRTCAudioStreamMgr::~CRTCAudioStreamMgr()
{
    // The audio object closes the streams first; whatever is left goes.
    RTCAudioCloseStream();
}

// Makes the coder without which RTCAudioUpdateStream refuses to work. The manager owns it and
// streams keep a plain pointer to it, so the streams of an earlier open must be closed before this
// is called again.
int32_t CRTCAudioStreamMgr::RTCAudioOpenStream(const MediaChanParam *param)
{
    delete m_pCoder;
    m_pCoder = new (std::nothrow) CRTCAudioCoder();
    if (m_pCoder == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "m_pRtcAudioCoder is NULL");
        return -1;
    }
    CRTCAudioCoder::InitParam(m_pCoder, param);
    return 0;
}

size_t CRTCAudioStreamMgr::StreamCount()
{
    ReadLock lock(m_lock);
    return m_streams.size();
}

// False when the SSRC is already listed; the table is then unchanged and the caller still has to
// close and release its stream. On success the table takes over the caller's reference, with no
// AddRef.
bool CRTCAudioStreamMgr::Insert(uint32_t ssrc, CRTCAudioStream *stream)
{
    WriteLock lock(m_lock);
    return m_streams.emplace(ssrc, stream).second;
}

// Closes the stream of an SSRC and takes it out of the table; an unknown SSRC is passed over.
void CRTCAudioStreamMgr::Remove(uint32_t ssrc)
{
    CRTCAudioStream *stream = nullptr;
    {
        WriteLock lock(m_lock);
        auto it = m_streams.find(ssrc);
        if (it == m_streams.end()) {
            return;
        }
        stream = it->second;
        // Closed while the table is locked for writing, so a reader of the table sees the stream
        // either listed and not yet closed, or gone.
        stream->CloseStream();
        m_streams.erase(it);
    }
    // Only the table's reference is dropped here. If a packet is just being delivered, that thread
    // holds another one and its Release deletes the stream.
    stream->Release();
}

// The direction decides which record param points to, so a wrong dir would misread it. A direction
// that is neither up nor down does nothing and returns 0.
int32_t CRTCAudioStreamMgr::RTCAudioUpdateStream(uint32_t sessionId, uint32_t dir, void *param, uint32_t bSrtp,
                                                 MediaSrtpParam *srtp, MediaSendPktCallback callback)
{
    m_uiSessionId = sessionId;
    // This atomic copy is the one the data hook reads, without taking the table's lock.
    m_uiHookSessionId.store(sessionId);
    if (m_pCoder == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "audio coder is null, because not call openstream");
        return -1;
    }
    if (callback == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "error callback");
        return -1;
    }
    if (dir == MEDIA_STREAM_DIR_UP) {
        return RTCAudioUpdateUpStream(sessionId, static_cast<const MediaAudioStreamParam *>(param), bSrtp, srtp,
                                      callback);
    }
    if (dir == MEDIA_STREAM_DIR_DOWN) {
        return RTCAudioUpdateDownStream(sessionId, static_cast<const MediaAudioDownStreamParam *>(param), bSrtp,
                                        srtp, callback);
    }
    return 0;
}

// Creates the up stream or, when the SSRC is already listed, changes only its send state. In that
// second case bSrtp, srtp and callback are not used, so new keys take effect only on a stream
// created after the old one is closed.
int32_t CRTCAudioStreamMgr::RTCAudioUpdateUpStream(uint32_t sessionId, const MediaAudioStreamParam *param,
                                                   uint32_t bSrtp, MediaSrtpParam *srtp,
                                                   MediaSendPktCallback callback)
{
    const uint32_t ssrc = param != nullptr ? param->stAudioStream.uiSsrc : 0;
    const uint64_t userNo = param != nullptr ? param->uiUserNo : 0;
    // A null param means sending. A record with uiStreamNum 0 still creates the stream, but with
    // its send state off.
    const uint32_t sendRtp = param == nullptr || param->uiStreamNum != 0 ? 1 : 0;
    m_caps.stAudioParams.uiParamMask &= ~MEDIA_AUDIO_PARAM_OUT_GAIN_MASK;
    m_caps.stAudioParams.uiParamMask |= MEDIA_AUDIO_PARAM_IN_GAIN_MASK;
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "update up stream, uiStreamSSrc(%u), bSendRTPData(%u), userNo(%llu)", ssrc, sendRtp,
               static_cast<unsigned long long>(userNo));
    m_bSendingRtp = sendRtp;
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "RTCAudioSetUpStreamSendingRtp(%u)", sendRtp);
    int32_t ret = 0;
    int32_t channel = -1;
    CRTCAudioStream *existing = Find(ssrc);
    if (existing != nullptr) {
        ret = existing->SetSendState(sendRtp, userNo);
        channel = existing->Channel();
        existing->Release();
    } else {
        auto *stream = new (std::nothrow) CRTCAudioUpStream(sessionId, ssrc, callback, sendRtp, m_pCoder);
        if (stream == nullptr) {
            MEDIA_LOGE(MEDIA_MODULE_AUDIO, "RTCAudioUpdateStream pAudioStream is null");
            return -1;
        }
        if (srtp != nullptr) {
            // This writes into the caller's record, so one record can serve several streams in
            // turn, each under its own SSRC.
            srtp->uiSsrc = ssrc;
        }
        // The report series is keyed here only. Down streams are just handed a pointer to it,
        // because their reports go out under the up SSRC as well.
        if (bSrtp == 1 && srtp != nullptr) {
            (void)m_reportSrtp.Enable(&srtp->stSendKey);  // refused: the reports are dropped
        } else {
            m_reportSrtp.Disable();
        }
        stream->SetReportSrtp(&m_reportSrtp);
        // A failure does not discard the stream: it is still inserted, and later updates find it.
        // The caller sees VME_ERR_DEVICE unchanged and -1 for any other error.
        const int32_t updated = stream->UpdateStream(bSrtp, srtp, userNo);
        if (updated != 0) {
            ret = updated == static_cast<int32_t>(VME_ERR_DEVICE) ? updated : -1;
        }
        (void)RTCAudioSetAudioCaps(stream);
        // From here on received RTCP is matched against this SSRC, and down streams created later
        // are given it.
        m_uiUpSsrc.store(ssrc);
        channel = stream->Channel();
        // Fails when another thread listed the same SSRC after the Find above. The new stream was
        // never shared, so closing and releasing it here ends it.
        if (!Insert(ssrc, stream)) {
            stream->CloseStream();
            stream->Release();
            return -1;
        }
    }
    // The encode hooks of the up channel follow the callbacks set.
    HookFor(channel, AUDIO_HOOK_BEFORE_ENCODE, m_pfnBeforeEncode.load(), true);
    HookFor(channel, AUDIO_HOOK_AFTER_ENCODE, m_pfnAfterEncode.load(), true);
    return ret;
}

// Opens, updates or closes the listed down streams. A stream whose set-up fails makes the result
// -1, yet the remaining entries are still worked through; only a failed allocation stops the loop
// at once.
int32_t CRTCAudioStreamMgr::RTCAudioUpdateDownStream(uint32_t sessionId, const MediaAudioDownStreamParam *param,
                                                     uint32_t bSrtp, MediaSrtpParam *srtp,
                                                     MediaSendPktCallback callback)
{
    if (param == nullptr) {
        return -1;
    }
    // The record has room for 17 entries; a larger count reads no further.
    uint32_t count = param->uiStreamNum;
    if (count > MEDIA_AUDIO_DOWN_STREAMS) {
        MEDIA_LOGW(MEDIA_MODULE_AUDIO, "uiStreamNum %u above %d, clamped", count, MEDIA_AUDIO_DOWN_STREAMS);
        count = MEDIA_AUDIO_DOWN_STREAMS;
    }
    int32_t ret = 0;
    switch (param->streamMode) {
        case MEDIA_AUDIO_STREAM_OPEN:
            for (uint32_t i = 0; i < count; ++i) {
                const MediaAudioStreamGain &entry = param->stAudioStream[i];
                int32_t channel = -1;
                CRTCAudioStream *existing = Find(entry.uiSsrc);
                // An SSRC opened again keeps its stream, and the gain in the entry is not applied;
                // changing the gain takes the update mode. Only the decode hook is looked at again
                // below.
                if (existing != nullptr) {
                    channel = existing->Channel();
                    existing->Release();
                    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "stream has already exist, uiStreamSSrc(0x%x)", entry.uiSsrc);
                } else {
                    auto *stream = new (std::nothrow)
                        CRTCAudioDownStream(sessionId, entry.uiSsrc, m_uiUpSsrc.load(), callback, m_pCoder);
                    if (stream == nullptr) {
                        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "RTCAudioUpdateStream pAudioStream is null");
                        return -1;
                    }
                    if (srtp != nullptr) {
                        srtp->uiSsrc = entry.uiSsrc;
                    }
                    stream->SetReportSrtp(&m_reportSrtp);
                    if (stream->UpdateStream(bSrtp, srtp, 0) != 0) {
                        ret = -1;
                    }
                    // Direction 0 is the output side, so each remote source has a playout gain of
                    // its own.
                    RTCAudioSetChannelVolumeScale(0, entry.gain, stream->Channel());
                    channel = stream->Channel();
                    if (!Insert(entry.uiSsrc, stream)) {
                        stream->CloseStream();
                        stream->Release();
                        // The channel has just been closed; -1 makes the HookFor call below do
                        // nothing.
                        channel = -1;
                    }
                }
                MEDIA_LOGI(MEDIA_MODULE_AUDIO, "update down stream, uiStreamSSrc(0x%x)", entry.uiSsrc);
                HookFor(channel, AUDIO_HOOK_BEFORE_DECODE, m_pfnBeforeDecode.load(), false);
            }
            break;
        case MEDIA_AUDIO_STREAM_UPDATE:
            for (uint32_t i = 0; i < count; ++i) {
                // Entries whose SSRC is not in the table are skipped without an error.
                CRTCAudioStream *stream = Find(param->stAudioStream[i].uiSsrc);
                if (stream != nullptr) {
                    RTCAudioSetChannelVolumeScale(0, param->stAudioStream[i].gain, stream->Channel());
                    stream->Release();
                }
            }
            break;
        case MEDIA_AUDIO_STREAM_CLOSE:
            if (count != 0) {
                // The caller's record is const, so the clamped count goes into a copy.
                MediaAudioDownStreamParam clamped = *param;
                clamped.uiStreamNum = count;
                RTCAudioCloseDownStream(&clamped);
            } else {
                // A close request with no entries means every down stream; the up stream stays.
                RTCAudioCloseAllDownStreams();
            }
            break;
        default:
            MEDIA_LOGE(MEDIA_MODULE_AUDIO, "streamMode must in [close open update]");
            break;
    }
    return ret;
}

void CRTCAudioStreamMgr::RTCAudioCloseDownStream(const MediaAudioDownStreamParam *param)
{
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "Close down stream uiStreamNum=%u", param->uiStreamNum);
    for (uint32_t i = 0; i < param->uiStreamNum && i < MEDIA_AUDIO_DOWN_STREAMS; ++i) {
        MEDIA_LOGI(MEDIA_MODULE_AUDIO, "Close Stream ssrc=%u", param->stAudioStream[i].uiSsrc);
        Remove(param->stAudioStream[i].uiSsrc);
    }
}

void CRTCAudioStreamMgr::RTCAudioCloseAllDownStreams()
{
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "Close all down streams.");
    // Streams are collected under the lock and released after it, so none is deleted while the
    // table is locked.
    std::vector<CRTCAudioStream *> closed;
    {
        WriteLock lock(m_lock);
        for (auto it = m_streams.begin(); it != m_streams.end();) {
            if (it->second->Type() == AUDIO_STREAM_DOWN) {
                it->second->CloseStream();
                closed.push_back(it->second);
                // erase returns the next entry, which is why the iterator is advanced only in the
                // other branch.
                it = m_streams.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (CRTCAudioStream *stream : closed) {
        stream->Release();
    }
}

// Ends the session's audio. The destructor calls it as well, so it has to cope with an empty table
// and a null coder, and a new RTCAudioOpenStream is needed before streams can be made again.
void CRTCAudioStreamMgr::RTCAudioCloseStream()
{
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "Enter");
    std::map<uint32_t, CRTCAudioStream *> closed;
    {
        WriteLock lock(m_lock);
        for (auto &entry : m_streams) {
            // The hooks set on a channel go before it.
            CRTCAudioStream *stream = entry.second;
            const int32_t channel = stream->Channel();
            if (channel >= 0 && stream->Type() == AUDIO_STREAM_UP) {
                if (m_pfnBeforeEncode.load() != nullptr) {
                    RTCAudioReSetDataHookCallback(channel, AUDIO_HOOK_BEFORE_ENCODE);
                }
                if (m_pfnAfterEncode.load() != nullptr) {
                    RTCAudioReSetDataHookCallback(channel, AUDIO_HOOK_AFTER_ENCODE);
                }
            } else if (channel >= 0 && m_pfnBeforeDecode.load() != nullptr) {
                RTCAudioReSetDataHookCallback(channel, AUDIO_HOOK_BEFORE_DECODE);
            }
            stream->CloseStream();
        }
        // The swap leaves the table empty before the lock is given up, so a packet arriving now
        // finds no stream.
        closed.swap(m_streams);
    }
    for (auto &entry : closed) {
        entry.second->Release();
    }
    m_pfnAllStream.store(nullptr);
    m_uiUpSsrc.store(0);
    // The report series and the coder go after the streams are closed, as streams hold plain
    // pointers to both.
    m_reportSrtp.Disable();
    delete m_pCoder;
    m_pCoder = nullptr;
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "Leave");
}

// RTP goes to the one stream with its SSRC and is dropped when there is none. RTCP is routed by
// the SSRC of its sender and by its type. Streams are held by reference instead of under the lock
// during delivery.
void CRTCAudioStreamMgr::RTCAudioRecvPacket(uint32_t kind, const uint8_t *packet, uint32_t length)
{
    if (kind == MEDIA_VME_PACKET_RTP) {
        CRTCAudioStream *stream = Find(GetRtpPacketSsrc(packet, length));
        if (stream == nullptr) {
            return;
        }
        (void)stream->RecvPacket(MEDIA_VME_PACKET_RTP, packet, length);
        stream->Release();
        // The flag is read first so that it is written once and not for every packet, which would
        // keep invalidating the cache line for its readers.
        if (m_bRtpReceived.load(std::memory_order_relaxed) == 0) {
            m_bRtpReceived.store(1);
        }
        return;
    }
    if (kind != MEDIA_VME_PACKET_RTCP) {
        return;
    }
    const uint32_t sender = GetRtcpPacketSsrc(packet, length);
    const uint32_t up = m_uiUpSsrc.load();
    const uint8_t type = GetRtcpPacketPtType(packet, length);
    // Reports and adaptation packets steer the up stream's rate and
    // redundancy: only a sender the room negotiated is heard, that is the
    // up SSRC or a remote stream of the table (whose SSRCs are the ones the
    // relay rewrites into this client's ranges).
    CRTCAudioStream *known = nullptr;
    if (sender != up) {
        known = Find(sender);
        if (known == nullptr) {
            MEDIA_LOGD(MEDIA_MODULE_AUDIO, "rtcp type(%u) from unknown ssrc(0x%x) dropped", type, sender);
            return;
        }
    }
    // Example with up SSRC 100 and a remote stream 200: a packet from 100 goes to the up stream
    // only. A receiver report from 200 goes to the up stream and, if the low five bits of its
    // first byte (the block count) are not 0, to stream 200 too: 0x81 has one block, 0x80 none. A
    // sender report from 200 goes to all streams, and any other type from 200 is dropped.
    if (sender == up || type == kRtcpReceiverReport) {
        CRTCAudioStream *stream = Find(up);
        if (stream != nullptr) {
            (void)stream->RecvPacket(MEDIA_VME_PACKET_RTCP, packet, length);
            stream->Release();
        }
        // A receiver report with report blocks also reaches the down stream
        // of its sender: the peer's block about our stream (its LSR and
        // DLSR) gives that channel its round trip to the peer, which the
        // peer's remote statistics read there. The peer's down channel
        // reports on our stream in receiver reports only; the peer's sender
        // reports carry a block about it only when our SR reached the
        // peer's up channel between two of its own. A receiver report
        // without blocks (the network adaptation's compound) is for the up
        // stream's control only.
        if (known != nullptr && type == kRtcpReceiverReport && (packet[0] & 0x1F) != 0) {
            (void)known->RecvPacket(MEDIA_VME_PACKET_RTCP, packet, length);
        }
        if (known != nullptr) {
            known->Release();
        }
        return;
    }
    // Not null here, because an unknown sender has already returned. The loop below takes
    // references of its own.
    known->Release();
    if (type == kRtcpSenderReport) {
        // Delivered outside the table's lock, each stream held by a
        // reference as for RTP: a delivery may close a stream, which takes
        // the lock for writing.
        std::vector<CRTCAudioStream *> all;
        {
            ReadLock lock(m_lock);
            all.reserve(m_streams.size());
            for (auto &entry : m_streams) {
                entry.second->AddRef();
                all.push_back(entry.second);
            }
        }
        for (CRTCAudioStream *stream : all) {
            (void)stream->RecvPacket(MEDIA_VME_PACKET_RTCP, packet, length);
            stream->Release();
        }
    }
}

// Direction 1 sets the input scale of the channel, any other value the output scale. The gain is
// in tenths and read as signed: 10 gives 1.0, 25 gives 2.5, and 0xFFFFFFFF is -1, thus -0.1, which
// becomes -1.0 like every negative scale.
void CRTCAudioStreamMgr::RTCAudioSetChannelVolumeScale(uint32_t dir, uint32_t gain, int32_t channel)
{
    float scale = static_cast<float>(static_cast<int32_t>(gain)) / 10.0F;
    if (scale < 0.0F) {
        scale = -1.0F;
    }
    const int32_t ret = dir == 1 ? MediaVme()->VME_SetChannelInputVolumeScale(channel, scale)
                                 : MediaVme()->VME_SetChannelOutputVolumeScale(channel, scale);
    // Remembered whatever the engine returned; a failure shows only in the log line.
    RTCAudioRememberChannelScale(dir == 1 ? 1U : 0U, scale);
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "set channel(%d) %s volume scale %.2f ret %d", channel, dir == 1 ? "input" : "output",
               static_cast<double>(scale), ret);
}

// Merges the masked values into the kept settings, then applies an input gain to the open streams.
// The output gain is only kept here, as down streams take theirs from their own entries.
int32_t CRTCAudioStreamMgr::RTCAudioSetAudioCaps(const MediaAudioCaps *caps)
{
    if (caps == nullptr) {
        return -1;
    }
    const bool params = (caps->uiParamMask & MEDIA_AUDIO_CAPS_PARAMS_MASK) != 0;
    if (params) {
        const uint32_t mask = caps->stAudioParams.uiParamMask;
        if ((mask & MEDIA_AUDIO_PARAM_IN_GAIN_MASK) != 0) {
            m_caps.stAudioParams.uiInGain = caps->stAudioParams.uiInGain;
        }
        if ((mask & MEDIA_AUDIO_PARAM_OUT_GAIN_MASK) != 0) {
            m_caps.stAudioParams.uiOutGain = caps->stAudioParams.uiOutGain;
        }
        if ((mask & MEDIA_AUDIO_PARAM_VOICE_DETECT_MASK) != 0) {
            m_caps.stAudioParams.bVoiceDetectFlag = caps->stAudioParams.bVoiceDetectFlag;
        }
        // Mask bits add up over calls, so an up stream created later still gets an input gain set
        // earlier. The volume limits below are copied without looking at a mask bit.
        m_caps.stAudioParams.uiParamMask |= mask;
        m_caps.stAudioParams.uiMinVolume = caps->stAudioParams.uiMinVolume;
        m_caps.stAudioParams.uiMaxVolume = caps->stAudioParams.uiMaxVolume;
        m_caps.uiParamMask = caps->uiParamMask;
        m_caps.uiSessionID = caps->uiSessionID;
    }
    ReadLock lock(m_lock);
    for (auto &entry : m_streams) {
        // The first stream without a channel ends the walk with -1. Streams before it in SSRC
        // order already have the new gain, and the kept settings are already changed.
        if (entry.second->Channel() == -1) {
            return -1;
        }
        if (params && (caps->stAudioParams.uiParamMask & MEDIA_AUDIO_PARAM_IN_GAIN_MASK) != 0) {
            RTCAudioSetChannelVolumeScale(1, caps->stAudioParams.uiInGain, entry.second->Channel());
        }
    }
    return 0;
}

// Passes the estimate of the video path to the up stream, which adapts its redundancy and packet
// length to it. Without an up stream the value is dropped, not kept for a later one.
void CRTCAudioStreamMgr::RTCAudioSetSendEstimate(uint32_t kbps)
{
    CRTCAudioStream *up = Find(m_uiUpSsrc.load());
    if (up == nullptr) {
        return;
    }
    if (up->Type() == AUDIO_STREAM_UP) {
        (void)up->SetSendEstimate(kbps);
    }
    up->Release();
}

int32_t CRTCAudioStreamMgr::RTCAudioSetAudioCaps(CRTCAudioStream *stream)
{
    if (stream == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "stream invalid");
        return -1;
    }
    // Both masks are needed. The outer one is set only by the other overload, so before its first
    // successful call with parameters a new stream keeps the engine's own input scale.
    if ((m_caps.uiParamMask & MEDIA_AUDIO_CAPS_PARAMS_MASK) != 0 &&
        (m_caps.stAudioParams.uiParamMask & MEDIA_AUDIO_PARAM_IN_GAIN_MASK) != 0) {
        RTCAudioSetChannelVolumeScale(1, m_caps.stAudioParams.uiInGain, stream->Channel());
    }
    return 0;
}

// Feeds captured samples to the engine. A frame of 480 samples needs at least 960 bytes and is
// refused with -1 below that. The size is compared in 64 bits so the product cannot wrap. A
// refusal by the engine itself is only logged, and the result is still 0.
int32_t CRTCAudioStreamMgr::RTCAudioCaptureInput(const MediaRawFrame *frame)
{
    if (frame == nullptr) {
        return -1;
    }
    const MediaAudioFrame &audio = frame->param.stAudioFrame;
    // 16-bit mono: the buffer must hold every sample the frame claims.
    if (audio.pBuffer == nullptr || audio.iSamples <= 0 ||
        static_cast<uint64_t>(audio.uiDataLen) < static_cast<uint64_t>(audio.iSamples) * sizeof(int16_t)) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "capture frame refused: %d samples in %u bytes", audio.iSamples,
                   audio.uiDataLen);
        return -1;
    }
    const int32_t ret = MediaVme()->VME_External_Recording_SendData(reinterpret_cast<const int16_t *>(audio.pBuffer),
                                                                    audio.iSamplesPerSec, 0, audio.iSamples);
    if (ret != 0) {
        MEDIA_LOGW(MEDIA_MODULE_AUDIO, "VME_External_Recording_SendData ret %d", ret);
    }
    return 0;
}

// Reading changes state: the restart and received marks of each stream reported as active are
// cleared. A down stream therefore counts as active only if a packet came in since the last call,
// and two callers would take each other's marks.
void CRTCAudioStreamMgr::RTCAudioGetStreamsInfo(AudioStreamList *list)
{
    if (list == nullptr) {
        return;
    }
    list->ucCount = 0;
    ReadLock lock(m_lock);
    for (auto &entry : m_streams) {
        if (list->ucCount >= AUDIO_STREAM_LIST_MAX) {
            MEDIA_LOGW(MEDIA_MODULE_AUDIO, "stream list full at %d entries", AUDIO_STREAM_LIST_MAX);
            break;
        }
        CRTCAudioStream *stream = entry.second;
        AudioStreamListEntry &out = list->astEntry[list->ucCount++];
        const bool idle = stream->Type() == AUDIO_STREAM_UP ? stream->GetSendState() == 0 : stream->Received() == 0;
        // An idle stream still uses up an entry, but only its channel is set, to -1. A reader has
        // to check the channel before it looks at the other fields.
        if (idle) {
            out.iChannel = -1;
            continue;
        }
        out.uiType = stream->Type();
        out.uiSsrc = stream->Ssrc();
        out.iChannel = stream->Channel();
        // The mark starts at 1 and is taken by an exchange, so the first active report of a stream
        // carries the restart and later ones carry 0 until it is set again.
        out.uiRestart = stream->TakeRestart();
        stream->ClearReceived();
    }
}

// iStreamNum is the array's capacity on entry and the number of filled entries on return: 4 in
// with two down streams gives 2 out. Too small an array is filled as far as it goes and the result
// is still 0; on an invalid array the count is 0 and the result -1.
int32_t CRTCAudioStreamMgr::GetRecvStreamRxTxStat(MediaAudioStreamStatList *stats)
{
    if (stats == nullptr) {
        return -1;
    }
    const int32_t capacity = stats->iStreamNum;
    stats->iStreamNum = 0;
    if (capacity <= 0 || stats->pstStreamStat == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "input parameter invalid");
        return -1;
    }
    ReadLock lock(m_lock);
    for (auto &entry : m_streams) {
        CRTCAudioStream *stream = entry.second;
        if (stream->Type() == AUDIO_STREAM_UP) {
            continue;
        }
        if (stats->iStreamNum >= capacity) {
            MEDIA_LOGW(MEDIA_MODULE_AUDIO, "input stream array len %d not enough", capacity);
            break;
        }
        MEDIA_LOGD(MEDIA_MODULE_AUDIO, "get stream (ssrc %u ) rxtx stat", stream->Ssrc());
        MediaAudioStreamStat &out = stats->pstStreamStat[stats->iStreamNum++];
        out.uiSsrc = stream->Ssrc();
        out.uiRecvRtpNum = stream->RtpCount();
        out.uiRecvRtcpNum = stream->RtcpCount();
    }
    return 0;
}
