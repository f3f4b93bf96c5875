// The media session's video and data routes: stream updates, the parts of
// MEDIA_SetVideoCaps and the codec part of MEDIA_GetVideoCaps.
#include <cstring>

#include "media_layer/common/media_log.h"
#include "media_layer/session/media_session.h"

namespace {

// Reads as -1 once cast to int32_t, which is how LogPartFailure prints it; the members return it
// when the object they need does not exist.
constexpr uint32_t kFail = 0xFFFFFFFFU;
/* Output format of the data decoder when the caller gives none. */
constexpr uint32_t kDataDefaultFormat = 100;

// A member's answer: a route it does not build yet stays visible.
uint32_t Keep(uint32_t ret, uint32_t result)
{
    // Any other answer of the member, a failure such as kFail included, is dropped in favour of
    // result. Callers chain it by passing the previous ret as result: a first call answering
    // MEDIA_ERR_NOT_OFFERED followed by one answering 0 still yields MEDIA_ERR_NOT_OFFERED, while
    // kFail followed by 0 yields 0.
    return ret == MEDIA_ERR_NOT_OFFERED ? ret : result;
}

// Only logs; the caller still holds the result and decides what to return. Zero is silent, so it
// can be called after each part without a test.
void LogPartFailure(const char *part, uint32_t ret)
{
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "%s failed, ret %d", part, static_cast<int32_t>(ret));
    }
}

}  // namespace

// Routes one update by stream type, then by direction. update must not be null. Apart from the
// data route, which can answer kFail, the caller sees only 0 or MEDIA_ERR_NOT_OFFERED, because
// Keep filters what the video object answers and the audio result is discarded.
uint32_t CMedia::UpdateStream(const MediaStreamUpdateParam *update)
{
    switch (update->enMediaStreamType) {
        case MEDIA_STREAM_AUDIO:
            if (m_pAudio != nullptr) {
                (void)m_pAudio->UpdateStream(update->enMediaStreamDir, update->param);
            }
            return 0;
        case MEDIA_STREAM_VIDEO:
            // A missing object or record is logged but answered with 0, so the caller does not see
            // it as a failure. The test must stay ahead of the casts below, which read through
            // param.
            if (m_pVideo == nullptr || update->param == nullptr) {
                MEDIA_LOGE(MEDIA_MODULE_VIDEO, "update video stream: no video object or record");
                return 0;
            }
            if (update->enMediaStreamDir == MEDIA_STREAM_DIR_DOWN) {
                // The strategy writes each stream's share into the caller's
                // record.
                auto *down = static_cast<MediaVideoDownStreamParam *>(update->param);
                (void)MediaSetAllDownStream(down);
                // Has to come after MediaSetAllDownStream: the object is handed the same record,
                // and only then does it hold the shares the strategy has written.
                return Keep(m_pVideo->UpdateDownStreams(down), 0);
            }
            if (update->enMediaStreamDir == MEDIA_STREAM_DIR_UP) {
                const auto *up = static_cast<const MediaVideoUpStreamParam *>(update->param);
                uint32_t ret = 0;
                // The two mask bits are independent, so one update may carry the mirror setting,
                // the stream info, both or neither; with neither bit set the answer is 0 and
                // nothing is touched.
                if ((up->uiParamMask & MEDIA_VIDEO_UP_MIRROR_MASK) != 0) {
                    ret = Keep(m_pVideo->SetAdvancedEncoderConfig(up->bMirrorY), ret);
                }
                if ((up->uiParamMask & MEDIA_VIDEO_UP_STREAM_INFO_MASK) != 0) {
                    // Passing ret on keeps a MEDIA_ERR_NOT_OFFERED from the mirror step even when
                    // this step answers 0.
                    ret = Keep(m_pVideo->UpdateCameraCapability(), ret);
                    (void)MediaSetAllUpStream(&up->stUpStreamInfo);
                }
                return ret;
            }
            MEDIA_LOGE(MEDIA_MODULE_VIDEO,
                       "Undefined Media Stream Direction error, unknow media stream direction!");
            return 0;
        case MEDIA_STREAM_DATA:
            return UpdateDataStream(update);
        default:
            return 0;
    }
}

