// The decoder channel's handle record and the internal operations the
// decoder functions and the other channel kinds share. The *_Internal
// operations expect the engine mutex held by the caller.
#ifndef DODADA_VIDEO_ENGINE_API_VME_V_DEC_CHANNEL_H
#define DODADA_VIDEO_ENGINE_API_VME_V_DEC_CHANNEL_H

#include <stdint.h>

#include <mutex>
#include <shared_mutex>

#include "video_engine/api/vme_v_dec_api.h"
#include "video_engine/api/vme_v_engine_state.h"
#include "video_engine/common/vie_observers.h"

struct VME_V_DEC_CHANNEL_HANDLE {
    int32_t iChannelId;
    uint32_t iDecChannelMask;
    uint32_t bParamsSet;
    VmeVEngineBlock *pstEngine;
    uint32_t bExternalRecv;
    VME_V_DEC_PARAMS stDecParams;
    VME_V_RECV_PARAMS stRecvParams;
    uint32_t eFirMethod;
    uint32_t bSrtpEnable;
    uint32_t bSrtcpEnable;
    VME_V_SRTP_PARAMS stSrtpParams;
    VME_V_SRTP_PARAMS stSrtcpParams;
    uint32_t bPrivateFecSet;
    VME_V_PRIVATE_FEC_PARAMS stPrivateFecParams;
    uint32_t uiArqLatency;
    uint32_t bStarted;
    // Size-change, payload-type-change, freeze and key-frame-request
    // observers; registered by their own functions.
    void *apObservers[4];
    // Decoder-input, decoder-output, I420, RGBA, BGRA, RGB, YUY2, GLES
    // texture, decrypt-before-decoder and receive hooks.
    vme_engine::DataHook *apDataHooks[10];
    // Pre-record dump writers; null until the pre-record writers exist.
    vme_engine::DataHook *pDecInPreRecord;
    vme_engine::DataHook *pDecOutPreRecord;
    vme_engine::DataHook *pRecvPreRecord;
    void *hEncHandle;
    void *pNetworkInput;
    void *pGetBufPtrCallback;
    // Key-frame-request-received and jitter-buffer-full observers.
    void *apRecvObservers[2];
    uint32_t uiLastRecvTimestamp;
    uint8_t ucCvoId;
    uint8_t ucHarqExtId;
    uint32_t bDataChannelCopy;
    uint32_t eChannelModeCopy;
    uint32_t enChannelDataType;
};

constexpr uint32_t kVmeVDefaultArqLatencyMs = 200;

// A received packet never takes the engine mutex: it finds its decoder
// under the decoder table's lock (shared) and works under the receive lock
// of the decoder's slot, so it waits for no API call on another channel.
// The engine mutex comes first: an API call that writes a decoder slot
// takes the table lock exclusively, and one that changes what the receive
// path reads of a decoder (started flag, receive rings, channel mode and
// extension ids), or deletes it, holds that decoder's receive lock for the
// change.
std::shared_mutex &VmeVDecoderTableLock();
std::mutex &VmeVDecoderRecvLock(int32_t slot);
// Under the engine mutex: the receive lock of handle's slot, held; empty
// when handle stands in no slot.
std::unique_lock<std::mutex> VmeVLockDecoderRecv(const void *handle);

// 0 while handle stands in the decoder slot table; VME_V_ERR_NOT_INITED or
// VME_V_ERR_INVALID_HANDLE (the handle is never read).
uint32_t FindDecbDeletedInVideoEngine(const void *handle);
uint32_t DecoderChannel_Start_Internal(VME_V_DEC_CHANNEL_HANDLE *handle);
uint32_t DecoderChannel_Stop_Internal(VME_V_DEC_CHANNEL_HANDLE *handle);
// Always completes the clean-up once the handle check passed; *handle is
// null afterwards.
uint32_t DecoderChannel_Delete_Internal(VME_V_DEC_CHANNEL_HANDLE **handle);

// Deregisters and deletes the buffer-pointer callback object, if any.
void DecoderChannel_ReleaseBufPtrCallback(VME_V_DEC_CHANNEL_HANDLE *handle);

// The decoder entries of the teardown's channel table and the encoder's
// decoder peers.
void VmeVInstallDecoderOps();

// The frame of a decoder function: init check, engine mutex (held in lock
// on success), entry banner with the handle, handle check; 0 or the code.
uint32_t VmeVEnterDecoder(std::unique_lock<std::mutex> &lock, const char *function, void *handle);

// Parameters.
uint32_t Decoder_CheckParams(VME_V_DEC_CHANNEL_HANDLE *handle, const VME_V_DEC_PARAMS *params);
uint32_t DecParamsConversion(VME_V_DEC_CHANNEL_HANDLE *handle, const VME_V_DEC_PARAMS *params,
                             vme_engine::VideoCodec *codec);
uint32_t Decoder_SetPrivateFecParams_Internal(VME_V_DEC_CHANNEL_HANDLE *handle, uint32_t fecPt, uint32_t redPt);

// Read, change and write back the channel's network-adaptation receive
// parameters; the engine answers are not looked at.
template <typename Change>
void VmeVUpdateNetATERecvParam(const VME_V_DEC_CHANNEL_HANDLE *handle, Change change)
{
    vme_engine::NetATERecvParam param{};
    (void)VmeVEngine().vieBase->GetNetATERecvParam(handle->iChannelId, param);
    change(param);
    (void)VmeVEngine().vieBase->SetNetATERecvParam(handle->iChannelId, param);
}

#endif
