// Packets pushed by the application into an external-receive decoder.
#include "video_engine/api/vie_network_input_impl.h"
#include "video_engine/api/vme_v_dec_channel.h"
#include "video_engine/api/vme_video_util.h"

namespace {

#define INPUT_API_ERROR(...) VME_TRACE(::vme_engine::kTraceArgument, ::vme_engine::kTraceError, 0, __VA_ARGS__)

uint32_t ReadBig32(const uint8_t *bytes)
{
    return (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
           (static_cast<uint32_t>(bytes[2]) << 8) | bytes[3];
}

}  // namespace

uint32_t VME_V_Decoder_InputPacket(VME_V_DEC_HANDLE hDecHandle, const void *pcPacket, int32_t iPktLen,
                                   uint32_t bRtcpPacket)
{
    if (pcPacket == nullptr) {
        INPUT_API_ERROR("input params: pcPacket is NULL!");
        return VME_V_ERR_INVALID_PARAM;
    }
    const bool rtcp = bRtcpPacket != 0;
    if (iPktLen <= (rtcp ? 7 : 11)) {
        INPUT_API_ERROR("params: iPktLen=%d is invalid!", iPktLen);
        return VME_V_ERR_INVALID_PARAM;
    }
    if (iPktLen > static_cast<int32_t>(ViENetworkInputImpl::kMaxPktLen)) {
        INPUT_API_ERROR("params: iPktLen=%d > MAX_PKT_LEN(%d)!", iPktLen,
                        static_cast<int>(ViENetworkInputImpl::kMaxPktLen));
        return VME_V_ERR_INVALID_PARAM;
    }
    if (VmeVEngineInited().load() == 0) {
        INPUT_API_ERROR("VME Video Engine is not inited!");
        return VME_V_ERR_NOT_INITED;
    }
    if (hDecHandle == nullptr) {
        INPUT_API_ERROR("hDecHandle is NULL!");
        return VME_V_ERR_INVALID_HANDLE;
    }
    std::lock_guard<std::mutex> lock(VmeVEngineMutex());
    if (VmeVEngineInited().load() == 0) {
        INPUT_API_ERROR("VME Video Engine is not inited!");
        return VME_V_ERR_NOT_INITED;
    }
    if (FindHandleSlot(VmeVEngine().decoderSlots, kVmeVDecoderSlots, hDecHandle) == kVmeVDecoderSlots) {
        INPUT_API_ERROR("hDecHandle(%p) has been deleted by another thread, or hDecHandle is not invalid decode "
                        "handle.",
                        hDecHandle);
        return VME_V_ERR_INVALID_HANDLE;
    }
    auto *handle = static_cast<VME_V_DEC_CHANNEL_HANDLE *>(hDecHandle);
    if (handle->bStarted == 0) {
        INPUT_API_ERROR("Dec channel(%p) has not startedd!", hDecHandle);
        return VME_V_ERR_NOT_STARTED;
    }
    auto *input = static_cast<ViENetworkInputImpl *>(handle->pNetworkInput);
    if (handle->bExternalRecv == 0 || input == nullptr) {
        INPUT_API_ERROR("Dec channel(%p) receive type is not EXTERNAL decoder!", hDecHandle);
        return VME_V_ERR_INVALID_HANDLE;
    }
    const auto *bytes = static_cast<const uint8_t *>(pcPacket);
    const uint32_t length = static_cast<uint32_t>(iPktLen);
    const uint32_t code = input->InputPkt(bytes, length, rtcp);
    if (code != 0) {
        INPUT_API_ERROR("Dec channel(%p) Receive packet Failed, bRtcpPacket=%d!", hDecHandle,
                        static_cast<int>(bRtcpPacket));
        return code;
    }
    if (!rtcp && (handle->eChannelModeCopy == 2 || handle->eChannelModeCopy == 3)) {
        (void)VmeVEngine().vieNetwork->InspectReceivedPacket(bytes, iPktLen, handle->ucCvoId, handle->ucHarqExtId,
                                                            static_cast<int32_t>(handle->bDataChannelCopy));
    }
    if (!rtcp && length < ViENetworkInputImpl::kMaxPktLen) {
        const uint32_t timestamp = ReadBig32(bytes + 4);
        if (timestamp != handle->uiLastRecvTimestamp) {
            VME_TRACE(vme_engine::kTracePacket, vme_engine::kTraceInfo, 0, "R# id(%d) ssrc(%lu) sn(%d) len(%d) ts(%lu)",
                      handle->iChannelId, static_cast<unsigned long>(ReadBig32(bytes + 8)),
                      (static_cast<int>(bytes[2]) << 8) | bytes[3], iPktLen, static_cast<unsigned long>(timestamp));
            handle->uiLastRecvTimestamp = timestamp;
        }
    }
    return 0;
}
