// Test helper: a stream object, transport and adaptation that remember
// what the channel and codec interface handed them. Installed over the
// engine's default table, so the run state, conference, hub and device
// layer stay real.
#ifndef DODADA_TESTS_AUDIO_ENGINE_VME_API_FAKE_STREAM_H
#define DODADA_TESTS_AUDIO_ENGINE_VME_API_FAKE_STREAM_H

#include <cstdint>

#include "audio_engine/vme_ops.h"

namespace vme_test {

struct FakeStreamState {
    VME_ENCODER_RECORD_STRU encoder {};
    VME_ENC_MODE_STRU options {};
    VME_JB_INIT_PARAMS_STRU jbMode {};
    VME_CODEC_PARAMS_STRU decoder {};
    VME_NETATE_PARAMS_STRU netate {};
    uint64_t userId = 0;
    uint32_t streamSsrc = 0;  // SSRC the last stream was created with
    int32_t rtcp = -1;
    uint32_t tsFormat = 99;
    uint32_t redPt = 0;
    bool redSet = false;
    uint32_t redMode = 99;
    int32_t packetTime = -1;
    int32_t restartPacketSize = -1;
    int32_t appQueued = 0;
    int32_t rtpSending = 0;
    VME_SendTransportCallback transport = nullptr;
    void *transportUser = nullptr;
    uint32_t transportStartResult = 0;
};

inline FakeStreamState &FakeStream()
{
    static FakeStreamState state;
    return state;
}

// Installs the fake entries; the rest of the table keeps the defaults.
class FakeStreamOps {
public:
    FakeStreamOps()
    {
        FakeStream() = FakeStreamState {};
        VME_ENGINE_OPS_STRU ops {};
        ops.pfnStreamCreate = [](int32_t slot, uint32_t ssrc, uint8_t svc, VME_HANDLE *stream) {
            FakeStream().streamSsrc = ssrc;
            return VME_Ops_Default()->pfnStreamCreate(slot, ssrc, svc, stream);
        };
        ops.pfnStreamGetEncoder = [](VME_HANDLE, int32_t, VME_ENCODER_RECORD_STRU *record) {
            *record = FakeStream().encoder;
            return 0U;
        };
        ops.pfnStreamSetEncoder = [](VME_HANDLE, int32_t, const VME_ENCODER_RECORD_STRU *record) {
            FakeStream().encoder = *record;
            return 0U;
        };
        ops.pfnStreamRestartRtpSend = [](VME_HANDLE, int32_t size) { FakeStream().restartPacketSize = size; };
        ops.pfnStreamSetEncMode = [](VME_HANDLE, const VME_ENC_MODE_STRU *options) {
            FakeStream().options = *options;
            return 0U;
        };
        ops.pfnStreamGetEncMode = [](VME_HANDLE, VME_ENC_MODE_STRU *options) {
            *options = FakeStream().options;
            return 0U;
        };
        ops.pfnStreamSetJbMode = [](VME_HANDLE, const VME_JB_INIT_PARAMS_STRU *mode) {
            FakeStream().jbMode = *mode;
            return 0U;
        };
        ops.pfnStreamGetJbMode = [](VME_HANDLE, VME_JB_INIT_PARAMS_STRU *mode) {
            *mode = FakeStream().jbMode;
            return 0U;
        };
        ops.pfnStreamSetUserId = [](VME_HANDLE, uint64_t id) {
            FakeStream().userId = id;
            return 0U;
        };
        ops.pfnStreamGetUserId = [](VME_HANDLE, int32_t) -> uint64_t { return FakeStream().userId; };
        ops.pfnStreamEnableRtcp = [](VME_HANDLE, int32_t enable) { FakeStream().rtcp = enable; };
        ops.pfnStreamSetDecoderMap = [](VME_HANDLE, const VME_CODEC_PARAMS_STRU *codec) {
            FakeStream().decoder = *codec;
            return 0U;
        };
        ops.pfnStreamGetDecoder = [](VME_HANDLE, VME_CODEC_PARAMS_STRU *codec) {
            *codec = FakeStream().decoder;
            return 0U;
        };
        ops.pfnStreamSetTsFormat = [](VME_HANDLE, uint32_t format) { FakeStream().tsFormat = format; };
        ops.pfnStreamSendAppData = [](VME_HANDLE, const VME_APP_DATA_STRU *) {
            return FakeStream().appQueued++ == 0 ? 0U : 0x4031U;
        };
        ops.pfnTransportSetRtpSending = [](VME_HANDLE) { FakeStream().rtpSending = 1; };
        // Recorded, and handed to the real transport, which listening needs.
        ops.pfnTransportSetCallback = [](VME_HANDLE transport, VME_SendTransportCallback callback, void *user) {
            FakeStream().transport = callback;
            FakeStream().transportUser = user;
            VME_Ops_Default()->pfnTransportSetCallback(transport, callback, user);
        };
        ops.pfnTransportStartSend = [](VME_HANDLE) { return FakeStream().transportStartResult; };
        ops.pfnNetateSetParams = [](VME_HANDLE, const VME_NETATE_PARAMS_STRU *params) {
            FakeStream().netate = *params;
            return 0U;
        };
        ops.pfnNetateGetParams = [](VME_HANDLE, VME_NETATE_PARAMS_STRU *params) {
            *params = FakeStream().netate;
            return 0U;
        };
        ops.pfnNetateSetRedPt = [](VME_HANDLE, uint32_t pt) {
            FakeStream().redPt = pt;
            FakeStream().redSet = true;
            return 0U;
        };
        ops.pfnNetateGetRedPt = [](VME_HANDLE, uint32_t *pt) {
            *pt = FakeStream().redPt;
            return FakeStream().redSet ? 0U : 1U;
        };
        ops.pfnNetateSetRedMode = [](VME_HANDLE, uint32_t mode) {
            FakeStream().redMode = mode;
            return 0U;
        };
        ops.pfnNetateSetPacketTime = [](VME_HANDLE, int32_t ms) { FakeStream().packetTime = ms; };
        VME_Ops_Set(&ops);
    }
    ~FakeStreamOps() { VME_Ops_Set(nullptr); }
    FakeStreamOps(const FakeStreamOps &) = delete;
    FakeStreamOps &operator=(const FakeStreamOps &) = delete;
};

}  // namespace vme_test

#endif
