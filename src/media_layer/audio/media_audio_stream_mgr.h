/* The stream manager of a session's audio: the session's codec
 * description, the SSRC-keyed table of up and down streams under a
 * reader-writer lock, the stored audio gains, and the receive dispatch that
 * hands each incoming RTP or RTCP packet to its stream. Opening, updating
 * and closing run on "RTCA-Process"; the dispatch runs on the receiving
 * thread and holds a reference on the stream it delivers to. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_AUDIO_STREAM_MGR_H
#define DODADA_MEDIA_LAYER_MEDIA_AUDIO_STREAM_MGR_H

#include <atomic>
#include <map>
#include <shared_mutex>

#include "audio_engine/trace/vme_hook_trace.h"
#include "media_layer/common/media_audio_caps_records.h"
#include "media_layer/audio/media_audio_stream.h"
#include "media_layer/common/media_rw_lock.h"
#include "media_layer/common/media_strategy_records.h"
#include "media_layer/common/media_update_records.h"

/* Engine data-hook points the manager feeds its raw-audio callbacks from:
 * after encoding and before encoding on the up channel, before decoding on
 * each down channel. */
#define AUDIO_HOOK_AFTER_ENCODE 9
#define AUDIO_HOOK_BEFORE_DECODE 10
#define AUDIO_HOOK_BEFORE_ENCODE 18

/* Entries of the statistics stream list: one up and 17 down streams. */
#define AUDIO_STREAM_LIST_MAX 18

typedef struct AudioStreamListEntry {
    uint32_t uiType;
    uint32_t uiSsrc;
    int32_t iChannel;
    uint32_t uiRestart;
} AudioStreamListEntry;

typedef struct AudioStreamList {
    uint8_t ucCount;
    AudioStreamListEntry astEntry[AUDIO_STREAM_LIST_MAX];
} AudioStreamList;

class CRTCAudioStreamMgr {
public:
    CRTCAudioStreamMgr();
    ~CRTCAudioStreamMgr();
    CRTCAudioStreamMgr(const CRTCAudioStreamMgr &) = delete;
    CRTCAudioStreamMgr &operator=(const CRTCAudioStreamMgr &) = delete;

    int32_t RTCAudioOpenStream(const MediaChanParam *param);
    /* dir 0: MediaAudioStreamParam (the send stream), 1:
     * MediaAudioDownStreamParam. 0 or -1. */
    int32_t RTCAudioUpdateStream(uint32_t sessionId, uint32_t dir, void *param, uint32_t bSrtp,
                                 MediaSrtpParam *srtp, MediaSendPktCallback callback);
    int32_t RTCAudioUpdateUpStream(uint32_t sessionId, const MediaAudioStreamParam *param, uint32_t bSrtp,
                                   MediaSrtpParam *srtp, MediaSendPktCallback callback);
    int32_t RTCAudioUpdateDownStream(uint32_t sessionId, const MediaAudioDownStreamParam *param, uint32_t bSrtp,
                                     MediaSrtpParam *srtp, MediaSendPktCallback callback);
    void RTCAudioCloseDownStream(const MediaAudioDownStreamParam *param);
    void RTCAudioCloseAllDownStreams();
    void RTCAudioCloseStream();
    void RTCAudioRecvPacket(uint32_t kind, const uint8_t *packet, uint32_t length);
    void RTCAudioSetChannelVolumeScale(uint32_t dir, uint32_t gain, int32_t channel);
    /* The video path's send estimate for the send stream's adaptation
     * (CRTCAudioStream::SetSendEstimate); nothing without a send stream. */
    void RTCAudioSetSendEstimate(uint32_t kbps);
    int32_t RTCAudioSetAudioCaps(const MediaAudioCaps *caps);
    int32_t RTCAudioSetAudioCaps(CRTCAudioStream *stream);
    /* One externally captured 10 ms frame; refused when its buffer holds
     * fewer bytes than its samples. */
    int32_t RTCAudioCaptureInput(const MediaRawFrame *frame);
    /* Fills the statistics stream list, at most AUDIO_STREAM_LIST_MAX
     * entries. */
    void RTCAudioGetStreamsInfo(AudioStreamList *list);
    /* RTP and RTCP counts of the down streams, at most the array's
     * capacity (iStreamNum in, entries written out). 0, or -1 for no
     * room. */
    int32_t GetRecvStreamRxTxStat(MediaAudioStreamStatList *stats);

