// The encoder channel's handle record and the internal operations the
// encoder functions and the other channel kinds share. The *_Internal
// operations expect the engine mutex held by the caller and trace nothing of
// their own beyond their failure lines.
#ifndef DODADA_VIDEO_ENGINE_API_VME_V_ENC_CHANNEL_H
#define DODADA_VIDEO_ENGINE_API_VME_V_ENC_CHANNEL_H

#include <stdint.h>

#include <mutex>

#include "video_engine/api/vme_v_enc_api.h"
#include "video_engine/api/vme_v_engine_state.h"
#include "video_engine/common/vie_observers.h"

class TransportImpl;

#define VME_V_API_WARN(...) VME_TRACE(::vme_engine::kTraceApi, ::vme_engine::kTraceWarning, 0, __VA_ARGS__)

struct VME_V_ENC_CHANNEL_HANDLE {
    int32_t iChannelId;
    uint32_t iEncChannelMask;
    VmeVEngineBlock *pstEngine;
    uint32_t bParamsSet;
    VME_V_ENC_PARAMS stEncParams;
    uint32_t bH264ParamsSet;
    VME_V_H264_PARAMS stH264Params;
    uint32_t bH265ParamsSet;
    VME_V_H265_PARAMS stH265Params;
    uint32_t bArsEnable;
    VME_V_ARS_PARAMS stArsParams;
    uint32_t bRtcpParamsSet;
    VME_V_RTCP_PARAMS stRtcpParams;
    uint32_t bSendParamsSet;
    VME_V_SEND_PARAMS stSendParams;
    uint32_t bSrtpEnable;
    uint32_t bSrtcpEnable;
    VME_V_SRTP_PARAMS stSrtpParams;
    VME_V_SRTP_PARAMS stSrtcpParams;
    uint32_t bPrivateFecSet;
    VME_V_PRIVATE_FEC_PARAMS stPrivateFecParams;
    uint32_t bFecParamsSet;
    VME_V_FEC_PARAMS stFecParams;
    uint32_t uiPktStoreTime;
    // Pre-processing settings; the resize mode is 1 at creation.
    VME_V_PREPROCESS_PARAMS stPreProcessParams;
    uint32_t bControlQP;
    uint32_t bStarted;
    uint32_t enChannelDataType;
    uint32_t bSending;
    uint32_t bExternalSend;
    void *ahDecHandle;
    TransportImpl *pTransport;
    // Data hooks: encoder input, encoder output, send, encrypt after encoder.
    vme_engine::DataHook *apDataHooks[4];
    void *pUpResampleCallback;
    // Pre-record dump writers of the encoder input, encoder output and send
    // points; null until the pre-record writers exist.
    vme_engine::DataHook *pEncInPreRecord;
    vme_engine::DataHook *pEncOutPreRecord;
    vme_engine::DataHook *pSendPreRecord;
    void *hCapHandle;
};

constexpr uint32_t kVmeVDefaultPktStoreTimeMs = 200;

// What the encoder needs of the decoder channels. Until the decoder
// channels install theirs the empty entries refuse: the finder answers
// VME_V_ERR_INVALID_HANDLE for every decoder, the others VME_V_ERR_FAILED.
struct VmeVEncoderPeers {
    uint32_t (*findDecoder)(void *decoder);
    uint32_t (*decoderStarted)(void *decoder);
    uint32_t (*decoderStop)(void *decoder);
    uint32_t (*decoderStart)(void *decoder);
    int32_t (*decoderChannelId)(void *decoder);
    void *(*decoderEncoder)(void *decoder);
    void (*setDecoderEncoder)(void *decoder, void *encoder);
    // The decoder's TMMBR bounds (kbit/s) from its parameters.
    void (*decoderTmmbrRange)(void *decoder, uint32_t *maximum, uint32_t *minimum);
};

// Null restores the empty table.
void VmeVSetEncoderPeers(const VmeVEncoderPeers *peers);
const VmeVEncoderPeers &VmeVEncoderPeersTable();

// 0 while handle stands in the encoder slot table; VME_V_ERR_NOT_INITED or
// VME_V_ERR_INVALID_HANDLE (the handle is never read).
uint32_t FindEncbDeletedInVideoEngine(const void *handle);
uint32_t EncoderChannel_Start_Internal(VME_V_ENC_CHANNEL_HANDLE *handle);
// Stopping joins the channel's sending thread, which may be inside the
// application's send function, and that function may hand a packet straight
// back to the engine. An API call holding the engine mutex passes its lock:
// the join then runs outside the mutex (VmeVOutsideEngineLock).
uint32_t EncoderChannel_Stop_Internal(VME_V_ENC_CHANNEL_HANDLE *handle,
                                      std::unique_lock<std::mutex> *engineLock = nullptr);