// The auxiliary object's counterpart of the video branch in UpdateStream, which forwards the
// record without checking it, so both null tests are made here. Its param has the same record
// types as video; only the strategy functions and the target object differ.
uint32_t CMedia::UpdateDataStream(const MediaStreamUpdateParam *update)
{
    if (m_pData == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_DATA, "Update data stream, but m_pData is null");
        // Unlike the video branch, which answers 0 without its object, a missing data object is
        // reported to the caller as a failure. A missing record below is still answered with 0.
        return kFail;
    }
    if (update->param == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_DATA, "update data stream: no record");
        return 0;
    }
    if (update->enMediaStreamDir == MEDIA_STREAM_DIR_DOWN) {
        const auto *down = static_cast<const MediaVideoDownStreamParam *>(update->param);
        (void)MediaSetDataDownStream(down);
        // The record is const on this route: the strategy call before it only reads the figures,
        // and the object gets them as the caller gave them.
        return Keep(m_pData->UpdateDownStreams(down), 0);
    }
    if (update->enMediaStreamDir == MEDIA_STREAM_DIR_UP) {
        const auto *up = static_cast<const MediaVideoUpStreamParam *>(update->param);
        uint32_t ret = 0;
        if ((up->uiParamMask & MEDIA_VIDEO_UP_MIRROR_MASK) != 0) {
            ret = Keep(m_pData->SetAdvancedEncoderConfig(up->bMirrorY), ret);
        }
        if ((up->uiParamMask & MEDIA_VIDEO_UP_STREAM_INFO_MASK) != 0) {
            (void)MediaSetDataUpStream(&up->stUpStreamInfo);
            // The data object is given the new stream info itself, after the strategy has taken
            // it; the video branch calls UpdateCameraCapability at this point instead.
            ret = Keep(m_pData->UpdateUpStreamInfo(&up->stUpStreamInfo), ret);
        }
        return ret;
    }
    MEDIA_LOGE(MEDIA_MODULE_DATA, "Undefined Media Stream Direction error, unknow media stream direction!");
    return 0;
}

// Works on a copy because the caller's record is const and startImage has to be terminated before
// it is passed on. The copy lives only for this call.
uint32_t CMedia::SetVideoLclRenderInfo(const MediaVideoLclRender *render)
{
    if (m_pVideo == nullptr) {
        return kFail;
    }
    MediaVideoLclRender local = *render;
    // A null handle is only warned about; the record still goes to the video object, whose answer
    // is returned.
    if (local.hRenderHandle == nullptr) {
        MEDIA_LOGW(MEDIA_MODULE_VIDEO, "Render is wrong: %p", local.hRenderHandle);
    }
    local.startImage[sizeof(local.startImage) - 1] = '\0';  // at most 255 characters
    return m_pVideo->SetLclRenderInfo(&local);
}

// Hands over just the callbacks whose mask bit is set, so several calls can each install a part
// without disturbing the rest. A null function with its bit set is passed on as it is. The setters
// return nothing, so with a video object the answer is 0.
uint32_t CMedia::SetVideoCallbackInfo(const MediaVideoCallbacks *callbacks)
{
    if (m_pVideo == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "SetVideoCallbackInfo error, no video object");
        return kFail;
    }
    const uint32_t mask = callbacks->uiParamMask;
    if ((mask & VIDEO_CBK_DECODE_POSTPROC_OUTPUT_MASK) != 0) {
        // The format goes through unchanged, 0 included; the default of 100 is applied only on the
        // data side.
        m_pVideo->SetDecoderOutputCallback(callbacks->pfnDecoderPostProcOutput, callbacks->uiExtDataFormat);
    }
    if ((mask & VIDEO_CBK_DECODE_RENDER_OUTPUT_MASK) != 0) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "VIDEO_CBK_DECODE_RENDER_OUTPUT_MASK");
        m_pVideo->SetDecoderRenderOutputCallback(callbacks->pfnDecoderRenderOutput, callbacks->uiExtDataFormat);
    }
    if ((mask & VIDEO_CBK_ENCRYPT_AFTER_ENCODER_MASK) != 0) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "VIDEO_CBK_ENCRYPT_AFTER_ENCODER_MASK");
        m_pVideo->SetEncryptAfterEncoderCallback(callbacks->pfnEncryptAfterEncode);
    }
    if ((mask & VIDEO_CBK_DECRYPT_BEFORE_DECODER_MASK) != 0) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "VIDEO_CBK_DECRYPT_BEFORE_DECODER_MASK");
        m_pVideo->SetDecryptBeforeDecoderCallback(callbacks->pfnDecryptBeforeDecode);
    }
    return 0;
}

// Without a data object this warns and answers 0, so a capability call that also carries data
// callbacks does not fail for a session that has none.
uint32_t CMedia::SetDataCallbackInfo(const MediaDataCallbacks *callbacks)
{
    if (m_pData == nullptr) {
        MEDIA_LOGW(MEDIA_MODULE_DATA, "data callbacks not set: m_pData is null");
        return 0;
    }
    uint32_t format = callbacks->uiExtDataFormat;
    // The default applies only when there is a function to receive frames: format 0 with a
    // function becomes 100, format 0 with a null function stays 0, and a nonzero format is kept.
    if (format == 0 && callbacks->pfnDecoderOutput != nullptr) {
        format = kDataDefaultFormat;
    }
    const uint32_t mask = callbacks->uiParamMask;
    if ((mask & DATA_CBK_DECODE_OUTPUT_MASK) != 0) {
        m_pData->SetDecoderOutputCallback(callbacks->pfnDecoderOutput, format);
    }
    if ((mask & DATA_CBK_ENCRYPT_AFTER_ENCODER_MASK) != 0) {
        MEDIA_LOGI(MEDIA_MODULE_DATA, "DATA_CBK_ENCRYPT_AFTER_ENCODER_MASK");
        m_pData->SetEncryptAfterEncoderCallback(callbacks->pfnEncryptAfterEncode);
    }
    if ((mask & DATA_CBK_DECRYPT_BEFORE_DECODER_MASK) != 0) {
        MEDIA_LOGI(MEDIA_MODULE_DATA, "DATA_CBK_DECRYPT_BEFORE_DECODER_MASK");
        m_pData->SetDecryptBeforeDecoderCallback(callbacks->pfnDecryptBeforeDecode);
    }
    return 0;
}

