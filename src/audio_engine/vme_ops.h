/* The one table through which the engine frame calls into the engine's
 * other modules (codec registry, conference, hub, device layer, stream
 * object and transport, network adaptation, SRTP sessions, engine sockets,
 * hook trace and dumps, monitors, and the channel API calls of the
 * shutdown). The default table names the modules' own functions. Tests
 * install recording fakes.
 * Add entries at the end of their group. */
#ifndef DODADA_AUDIO_ENGINE_VME_OPS_H
#define DODADA_AUDIO_ENGINE_VME_OPS_H

#include <stdint.h>

#include "audio_engine/codec/codec_types.h"
#include "audio_engine/jb/vme_jb.h"
#include "audio_engine/pool/vme_pool.h"
#include "audio_engine/rtp/vme_rtp_session.h"
#include "audio_engine/vme_api_records.h"
#include "audio_engine/vme_channel_stats.h"
#include "audio_engine/vme_codec_params.h"
#include "audio_engine/vme_types.h"

typedef void *VME_HANDLE;

/* The application's send transport: user data, channel, the packet's wire
 * bytes (valid during the call only), length, type 0 RTP or 1 RTCP. */
typedef int32_t (*VME_SendTransportCallback)(void *user, int32_t channel, const uint8_t *data, uint32_t length,
                                             int32_t packetType);

/* The ten settings of a channel's network adaptation, in this order. */
typedef struct {
    int32_t aiParam[10];
} VME_NETATE_PARAMS_STRU;

/* A stream's encoder record: two leading words (0 and -1 when built from a
 * codec record) and the codec record's fields. */
typedef struct {
    int32_t iWord0;
    int32_t iWord1;
    VME_CODEC_PARAMS_STRU stCodec;
} VME_ENCODER_RECORD_STRU;

/* The network adaptation's figures of the channel statistics: current
 * redundancy level, the receive side's redundancy depth of the last second,
 * the reorder buffer's largest and current delay (packets x iPacketMs,
 * given by the caller) and the ring of the last five peer reports: bytes
 * 0..4 the sent-loss values, 5..9 the redundancy depths, 10..59 ten
 * loss-run counts per report, byte 60 the index the next report takes. */
typedef struct {
    int32_t iRedLevel;
    int32_t iRecvRedDepth;
    int32_t iPacketMs;
    int32_t iMaxDelay;
    int32_t iCurDelay;
    uint8_t aucHistory[64];
} VME_NETATE_STATS_FIGURES_STRU;

/* Send-codec hooks the network adaptation calls (0 or an error). */
typedef uint32_t (*VME_NetateGetCodecFn)(int32_t channel, VME_CODEC_PARAMS_STRU *codec);
typedef uint32_t (*VME_NetateSetCodecFn)(int32_t channel, const VME_CODEC_PARAMS_STRU *codec);
typedef uint32_t (*VME_NetateGetLayerCodecFn)(int32_t channel, VME_CODEC_PARAMS_STRU *codec, int32_t layer);
typedef uint32_t (*VME_NetateSetLayerCodecFn)(int32_t channel, const VME_CODEC_PARAMS_STRU *codec, int32_t layer);
typedef struct {
    VME_NetateGetCodecFn pfnGetCurrent;
    VME_NetateSetCodecFn pfnSet;
    VME_NetateGetLayerCodecFn pfnGetLayer; /* null without layered sending */
    VME_NetateSetLayerCodecFn pfnSetLayer;
} VME_NETATE_CODEC_HOOKS_STRU;

/* One speaker of the loudest-speaker query. */
typedef struct {
    uint64_t ullUserId;
    uint8_t ucEnergy;
    uint8_t aucMore[7];
} VME_USER_ENTRY_STRU;

/* Directions of SRTP sessions and user info. */
#define VME_SRTP_SEND 1
#define VME_SRTP_RECV 2
#define VME_USERINFO_UP 0
#define VME_USERINFO_DOWN 1

