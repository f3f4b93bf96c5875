// Media control: binding the application's local view to a control block,
// opening the camera for it (or closing it when the view goes, unless the
// block publishes), and moving a binding made before the room existed onto
// the room's block after a renegotiation.
#include "control_base/media_ctrl_cb.h"
#include "control_base/media_ctrl_result.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "media_ctrl/config/media_ctrl_local_cap.h"
#include "media_ctrl/device/media_ctrl_local_view.h"
#include "media_ctrl/session/media_ctrl_session.h"
#include "support/rtc_log.h"

namespace {

constexpr uint32_t kVideo = 1;
constexpr uint32_t kSend = 1;

}  // namespace

extern "C" {

uint32_t MediaCtrlSetLocalVideoView(const char *roomId, uint32_t useConfiguredMode,
                                    const MediaCtrlLocalViewRequest *request)
{
    RTC_LOG_INF("Call MediaCtrlSetLocalVideoView, roomId[%s]", roomId == nullptr ? "" : roomId);
    if (request == nullptr) {
        RTC_LOG_ERR("MediaCtrlSetLocalVideoView input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbId id = MEDIA_CTRL_CB_ID_NONE;
    uint32_t withoutRoom = 0;
    if (roomId != nullptr && roomId[0] != '\0') {
        (void)MediaCtrlCbGetId(roomId, &id);
    } else {
        RTC_LOG_INF("no roomId, use first valid mediaCtrlCbId");
        id = MediaCtrlCbGetValidCbId();
        withoutRoom = 1;
    }
    // The request's reference on the view now belongs to the configuration.
    MediaCtrlReleaseLocalView(useConfiguredMode);
    g_mediaCfg.localView = request->view;
    const uint32_t displayMode = useConfiguredMode != 0 ? g_mediaCfg.localViewDisplayMode : request->displayMode;
    const MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block != nullptr) {
        if (request->view != nullptr) {
            (void)MediaCtrlOpenCapture(id, 1);
        } else if (MediaCtrlIsSupportSendOrRecvStream(id, kVideo, kSend) == 0) {
            // A publishing block keeps its camera without a view.
            (void)MediaCtrlCloseCapture(id);
        }
        g_mediaCfg.localViewInfo = {withoutRoom, id, request->view, displayMode};
        const uint32_t ret = MediaCtrlSetLocalRender(id, request->view, displayMode);
        if (ret != MEDIA_CTRL_OK) {
            return ret;
        }
        g_mediaCfg.localView = nullptr;
    }
    RTC_LOG_INF("end of MediaCtrlSetLocalVideoView, localViewInfo.localView[%p]", g_mediaCfg.localViewInfo.localView);
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlRenegoRefreshLocalRender(const char *roomId)
{
    MediaCtrlLocalViewInfo &info = g_mediaCfg.localViewInfo;
    MediaCtrlCbId id = MEDIA_CTRL_CB_ID_NONE;
    if (roomId == nullptr || info.boundWithoutRoom == 0 || MediaCtrlCbGetId(roomId, &id) != MEDIA_CTRL_OK ||
        id == info.blockId) {
        return MEDIA_CTRL_OK;
    }
    const uint32_t ret = MediaCtrlSetLocalRender(id, info.localView, info.displayMode);
    info.boundWithoutRoom = 0;
    return ret;
}

}  // extern "C"
