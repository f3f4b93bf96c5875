// VME_V_DFX_SetPreRecorde: arms the dump writers of a handle that has not
// started yet and hands them to the engine.
#include "video_engine/api/vme_v_capture.h"
#include "video_engine/api/vme_v_dec_channel.h"
#include "video_engine/api/vme_v_enc_channel.h"
#include "video_engine/api/vme_v_hook_api.h"
#include "video_engine/api/vme_v_pre_record.h"
#include "video_engine/api/vme_v_render.h"

namespace {

// One writer of a handle: its dump point, the engine's hand-over and the
// failure text.
struct Arm {
    vme_engine::DataHook *writer;
    uint32_t kind;
    int32_t result;
    const char *failed;
};

// Arms and hands over the writers in order; the first failure stops.
template <size_t N>
const Arm *ArmAll(uint64_t userId, Arm (&arms)[N], int32_t (*const (&hand)[N])(void *, vme_engine::DataHook *),
                  void *handle)
{
    for (size_t index = 0; index < N; ++index) {
        Arm &arm = arms[index];
        arm.writer->SetHookValues(userId, arm.kind);
        arm.result = hand[index](handle, arm.writer);
        if (arm.result != 0) {
            return &arm;
        }
    }
    return nullptr;
}

VmeVEngineBlock &Engine()
{
    return VmeVEngine();
}

// The matching handle's arming: 0, VME_V_ERR_STARTED, or the failing
// hand-over's result with its text in *failed.
uint32_t ArmHandle(void *handle, uint64_t userId, const char **failed)
{
    VmeVEngineBlock &engine = Engine();
    const Arm *stop = nullptr;
    for (void *slot : engine.captureSlots) {
        if (slot != handle) {
            continue;
        }
        auto *capture = static_cast<VME_V_CAPTURE_HANDLE *>(handle);
        if (capture->bStarted != 0) {
            return VME_V_ERR_STARTED;
        }
        Arm arms[] = {{capture->pInPreRecord, kPreRecordCapIn, 0, "SetCapInputPreRecord failed!"},
                      {capture->pOutPreRecord, kPreRecordCapOut, 0, "SetCapOutPreRecord failed!"}};
        static int32_t (*const hand[])(void *, vme_engine::DataHook *) = {
            [](void *h, vme_engine::DataHook *w) {
                auto *c = static_cast<VME_V_CAPTURE_HANDLE *>(h);
                return Engine().vieCapture->SetCapInputPreRecord(static_cast<int32_t>(c->uiCaptureId), w,
                                                                 c->eCaptureType == VME_V_CAPTURE_EXTERNAL ? 1 : 0);
            },
            [](void *h, vme_engine::DataHook *w) {
                auto *c = static_cast<VME_V_CAPTURE_HANDLE *>(h);
                return Engine().vieCapture->SetCapOutPreRecord(static_cast<int32_t>(c->uiCaptureId), w);
            }};
        if ((stop = ArmAll(userId, arms, hand, handle)) != nullptr) {
            *failed = stop->failed;
            return static_cast<uint32_t>(stop->result);
        }
    }
    for (void *slot : engine.encoderSlots) {
        if (slot != handle) {
            continue;
        }
        auto *encoder = static_cast<VME_V_ENC_CHANNEL_HANDLE *>(handle);
        if (encoder->bStarted != 0) {
            return VME_V_ERR_STARTED;
        }
        Arm arms[] = {{encoder->pEncInPreRecord, kPreRecordEncIn, 0, "SetEncInPreRecord failed!"},
                      {encoder->pEncOutPreRecord, kPreRecordEncOut, 0, "SetEncOutPreRecord failed!"},
                      {encoder->pSendPreRecord, kPreRecordEncSend, 0, "SetSendPreRecord failed!"}};
        static int32_t (*const hand[])(void *, vme_engine::DataHook *) = {
            [](void *h, vme_engine::DataHook *w) {
                return Engine().vieCodec->SetEncInPreRecord(static_cast<VME_V_ENC_CHANNEL_HANDLE *>(h)->iChannelId, w);
            },
            [](void *h, vme_engine::DataHook *w) {
                return Engine().vieCodec->SetEncOutPreRecord(static_cast<VME_V_ENC_CHANNEL_HANDLE *>(h)->iChannelId,
                                                             w);
            },
            [](void *h, vme_engine::DataHook *w) {
                return Engine().vieNetwork->SetSendPreRecord(static_cast<VME_V_ENC_CHANNEL_HANDLE *>(h)->iChannelId,
                                                             w);
            }};
        if ((stop = ArmAll(userId, arms, hand, handle)) != nullptr) {
            *failed = stop->failed;
            return static_cast<uint32_t>(stop->result);
        }
    }
    for (void *slot : engine.decoderSlots) {
        if (slot != handle) {
            continue;
        }
        auto *decoder = static_cast<VME_V_DEC_CHANNEL_HANDLE *>(handle);
        if (decoder->bStarted != 0) {
            return VME_V_ERR_STARTED;
        }
        Arm arms[] = {{decoder->pRecvPreRecord, kPreRecordDecRecv, 0, "SetRecvPreRecord failed!"},
                      {decoder->pDecInPreRecord, kPreRecordDecIn, 0, "SetDecInPreRecord failed!"},
                      {decoder->pDecOutPreRecord, kPreRecordDecOut, 0, "SetDecOutPreRecord failed!"}};
        static int32_t (*const hand[])(void *, vme_engine::DataHook *) = {
            [](void *h, vme_engine::DataHook *w) {
                return Engine().vieNetwork->SetRecvPreRecord(static_cast<VME_V_DEC_CHANNEL_HANDLE *>(h)->iChannelId,
                                                             w);
            },
            [](void *h, vme_engine::DataHook *w) {
                return Engine().vieCodec->SetDecInPreRecord(static_cast<VME_V_DEC_CHANNEL_HANDLE *>(h)->iChannelId, w);
            },
            [](void *h, vme_engine::DataHook *w) {
                return Engine().vieCodec->SetDecOutPreRecord(static_cast<VME_V_DEC_CHANNEL_HANDLE *>(h)->iChannelId,
                                                             w);
            }};
        if ((stop = ArmAll(userId, arms, hand, handle)) != nullptr) {
            *failed = stop->failed;
            return static_cast<uint32_t>(stop->result);
        }
    }
    for (void *slot : engine.renderSlots) {
        if (slot != handle) {
            continue;
        }
        auto *render = static_cast<VME_V_RENDER_CHANNEL_HANDLE *>(handle);
        if (render->bStarted != 0) {
            return VME_V_ERR_STARTED;
        }
        Arm arms[] = {{render->pInPreRecord, kPreRecordRenderIn, 0, "SetRenderInPreRecord failed!"},
                      {render->pOutPreRecord, kPreRecordRenderOut, 0, "SetRenderOutPreRecord failed!"}};
        static int32_t (*const hand[])(void *, vme_engine::DataHook *) = {
            [](void *h, vme_engine::DataHook *w) {
                auto *r = static_cast<VME_V_RENDER_CHANNEL_HANDLE *>(h);
                return Engine().vieRender->SetRenderInPreRecord(r->uiRenderId, r->pWindow, w);
            },
            [](void *h, vme_engine::DataHook *w) {
                return Engine().vieRender->SetRenderOutPreRecord(static_cast<VME_V_RENDER_CHANNEL_HANDLE *>(h)->pWindow,
                                                                 w);
            }};
        if ((stop = ArmAll(userId, arms, hand, handle)) != nullptr) {
            *failed = stop->failed;
            return static_cast<uint32_t>(stop->result);
        }
    }
    return 0;
}

}  // namespace

uint32_t VME_V_DFX_SetPreRecorde(void *hHandle, uint64_t uiUserID)
{
    if (hHandle == nullptr) {
        VME_V_API_ERROR("hHandle is NULL");
        return VME_V_ERR_INVALID_HANDLE;
    }
    std::unique_lock<std::mutex> lock;
    if (VmeVEnter(lock, "VME_V_DFX_SetPreRecorde") != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    vme_engine::TraceIn(1, "%-37s%p", "hHandle", hHandle);
    vme_engine::TraceIn(0, "%-37s%llu", "uiUserID", static_cast<unsigned long long>(uiUserID));
    const char *failed = "hHandle(%p) is already started! It must be call before start";
    const uint32_t result = ArmHandle(hHandle, uiUserID, &failed);
    lock.unlock();
    if (result != 0) {
        VME_V_API_ERROR(failed, hHandle);
        return result;
    }
    vme_engine::TraceFxnOut("VME_V_DFX_SetPreRecorde");
    return 0;
}
