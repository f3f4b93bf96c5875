// The RTP stack's connections (net-adapt mode 1): creation, deletion and
// the streams of a connected encoder and decoder pair. The NetATE manager
// answers every connection operation with failure.
#include "video_engine/api/vme_v_dec_channel.h"
#include "video_engine/api/vme_v_enc_channel.h"
#include "video_engine/api/vme_v_net_api.h"

using vme_engine::TraceFxnIn;
using vme_engine::TraceFxnOut;
using vme_engine::TraceIn;
using vme_engine::TraceOut;

namespace {

uint32_t EnterConnection(std::unique_lock<std::mutex> &lock, const char *function)
{
    if (VmeVLockInited(lock) != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    TraceFxnIn(function);
    return 0;
}

using StreamOperation = int32_t (vme_engine::ViEBase::*)(uint32_t, int32_t, int32_t, int32_t);

uint32_t ChangeStream(const char *function, StreamOperation operation, uint32_t connectionId,
                      uint32_t enConnectionType, void *hEncHandle, void *hDecHandle)
{
    std::unique_lock<std::mutex> lock;
    if (EnterConnection(lock, function) != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    TraceIn(1, "%-37s%u\r\n                %-37s%u\r\n                %-37s%p\r\n                %-37s%p\r\n",
            "enConnectionType", enConnectionType, "connectionId", connectionId, "hEncHandle", hEncHandle,
            "hDecHandle", hDecHandle);
    uint32_t check = FindEncbDeletedInVideoEngine(hEncHandle);
    if (check == 0) {
        check = FindDecbDeletedInVideoEngine(hDecHandle);
    }
    if (check != 0) {
        return check;
    }
    const auto *encoder = static_cast<const VME_V_ENC_CHANNEL_HANDLE *>(hEncHandle);
    if (encoder->ahDecHandle == nullptr) {
        lock.unlock();
        VME_V_API_ERROR("Enc channel(%p) is not connect!", hEncHandle);
        return VME_V_ERR_NOT_CONNECTED;
    }
    const auto *decoder = static_cast<const VME_V_DEC_CHANNEL_HANDLE *>(hDecHandle);
    // Joining or leaving takes the connection's lock, which its thread holds
    // while it hands a packet to the application's send function; the wait
    // runs outside the engine mutex, as that function may enter the engine.
    const int32_t encChannel = encoder->iChannelId;
    const int32_t decChannel = decoder->iChannelId;
    const int32_t ret = VmeVOutsideEngineLock(lock, [&] {
        return (VmeVEngine().vieBase->*operation)(connectionId, static_cast<int32_t>(enConnectionType), encChannel,
                                                  decChannel);
    });
    lock.unlock();
    TraceOut(1, "%-37s%u\r\n                %-37s%u\r\n                %-37s%d\r\n", "enConnectionType",
             enConnectionType, "connectionId", connectionId, "ret", ret);
    TraceFxnOut(function);
    return static_cast<uint32_t>(ret);
}

}  // namespace

uint32_t VME_V_Connection_Create(uint32_t *pConnectionId, uint32_t enConnectionType)
{
    std::unique_lock<std::mutex> lock;
    if (EnterConnection(lock, "VME_V_Connection_Create") != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    if (pConnectionId == nullptr) {
        return VME_V_ERR_FAILED;
    }
    TraceIn(1, "%-37s%u\r\n", "enConnectionType", enConnectionType);
    const int32_t ret = VmeVEngine().vieBase->CreateConnection(pConnectionId, static_cast<int32_t>(enConnectionType));
    lock.unlock();
    TraceOut(1, "%-37s%u\r\n                %-37s%u\r\n", "enConnectionType", enConnectionType, "connectionId",
             *pConnectionId);
    TraceFxnOut("VME_V_Connection_Create");
    return static_cast<uint32_t>(ret);
}

uint32_t VME_V_Connection_Delete(uint32_t connectionId, uint32_t enConnectionType)
{
    std::unique_lock<std::mutex> lock;
    if (EnterConnection(lock, "VME_V_Connection_Delete") != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    TraceIn(1, "%-37s%u\r\n                %-37s%u\r\n", "enConnectionType", enConnectionType, "connectionId",
            connectionId);
    // The deletion waits for the connection's thread (see ChangeStream).
    const int32_t ret = VmeVOutsideEngineLock(lock, [&] {
        return VmeVEngine().vieBase->DeleteConnection(connectionId, static_cast<int32_t>(enConnectionType));
    });
    lock.unlock();
    TraceOut(1, "%-37s%u\r\n                %-37s%u\r\n", "enConnectionType", enConnectionType, "connectionId",
             connectionId);
    TraceFxnOut("VME_V_Connection_Delete");
    return static_cast<uint32_t>(ret);
}

uint32_t VME_V_Connection_AddStream(uint32_t connectionId, uint32_t enConnectionType, VME_V_ENC_HANDLE hEncHandle,
                                    VME_V_DEC_HANDLE hDecHandle)
{
    return ChangeStream("VME_V_Connection_AddStream", &vme_engine::ViEBase::AddConnectionStream, connectionId,
                        enConnectionType, hEncHandle, hDecHandle);
}

uint32_t VME_V_Connection_RemoveStream(uint32_t connectionId, uint32_t enConnectionType, VME_V_ENC_HANDLE hEncHandle,
                                       VME_V_DEC_HANDLE hDecHandle)
{
    return ChangeStream("VME_V_Connection_RemoveStream", &vme_engine::ViEBase::RemoveConnectionStream, connectionId,
                        enConnectionType, hEncHandle, hDecHandle);
}