// Applies the parts selected in uiParamMask in a fixed order, and a failing part does not stop the
// later ones. Each part with an answer overwrites result, so the caller gets that of the last such
// part; for example, a failed device part followed by accepted data callbacks returns 0, and the
// device failure shows in the log.
uint32_t CMedia::SetVideoCaps(const MediaVideoCaps *caps)
{
    const uint32_t mask = caps->uiParamMask;
    uint32_t result = 0;
    if ((mask & VIDEOCAPS_DEVICE_MASK) != 0) {
        const MediaVideoDevice &device = caps->stVideoDevice;
        // The precision in %.*s bounds the read to the array, so defaultImage need not be
        // terminated.
        MEDIA_LOGI(MEDIA_MODULE_VIDEO,
                   "SetVideoCaptureInfo, stVideoDevice.uiParamMask(%u) enCaptureType(%u) enCameraPosition(%u) "
                   "uiCameraCRCId(%u) uiCameraRotation(%u) defaultImage:%.*s",
                   device.uiParamMask, device.enCaptureType, device.enCameraPosition, device.uiCameraCRCId,
                   device.uiCameraRotation, static_cast<int>(sizeof(device.defaultImage)), device.defaultImage);
        result = m_pVideo != nullptr ? m_pVideo->SetCaptureInfo(&device) : kFail;
        LogPartFailure("SetVideoCaptureInfo", result);
    }
    if ((mask & VIDEO_LOCALRENDER_MASK) != 0) {
        result = SetVideoLclRenderInfo(&caps->stVideoLclRender);
        LogPartFailure("SetVideoLclRenderInfo", result);
    }
    if ((mask & VIDEOCAPS_RES_TABLE_MASK) != 0) {
        const MediaResolutionTbl &table = caps->stResTbl;
        // Keeps the log loop inside the fixed array when the caller's count is larger. The clamp
        // serves this loop only; SetVideoResTblInfo receives the table with its own usTblNum.
        const uint32_t rows = table.usTblNum < MEDIA_RESOLUTION_ROWS ? table.usTblNum : MEDIA_RESOLUTION_ROWS;
        for (uint32_t i = 0; i < rows; ++i) {
            const MediaResolutionCaps &row = table.stResolutionCaps[i];
            MEDIA_LOGI(MEDIA_MODULE_VIDEO, "tbl[%u], [%u]*[%u] [%u] bandwidth[%u - %u] FS[%u - %u] [%u]", i,
                       row.usWidth, row.usHeight, row.usBandwidth, row.usMiniBandwidth, row.usMaxBandwidth,
                       row.ucMiniFramerate, row.ucMaxFramerate, row.enSvcResolutionType);
        }
        result = SetVideoResTblInfo(&table);
        LogPartFailure("SetVideoResTblInfo", result);
    }
    if ((mask & VIDEOCAPS_VIDEO_CALLBACKS_MASK) != 0) {
        result = SetVideoCallbackInfo(&caps->stVideoCalbacks);
        LogPartFailure("SetVideoCallbackInfo", result);
    }
    if ((mask & VIDEOCAPS_DATA_CALLBACKS_MASK) != 0) {
        result = SetDataCallbackInfo(&caps->stDataCallbacks);
        LogPartFailure("SetDataCallbackInfo", result);
    }
    if ((mask & VIDEOCAPS_VIDEO_PROCESS_MASK) != 0) {
        result = m_pVideo != nullptr ? m_pVideo->SetVideoProcessInfo(&caps->stVideoProcess) : kFail;
    }
    if ((mask & VIDEOCAPS_EXTRA_INFO_MASK) != 0) {
        result = m_pVideo != nullptr ? m_pVideo->SetVideoExtraInfo(&caps->stVideoExtraInfo) : kFail;
        if (result != 0) {
            MEDIA_LOGE(MEDIA_MODULE_VIDEO, "SetVideoExtraInfo failed, ret(%d)", static_cast<int32_t>(result));
        }
    }
    // The one switch covers both objects, and either may be absent. The setters give no answer, so
    // result keeps the value of the part before, or 0 if this is the only part.
    if ((mask & VIDEOCAPS_VIDEO_PADDING_MASK) != 0) {
        if (m_pVideo != nullptr) {
            m_pVideo->SetPaddingSwitch(caps->bPaddingSwitch);
        }
        if (m_pData != nullptr) {
            m_pData->SetPaddingSwitch(caps->bPaddingSwitch);
        }
    }
    return result;
}