uint32_t EncoderChannel_StopRecord_Internel(VME_V_ENC_CHANNEL_HANDLE *handle);
uint32_t EncoderChannel_Disconnect_Internal(VME_V_ENC_CHANNEL_HANDLE *handle, void *decoder);
// Always completes the clean-up once the handle check passed; *handle is
// null afterwards.
// engineLock as for the stop.
uint32_t EncoderChannel_Delete_Internal(VME_V_ENC_CHANNEL_HANDLE **handle,
                                        std::unique_lock<std::mutex> *engineLock = nullptr);
uint32_t Video_RegisterConnectEnc(void *decoder, VME_V_ENC_CHANNEL_HANDLE *encoder);
uint32_t RegisterConnectCap(void *capture, VME_V_ENC_CHANNEL_HANDLE *encoder);

// Applies the stored send destination again (the decoder's receive
// address on the same local port replaces the shared socket's settings).
uint32_t VmeVReapplySendParams(VME_V_ENC_CHANNEL_HANDLE *handle);

// The encoder entries of the engine teardown's channel table (kept with the
// entries other channel kinds installed).
void VmeVInstallEncoderOps();

// Read, change and write back the channel's network-adaptation send
// parameters; the engine answers are not looked at.
template <typename Change>
void VmeVUpdateNetATESendParam(const VME_V_ENC_CHANNEL_HANDLE *handle, Change change)
{
    vme_engine::NetATESendParam param{};
    (void)VmeVEngine().vieBase->GetNetATESendParam(handle->iChannelId, param);
    change(param);
    (void)VmeVEngine().vieBase->SetNetATESendParam(handle->iChannelId, param);
}

// The frame of an encoder function: init check, engine mutex (held in lock
// on success), entry banner with the handle, handle check; 0 or the code.
uint32_t VmeVEnterEncoder(std::unique_lock<std::mutex> &lock, const char *function, void *handle);
// The refusal of an entry on the media of an RTCP-only encoder channel:
// true, with its error line, when handle is one (the entry answers
// VME_V_ERR_INVALID_HANDLE).
bool VmeVRtcpOnlyRefused(const VME_V_ENC_CHANNEL_HANDLE *handle);
// VmeVEnterEncoder, then that refusal (VME_V_ERR_INVALID_HANDLE).
uint32_t VmeVEnterMediaEncoder(std::unique_lock<std::mutex> &lock, const char *function, void *handle);

// The engine's last error (the code of a failed engine call).
uint32_t VmeVLastError();

// Encoder parameters (shared with the codec-specific settings).
uint32_t CheckEncParams(VME_V_ENC_CHANNEL_HANDLE *handle, VME_V_ENC_PARAMS *params);
uint32_t SetVideoEncParams(VME_V_ENC_CHANNEL_HANDLE *handle, VME_V_ENC_PARAMS *params);
uint32_t EncParamsConversion(VME_V_ENC_CHANNEL_HANDLE *handle, const VME_V_ENC_PARAMS *params,
                             vme_engine::VideoCodec *codec);
// The codec-specific checks (the H.265 one normalises its two flags, the
// H.264 one a zero reference count).
uint32_t EncoderChannel_CheckH264Params(VME_V_ENC_CHANNEL_HANDLE *handle, VME_V_H264_PARAMS *params);
uint32_t EncoderChannel_CheckH265Params(VME_V_ENC_CHANNEL_HANDLE *handle, VME_V_H265_PARAMS *params);
// Applies the stored complexity-control QP switch again to a type-1000 data
// channel with variable bit rate and H.264 settings; 0 or the engine error.
uint32_t VmeVReapplyComplexityQP(VME_V_ENC_CHANNEL_HANDLE *handle);
// Registers the frames-sent callback of the message interface (engine mutex
// held by the caller); 0, the handle check's code or the engine's result.
uint32_t EncoderChannel_RegisterFramesSentCB(uint64_t userId, void *encoder, vme_engine::ChannelMsgCallback callback);
// Forgets the capture device linked to the encoder.
void EncoderChannel_ClearCaptureLink(void *encoder);
// The statistics getters' print gate over a remembered monotonic time:
// false (and, when traced, a " not to print time" line) while the clock is
// before the remembered time; otherwise remembers now and answers true.
bool VmeVStatisticsPrintGate(uint64_t &remembered, bool traced);
// The FEC and RED payload types derived from the encoder's payload type (a
// sum of 127 or more becomes 1).
void VmeVDeriveFecPayloadTypes(uint32_t payloadType, uint32_t *fecPt, uint32_t *redPt);

#endif
