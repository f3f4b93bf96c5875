/* The fields the audio statistics records share with media control's
 * quality reports, listed once. Each list names its fields in record order
 * as F(type, name, dimension) (the dimension is empty for a scalar, [n] for
 * an array); a record declares a list's fields with
 * MEDIA_STATS_DECLARE_FIELD. The media layer's records
 * (media_audio_stats_records.h) and media control's report entries
 * (control_base/media_ctrl_notify_records.h) both expand these lists, so a
 * field is typed in one place and a run of fields has the same layout in
 * both, which lets media control copy a run as a block. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_AUDIO_STATS_FIELDS_H
#define DODADA_MEDIA_LAYER_MEDIA_AUDIO_STATS_FIELDS_H

#define MEDIA_STATS_DECLARE_FIELD(type, name, dimension) type name dimension;

/* The microphone block's figures before its speech and noise levels. */
#define AUDIO_MIC_DOTDATA_FIELDS(F)        \
    F(uint32_t, uiSrcCapVEL, )             \
    F(uint32_t, uiSrcCapNEL, )             \
    F(float, fSrcMicVolumeScale, )         \
    F(uint8_t, ucMicVolume, )              \
    F(uint32_t, uiMicRecoderErrNum, )

/* The speaker block's figures before its speech and noise levels. */
#define AUDIO_SPEAKER_DOTDATA_FIELDS(F)    \
    F(uint32_t, uiDstDownVEL, )            \
    F(uint32_t, uiDstDownNEL, )            \
    F(uint8_t, ucSpeakerVolume, )          \
    F(float, fSpeakerVolumeScale, )        \
    F(uint32_t, uiSpeakerPlayErrNum, )

/* The encoder entry up to its speech and noise levels. */
#define AUDIO_ENC_DOTDATA_HEAD_FIELDS(F)   \
    F(uint32_t, uiSsrc, )                  \
    F(uint64_t, streamUuid, )              \
    F(float, fSrcChanInputVolumeSacle, )   \
    F(uint32_t, uiSrcSndVEL, )             \
    F(uint32_t, uiSrcSndNEL, )

/* The encoder entry after its speech and noise levels. */
#define AUDIO_ENC_DOTDATA_TAIL_FIELDS(F)                 \
    F(uint32_t, uiSrcAudioBitRate, ) /* kbit/s over the interval */ \
    F(uint32_t, uiRTT, )                                 \
    F(uint32_t, uiJitter, )                              \
    F(uint32_t, uiSrcAudioBytesCount, ) /* cumulative */ \
    F(uint8_t, ucSrcLossFormRtcp, )                      \
    F(int32_t, iSampleRate, )                            \
    F(int32_t, iChannels, )                              \
    F(uint32_t, enCodecType, )                           \
    F(uint32_t, uiPktSnd, ) /* cumulative */             \
    F(uint32_t, uiPktRate, )                             \
    F(uint16_t, uiRednRate, )                            \
    F(int32_t, iChannelId, )                             \
    F(uint32_t, uiRestart, )                             \
    F(uint32_t, uiSrcIncBytes, )                         \
    F(uint32_t, auiReserved, [4])                        \
    F(uint32_t, uiUpCaptureCnt, )                        \
    F(uint32_t, uiUpVqeMaxDelay, )                       \
    F(uint32_t, uiUpVqeMeanDelay, )                      \
    F(uint32_t, uiUpVqeTotalDelay, ) /* cumulative */    \
    F(uint32_t, uiUpCaptureMaxInterval, )                \
    F(uint32_t, uiUpCaptureMeanInterval, )               \
    F(uint32_t, uiPreSendMaxDelay, )                     \
    F(uint32_t, uiPreSendTotalDelay, ) /* cumulative */  \
    F(uint32_t, uiPreSendMeanDelay, )                    \
    F(uint32_t, uiUpEncSendPktCnt, )                     \
    F(uint32_t, uiUpEncSendMaxDelay, )                   \
    F(uint32_t, uiUpEncSendTotalDelay, ) /* cumulative */ \
    F(uint32_t, uiUpEncSendMeanDelay, )

/* A decoder entry up to its speech and noise levels. */
#define AUDIO_DEC_DOTDATA_HEAD_FIELDS(F)   \
    F(uint32_t, uiSsrc, )                  \
    F(uint64_t, streamUuid, )              \
    F(uint32_t, uiDstRcvVEL, )             \
    F(uint32_t, uiDstRcvNEL, )

/* A decoder entry from its speech and noise levels to its freeze and play
 * counters, which media control reports as increases and so names
 * otherwise. */
#define AUDIO_DEC_DOTDATA_BODY_FIELDS(F)                 \
    F(uint32_t, uiDstAudioBitRate, ) /* kbit/s over the interval */ \
    F(uint32_t, uiRTT, )                                 \
    F(uint32_t, uiJitter, )                              \
    F(uint32_t, uiDstBytesReceived, ) /* cumulative */   \
    F(int32_t, iSampleRate, )                            \
    F(int32_t, iChannels, )                              \
    F(uint32_t, enCodecType, )                           \
    F(uint32_t, uiPktRecd, ) /* cumulative */            \
    F(uint32_t, uiPktLost, ) /* cumulative */            \
    F(uint32_t, uiPktLoss, ) /* in the interval */       \
    F(uint32_t, uiMaxContLostPkts, )                     \
    F(float, fMos, )                                     \
    F(uint32_t, uiSrtpUnpackErrCnt, )                    \
    F(uint32_t, uiRenderErrCnt, )                        \
    F(uint32_t, uiBufferLength, )                        \
    F(uint32_t, uiBufferMaxLength, )                     \
    F(uint32_t, uiBufferTotalLength, ) /* cumulative */  \
    F(uint32_t, uiBufferCalCnt, )                        \
    F(uint32_t, uiBufferMeanLength, )                    \
    F(uint32_t, uiNetAteMaxDelay, )                      \
    F(uint32_t, uiNetAteCurDelay, )                      \
    F(uint32_t, uiJbPktMaxNumDelay, )                    \
    F(uint32_t, uiJbPktCurNumDelay, )                    \
    F(uint32_t, uiPktRecvMaxInterval, )                  \
    F(uint32_t, uiPktRecvMeanInterval, )                 \
    F(uint32_t, uiRecPktCnt, )                           \
    F(int32_t, iChannelId, )                             \
    F(uint32_t, uiRestart, )                             \
    F(uint32_t, uiDstIncBytes, )                         \
    F(uint32_t, uiRecvRednRate, )                        \
    F(uint32_t, uiJitter90, )                            \
    F(uint32_t, uiJitter95, )                            \
    F(uint32_t, uiJitter100, )                           \
    F(uint32_t, uiPlcCnt, )                              \
    F(uint32_t, uiTsmCnt, )                              \
    F(uint32_t, uiTsExpCnt, )                            \
    F(uint32_t, uiSsrcChgCnt, )                          \
    F(uint16_t, usDecExcCnt, )                           \
    F(uint16_t, usPktParErrCnt, )                        \
    F(uint32_t, uiBstPktLos, )                           \
    F(uint32_t, uiBstLosCnt, )                           \
    F(uint32_t, uiBstLosRate, )                          \
    F(uint8_t, ucTtlLos, )                               \
    F(uint8_t, ucNetLos, )                               \
    F(uint8_t, ucDstAudioRealLostRate, )                 \
    F(uint8_t, ucRtpLosMea, )

#endif