typedef struct {
    /* Codec registry. */
    uint32_t (*pfnCodecReset)(const char *libPath);
    uint32_t (*pfnCodecRegister)(void *regCodecEntry);
    void (*pfnCodecClear)(void);

    /* Conference mixer. */
    uint32_t (*pfnConfCreate)(void);
    void (*pfnConfDestroy)(void);
    int32_t (*pfnConfExists)(void);
    uint32_t (*pfnConfAddChannel)(int32_t channel);
    void (*pfnConfRemoveChannel)(int32_t channel);
    int32_t (*pfnConfIsChannelPlaying)(int32_t channel);
    int32_t (*pfnConfIsFilePlaying)(void);
    int32_t (*pfnConfGetMode)(void);
    int32_t (*pfnConfIsRecording)(void);
    uint32_t (*pfnConfSetOutFreq)(int32_t channel, int32_t rate);
    uint32_t (*pfnConfStopPlayingFile)(int32_t index);

    /* Audio processing hub. */
    uint32_t (*pfnAudioCreate)(void);
    void (*pfnAudioDestroy)(void);
    uint32_t (*pfnAudioStopPlay)(void);
    uint32_t (*pfnAudioStopRecord)(void);
    uint8_t (*pfnAudioLocalSpeech)(void);

    /* Audio device layer. type: 1 capture, 2 playout. */
    int32_t (*pfnDeviceInterrupted)(void);
    void (*pfnDeviceReactivate)(void);
    uint32_t (*pfnDeviceRestart)(int32_t type);
    uint32_t (*pfnDeviceGetPlayFrame)(VME_AUDIO_FRAME_STRU *frame);

    /* Stream object. layer -1 is the main encoder, 0 and 1 the layers. */
    uint32_t (*pfnStreamCreate)(int32_t channel, uint32_t ssrc, uint8_t svc, VME_HANDLE *stream);
    void (*pfnStreamRelease)(VME_HANDLE stream);
    void (*pfnStreamSetAdapter)(VME_HANDLE stream, VME_HANDLE adapter);
    void (*pfnStreamStopSend)(VME_HANDLE stream);
    uint32_t (*pfnStreamSetLayeredSend)(VME_HANDLE stream, uint8_t enable);
    uint32_t (*pfnStreamGetEncoder)(VME_HANDLE stream, int32_t layer, VME_ENCODER_RECORD_STRU *record);
    uint32_t (*pfnStreamSetEncoder)(VME_HANDLE stream, int32_t layer, const VME_ENCODER_RECORD_STRU *record);
    /* Adds up to room entries of the direction's user info; *added 0 when
     * the stream has none. */
    uint32_t (*pfnStreamGetUserInfo)(VME_HANDLE stream, int32_t direction, VME_USER_ENTRY_STRU *entries,
                                     uint32_t room, uint32_t *added);
    void (*pfnStreamClearDownUserInfo)(VME_HANDLE stream);
    void (*pfnStreamSetComplexity)(VME_HANDLE stream, int32_t flag);
    int32_t (*pfnStreamJbPacketCount)(VME_HANDLE stream);

    /* Stream transport. */
    uint32_t (*pfnTransportCreate)(int32_t channel, VME_HANDLE *transport);
    void (*pfnTransportRelease)(VME_HANDLE transport);
    uint32_t (*pfnTransportStartRecv)(VME_HANDLE transport);
    void (*pfnTransportStopRecv)(VME_HANDLE transport);
    uint32_t (*pfnTransportStartSend)(VME_HANDLE transport);
    void (*pfnTransportStopSend)(VME_HANDLE transport);

    /* Network adaptation. hooks null: layer hooks cleared. */
    uint32_t (*pfnNetateCreate)(int32_t channel, const VME_NETATE_CODEC_HOOKS_STRU *hooks, VME_HANDLE *adapter);
    void (*pfnNetateRelease)(VME_HANDLE adapter);
    uint32_t (*pfnNetateReinit)(VME_HANDLE adapter);
    uint32_t (*pfnNetateSetLayerHooks)(VME_HANDLE adapter, const VME_NETATE_CODEC_HOOKS_STRU *hooks);

    /* SRTP sessions (direction VME_SRTP_SEND or VME_SRTP_RECV). Results 2
     * (bad setting), 3 (no memory) or another failure. */
    uint32_t (*pfnSrtpCreate)(int32_t direction, const void *setting, uint32_t settingSize, uint32_t roc,
                              VME_HANDLE *session);
    void (*pfnSrtpDelete)(VME_HANDLE session);
    uint32_t (*pfnSrtpGetRoc)(VME_HANDLE session, uint32_t ssrc, uint32_t *roc);
    /* mki null switches MKI off. */
    uint32_t (*pfnSrtpSetMki)(VME_HANDLE session, const void *mki);
    void (*pfnSrtpDeinitLib)(void);

    /* Engine sockets. */
    uint32_t (*pfnNetAccessInit)(void);
    void (*pfnNetAccessRelease)(void);
    uint32_t (*pfnNetAccessAddPool)(int32_t channel, VME_PacketPool *pool);
    void (*pfnNetAccessRemovePool)(int32_t channel);

    /* Hook trace and RTP dumps. */
    uint32_t (*pfnHookInit)(const char *tracePath);
    void (*pfnHookUnInit)(void);
    void (*pfnHookChannelRelease)(int32_t count, int32_t flag);
    uint32_t (*pfnHookSetCallback)(int32_t channel, int32_t point, void *callback, void *user);
    void (*pfnHookClearCallback)(int32_t channel, int32_t point);
    uint32_t (*pfnHookGetPath)(char *buffer, uint32_t size);
    uint32_t (*pfnDumpCreate)(VME_HANDLE *dump);
    void (*pfnDumpRelease)(VME_HANDLE dump);
    uint32_t (*pfnDumpStart)(VME_HANDLE dump, const char *path);
    uint32_t (*pfnDumpStop)(VME_HANDLE dump);
    int32_t (*pfnDumpIsRunning)(VME_HANDLE dump);
    /* Hands a frame to the data hook registered at the point. */
    void (*pfnHookDeliver)(int32_t channel, int32_t point, const VME_AUDIO_FRAME_STRU *frame);

    /* Voice-quality monitor, network statistics, complexity control. */
    uint32_t (*pfnVqmCreate)(void);
    void (*pfnVqmDestroy)(void);
    uint32_t (*pfnNetstatCreate)(void);
    void (*pfnNetstatDestroy)(void);
    uint32_t (*pfnComplexityCreate)(void);
    void (*pfnComplexityDestroy)(void);

    /* Channel API calls of the shutdown (0 or -1, as the API answers). */
    int32_t (*pfnStopListen)(int32_t channel);
    int32_t (*pfnStopSend)(int32_t channel);
    int32_t (*pfnStopPlayout)(int32_t channel);
    int32_t (*pfnDeleteChannel)(int32_t channel);
    void (*pfnClearDataEncrypt)(void);
    void (*pfnClearDataDecrypt)(void);
    void (*pfnUnRegSei)(void);

    /* One pass of the engine threads, run after each wake-up. */
    void (*pfnProcessPass)(void);
    void (*pfnSendPass)(void);

    /* Audio device layer as the hub drives it. directions: 1 capture, 2
     * render, 3 both. */
    uint32_t (*pfnDeviceSystemInit)(int32_t directions);
    void (*pfnDeviceShutdown)(void);
    uint32_t (*pfnDeviceGetFreq)(uint32_t *captureRate, uint32_t *renderRate);
    uint32_t (*pfnDeviceStartOutput)(void);
    uint32_t (*pfnDeviceStopOutput)(void);
    uint32_t (*pfnDeviceStartCapture)(void);
    uint32_t (*pfnDeviceStopCapture)(void);
    /* Route changes of the audio unit: repeated-change flag and count. */
    void (*pfnDeviceRouteState)(uint32_t *repeated, uint32_t *count);
    /* Whether capture (1) or render (2) is fed by the application. */
    int32_t (*pfnDeviceIsExternal)(int32_t type);

    /* Clock compensation between capture and render. direction 0 stores a
     * rendered frame, 1 fills the echo reference of a captured frame. */
    uint32_t (*pfnClkCompCreate)(uint32_t captureRate, uint32_t procRate, uint32_t depth, VME_HANDLE *monitor);
    void (*pfnClkCompDestroy)(VME_HANDLE monitor);
    void (*pfnClkCompApply)(VME_HANDLE monitor, int32_t direction, int16_t *samples, int32_t count);
    void (*pfnClkCompReset)(VME_HANDLE monitor);

    /* Stream object per frame and packet. layer -1 is the main send
     * stream, 0 the layer streams of layered sending. */
    /* Splits a conference frame into up to eight send frames (their data
     * is the stream's); 16405 when there is nothing to send. */
    uint32_t (*pfnStreamSplitSendFrames)(VME_HANDLE stream, const VME_AUDIO_FRAME_STRU *in,
                                         VME_AUDIO_FRAME_STRU frames[8], int32_t *count);
    void (*pfnStreamFrameHook)(VME_HANDLE stream, const VME_AUDIO_FRAME_STRU *frame);
    uint32_t (*pfnStreamPutFrame)(VME_HANDLE stream, int32_t layer, const VME_AUDIO_FRAME_STRU *frame);
    void (*pfnStreamSetCaptureFault)(VME_HANDLE stream, uint8_t mark);
    /* Packs what was put into packets queued in pool (all layers when
     * layered). */
    uint32_t (*pfnStreamGetRtpPacket)(VME_HANDLE stream, VME_PacketPool *pool, uint8_t layered);
    /* Builds a due RTCP packet into packet; 16432 when none is due. */
    uint32_t (*pfnStreamGetRtcpPacket)(VME_HANDLE stream, VME_PACKET_STRU *packet);
    /* The stream owns the packet from the call on, whatever the result. */
    uint32_t (*pfnStreamPutPacket)(VME_HANDLE stream, VME_PACKET_STRU *packet);
    /* One decoded 10 ms frame into frame->pData (960 bytes). */
    uint32_t (*pfnStreamGetFrame)(VME_HANDLE stream, VME_AUDIO_FRAME_STRU *frame);
    uint32_t (*pfnStreamGetJitter)(VME_HANDLE stream, uint32_t *jitter);
    uint32_t (*pfnStreamPayloadRate)(VME_HANDLE stream);

    /* Transport of a channel. */
    uint32_t (*pfnTransportDataSend)(VME_HANDLE transport, VME_PACKET_STRU *packet);
    /* 1 when the application hands received packets in. */
    int32_t (*pfnTransportIsCallback)(VME_HANDLE transport);

    /* Network adaptation per packet. GetPacket answers 0x5507 when no
     * packet is ready. */
    uint32_t (*pfnNetatePack)(VME_HANDLE adapter, VME_PACKET_STRU *packet);
    uint32_t (*pfnNetateParse)(VME_HANDLE adapter, const VME_PACKET_STRU *packet);
    uint32_t (*pfnNetateGetPacket)(VME_HANDLE adapter, VME_PACKET_STRU *packet);
    void (*pfnNetateSetPacketTime)(VME_HANDLE adapter, int32_t ms);
    void (*pfnNetatePutJitter)(VME_HANDLE adapter, uint32_t jitter);
    void (*pfnNetateSendResult)(VME_HANDLE adapter, uint32_t result);

    /* SRTP in place; type VME_PACKET_TYPE_RTP or VME_PACKET_TYPE_RTCP. */
    uint32_t (*pfnSrtpProtect)(VME_HANDLE session, int32_t type, uint8_t *data, int32_t *length);
    uint32_t (*pfnSrtpUnprotect)(VME_HANDLE session, int32_t type, uint8_t *data, int32_t *length, uint32_t roc);

    /* Frame exchange behind the device entries: a captured 10 ms frame
     * into the up-link, a 10 ms playout frame out of the down-link
     * (0 or an error). */
    uint32_t (*pfnRunPutFrame)(const VME_AUDIO_FRAME_STRU *frame);
    uint32_t (*pfnRunGetFrame)(VME_AUDIO_FRAME_STRU *frame);

    /* Stream object settings of the channel and codec interface. */
    uint32_t (*pfnStreamRecvInitJb)(VME_HANDLE stream);
    /* Forgets the remote sources and the receive state. */
    void (*pfnStreamRecvReset)(VME_HANDLE stream);
    /* Restarts the RTP send state for packets of packetSize samples. */
    void (*pfnStreamRestartRtpSend)(VME_HANDLE stream, int32_t packetSize);
    uint32_t (*pfnStreamSetEncMode)(VME_HANDLE stream, const VME_ENC_MODE_STRU *options);
    uint32_t (*pfnStreamGetEncMode)(VME_HANDLE stream, VME_ENC_MODE_STRU *options);
    uint32_t (*pfnStreamSetJbMode)(VME_HANDLE stream, const VME_JB_INIT_PARAMS_STRU *mode);
    uint32_t (*pfnStreamGetJbMode)(VME_HANDLE stream, VME_JB_INIT_PARAMS_STRU *mode);
    uint32_t (*pfnStreamSetUserId)(VME_HANDLE stream, uint64_t userId);
    /* The user id held by the send side (sendSide 1) or the receive side. */
    uint64_t (*pfnStreamGetUserId)(VME_HANDLE stream, int32_t sendSide);
    void (*pfnStreamEnableRtcp)(VME_HANDLE stream, int32_t enable);
    uint32_t (*pfnStreamSetDecoderMap)(VME_HANDLE stream, const VME_CODEC_PARAMS_STRU *codec);
    uint32_t (*pfnStreamGetDecoder)(VME_HANDLE stream, VME_CODEC_PARAMS_STRU *codec);
    /* The timestamp format of both the send and the receive side. */
    void (*pfnStreamSetTsFormat)(VME_HANDLE stream, uint32_t format);
    /* Average network and total delay (ms) of the packets decoded since the
     * last query and their number; 0x4021 when none was decoded. */
    uint32_t (*pfnStreamGetJbAdjustFig)(VME_HANDLE stream, int32_t *netDelay, int32_t *totalDelay, int32_t *count);
    uint32_t (*pfnStreamGetNetworkQuality)(VME_HANDLE stream, int32_t *quality);
    uint32_t (*pfnStreamGetMos)(VME_HANDLE stream, float *mos);
    uint32_t (*pfnStreamSendAppData)(VME_HANDLE stream, const VME_APP_DATA_STRU *data);
    void (*pfnStreamSetAppCallback)(VME_HANDLE stream, VME_AppDataCallback callback, void *user);

    /* Transport settings: marks it as sending RTP; switches it to the
     * application's callback. */
    void (*pfnTransportSetRtpSending)(VME_HANDLE transport);
    void (*pfnTransportSetCallback)(VME_HANDLE transport, VME_SendTransportCallback callback, void *user);

    /* Network adaptation settings (codes 21760 plus the control's). */
    uint32_t (*pfnNetateSetParams)(VME_HANDLE adapter, const VME_NETATE_PARAMS_STRU *params);
    uint32_t (*pfnNetateGetParams)(VME_HANDLE adapter, VME_NETATE_PARAMS_STRU *params);
    uint32_t (*pfnNetateSetRedPt)(VME_HANDLE adapter, uint32_t payloadType);
    uint32_t (*pfnNetateGetRedPt)(VME_HANDLE adapter, uint32_t *payloadType);
    uint32_t (*pfnNetateSetRedMode)(VME_HANDLE adapter, uint32_t mode);

    /* Device switches of the hub. type 1 capture, 2 render. */
    int32_t (*pfnDeviceIsRunning)(int32_t type);
    /* Moves one direction to the application's frames (external 1) or to
     * the built-in device (0), taking the other direction's state where
     * they share it; 0 or the device layer's code. */
    uint32_t (*pfnDeviceSetExternal)(int32_t type, int32_t external);

    /* DTMF of a channel's send stream: mode 0 in-band tone, 1 telephone
     * event; the stream validates digits and parameters (0x4002). */
    uint32_t (*pfnStreamDtmfSend)(VME_HANDLE stream, int32_t mode, uint32_t digit);
    uint32_t (*pfnStreamSetToneParams)(VME_HANDLE stream, const VME_DTMF_PARAMS_STRU *params);
    uint32_t (*pfnStreamGetToneParams)(VME_HANDLE stream, VME_DTMF_PARAMS_STRU *params);
    uint32_t (*pfnStreamSetEventParams)(VME_HANDLE stream, const VME_2833_PARAMS_STRU *params);
    uint32_t (*pfnStreamGetEventParams)(VME_HANDLE stream, VME_2833_PARAMS_STRU *params);
    uint32_t (*pfnStreamSetEventPt)(VME_HANDLE stream, uint32_t payloadType);
    /* Playout position at now (engine ms). */
    uint32_t (*pfnStreamGetPlayoutTimestamp)(VME_HANDLE stream, uint32_t now, VME_PLAYOUT_TS_STRU *out);

    /* RTP identity and RTCP reports of the stream's RTP session. local 1
     * reads the own source, 0 the current remote one (1 when none). */
    uint32_t (*pfnStreamGetRtpInfo)(VME_HANDLE stream, int32_t local, VME_RTP_CHANNEL_INFO_STRU *info);
    uint32_t (*pfnStreamSetLocalRtpInfo)(VME_HANDLE stream, const VME_RTP_CHANNEL_INFO_STRU *info);
    uint32_t (*pfnStreamEnableRtpExtension)(VME_HANDLE stream, uint8_t enable);
    /* The peer's last sender report and its report about our stream (1
     * before a sender report arrived); what we last reported (1 before). */
    uint32_t (*pfnStreamGetRemoteReports)(VME_HANDLE stream, uint32_t now, VME_RTCP_SENDER_REPORT_STRU *sender,
                                          VME_RTCP_REMOTE_REPORT_STRU *aboutUs);
    uint32_t (*pfnStreamGetLocalReport)(VME_HANDLE stream, uint32_t now, VME_RTCP_SENDER_REPORT_STRU *report);
    /* Receive-buffer limits: mode 0 defaults, 1 the minimum, maximum and
     * window given; the mode last set, the estimator's minimum delay and
     * the maximum. */
    uint32_t (*pfnStreamSetJbParams)(VME_HANDLE stream, uint32_t mode, const uint32_t values[3]);
    uint32_t (*pfnStreamGetJbParams)(VME_HANDLE stream, uint32_t *mode, int32_t *estimate, uint32_t *upper);
    /* Rebuilds the send stream's recording resamplers. */
    uint32_t (*pfnStreamSetRecordResample)(VME_HANDLE stream);

    /* The clock compensation's statistics, nineteen words (0 or 1 when the
     * monitor is missing); the reading restarts the maxima. */
    uint32_t (*pfnClkCompGetStats)(VME_HANDLE monitor, int32_t words[19]);

    /* The channel statistics the stream object gathers at now (engine ms)
     * into a zeroed record (0, or 16385 without a stream). */
    uint32_t (*pfnStreamGetChannelStats)(VME_HANDLE stream, uint32_t now, VME_CHANNEL_STATS_STRU *stats);
    /* The RTP timestamp the base send stream gives the frame at send
     * position (the channel's send time-stamp counter); 0 without one. */
    uint32_t (*pfnStreamRtpTimestampAt)(VME_HANDLE stream, uint32_t position);
    /* The call summary's figures of a channel's stream object and network
     * adaptation (VME_NETSTAT_SESSION_INPUT_STRU); fields it cannot read
     * stay as given. */
    uint32_t (*pfnStreamGatherSession)(VME_HANDLE stream, VME_HANDLE adapter, void *input);
    /* The adaptation's figures of the channel statistics (figures->iPacketMs
     * given). */
    uint32_t (*pfnNetateGetStatsFigures)(VME_HANDLE adapter, VME_NETATE_STATS_FIGURES_STRU *figures);
    /* The report block last sent about the remote stream (1 before the
     * first). */
    uint32_t (*pfnStreamGetSentReport)(VME_HANDLE stream, uint32_t now, VME_RTCP_REMOTE_REPORT_STRU *report);

    /* Coded data passing hook point 9 (encoder output) or 10 (decoder
     * input): traced and handed to the point's data hook, which may change
     * *length within capacity. value goes to the hook; kind, count and
     * position are the three values of the trace record (4, 4 and 20
     * bits). */
    void (*pfnHookTraceCoded)(int32_t channel, int32_t point, uint8_t *data, int32_t *length, uint32_t capacity,
                              int32_t value, uint32_t kind, uint32_t count, uint32_t position);
    /* The codec now passing hook point 9 or 10 and its value (the rate). */
    void (*pfnHookCodecInfo)(int32_t channel, int32_t point, const char *codec, int32_t value);
} VME_ENGINE_OPS_STRU;

/* The table in use. */
const VME_ENGINE_OPS_STRU *VME_Ops(void);
/* Installs a table; its null entries take the defaults; null restores the
 * defaults. Not while the engine is initialised. */
void VME_Ops_Set(const VME_ENGINE_OPS_STRU *ops);
const VME_ENGINE_OPS_STRU *VME_Ops_Default(void);

#endif