    /* The raw-audio callbacks of media control: stored (and logged) only;
     * the next update registers or unregisters the engine's data hooks. */
    void RTCAudioSetAllStreamCallBack(MediaFrameCallback callback);
    void RTCAudioSetDataCallBack(MediaFrameCallback beforeEncode, MediaFrameCallback afterEncode,
                                 MediaFrameCallback beforeDecode);
    /* Stores a new before-encode callback and (un)registers its hook on the
     * up stream's channel at once when the up stream exists. */
    void RTCAudioUpdateBeforeEncodeCallBack(MediaFrameCallback beforeEncode);
    /* The engine data hook at point on channel, fed to this manager's
     * callbacks; failures are only reported. */
    void RTCAudioSetDataHookCallback(int32_t channel, int32_t point);
    void RTCAudioReSetDataHookCallback(int32_t channel, int32_t point);
    /* Called by the engine on its audio threads at a registered point. */
    static int32_t RTCAudioDataHookCallBack(VME_HOOK_DATA_STRU *data);
    MediaFrameCallback AllStreamCallBack() const { return m_pfnAllStream.load(); }

    CRTCAudioCoder *Coder() const { return m_pCoder; }
    uint32_t RtpReceived() const { return m_bRtpReceived.load(); }
    uint32_t SendingRtp() const { return m_bSendingRtp; }
    uint32_t UpSsrc() const { return m_uiUpSsrc.load(); }
    size_t StreamCount();
    /* A reference on the stream of ssrc (Release when done), or null.
     * Inline: every received packet looks its stream up. */
    CRTCAudioStream *Find(uint32_t ssrc)
    {
        std::shared_lock<MediaRwLock> lock(m_lock);
        auto it = m_streams.find(ssrc);
        if (it == m_streams.end()) {
            return nullptr;
        }
        it->second->AddRef();
        return it->second;
    }

private:
    bool Insert(uint32_t ssrc, CRTCAudioStream *stream);
    void Remove(uint32_t ssrc);
    /* Registers point on channel when callback is set, else unregisters
     * it (when unset is true); nothing without a channel. */
    void HookFor(int32_t channel, int32_t point, MediaFrameCallback callback, bool unset);

    CRTCAudioCoder *m_pCoder = nullptr;
    std::map<uint32_t, CRTCAudioStream *> m_streams;
    /* Taken for reading by every received packet, for writing when streams
     * come and go. */
    MediaRwLock m_lock;
    MediaAudioCaps m_caps{};
    std::atomic<uint32_t> m_bRtpReceived{0};
    std::atomic<uint32_t> m_uiUpSsrc{0};
    uint32_t m_uiSessionId = 0;
    uint32_t m_bSendingRtp = 0;
    /* Read by the engine's audio threads while they run the hooks. */
    std::atomic<uint32_t> m_uiHookSessionId{0};
    std::atomic<MediaFrameCallback> m_pfnAllStream{nullptr};
    std::atomic<MediaFrameCallback> m_pfnBeforeEncode{nullptr};
    std::atomic<MediaFrameCallback> m_pfnAfterEncode{nullptr};
    std::atomic<MediaFrameCallback> m_pfnBeforeDecode{nullptr};
    /* One SRTCP series for every report under the up SSRC; the streams
     * are closed (their channels deleted) before it goes. */
    CRTCAudioReportSrtp m_reportSrtp;
};

#endif
