// Interfaces the engine core calls back through: a channel's packet
// transport, data hooks and the bandwidth-change observer.
#ifndef DODADA_VIDEO_ENGINE_CORE_VIE_OBSERVERS_H
#define DODADA_VIDEO_ENGINE_CORE_VIE_OBSERVERS_H

#include <stdint.h>

#include "video_engine/core/vie_records.h"

namespace vme_engine {

// A channel's packet transport; the channel's sender calls the send
// operations holding its send lock.
class Transport {
public:
    virtual int SendPacket(int channel, const void *data, int length) = 0;
    virtual void Reset() = 0;
    virtual uint32_t UnsentPacketCount() = 0;
    virtual int SendRTCPPacket(int channel, const void *data, int length) = 0;
    virtual int32_t SetSendEnabled(int32_t enabled) = 0;
    virtual int32_t SetMaxPacketLength(uint32_t length) = 0;
    virtual int32_t SendFir(int channel) = 0;
    virtual ~Transport() = default;
};

// A registered data-hook point: called for every frame or packet that
// passes it, from the thread that carries it.
class DataHook {
public:
    virtual int32_t OutputHookData(DataHookFrame &frame) = 0;
    virtual ~DataHook() = default;
    virtual void SetHookValues(uint64_t first, uint32_t second) = 0;
};

// Called by the bandwidth estimator whenever its estimate changes.
class BWEChangedCallback {
public:
    // info: the address of the estimator's decision history text.
    virtual int32_t OnBWEChanged(uint32_t estimate, uint64_t info) = 0;
    virtual ~BWEChangedCallback() = default;
};

}  // namespace vme_engine

#endif
