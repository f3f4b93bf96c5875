// The parameter records the video channel hands to a network adaptation
// send context and receive context. Field order and widths are the
// channel's; reserved fields are never read here.
#ifndef DODADA_VIDEO_ENGINE_NETATE_NETATE_CONTEXT_PARAMS_H
#define DODADA_VIDEO_ENGINE_NETATE_NETATE_CONTEXT_PARAMS_H

#include <stdint.h>

namespace vme_v_netate {

constexpr uint32_t kSendScopeEntries = 11;
constexpr uint32_t kSendCnameSize = 256;

// One resolution step of the quality-mode scope.
struct VME_V_NETATE_SCOPE_ENTRY_STRU {
    uint32_t width;
    uint32_t height;
    uint32_t minFrameRate;
    uint32_t maxFrameRate;
    uint32_t minQmRate;  // kbit/s
    uint32_t maxQmRate;  // kbit/s
};

struct VME_V_NETATE_SEND_PARAMS_STRU {
    uint32_t reserved1;
    uint32_t StreamMode;  // 0 one stream per connection; 1, 2 multi-stream layouts
    uint32_t bEnableTMMBR;
    uint32_t bMotiondetect;
    uint32_t bMCUMode;
    uint32_t bDataChannel;
    uint32_t connectMode;
    uint64_t streamPart1;  // stream record parts, read by the packetiser only
    uint32_t streamPart2;
    uint32_t bEnableARS;
    uint32_t scopeStart;
    uint32_t scopeListSize;  // above 11 counts as 11
    VME_V_NETATE_SCOPE_ENTRY_STRU scopeList[kSendScopeEntries];
    uint32_t curbw;  // kbit/s
    uint32_t uiMaxBandWidth;
    uint32_t uiMinBandWidth;
    uint32_t packOption;
    uint32_t bDateTrafficShaping;
    uint32_t h264PacketMode;  // 0..2
    uint32_t h265PacketMode;  // 0..2
    uint32_t maxDivideLen;    // 255..1500
    uint32_t bMultiFrm;
    uint32_t eProtectType;
    uint32_t bECAutoCtrl;
    uint32_t uiARQMaxStorePktCount;  // at most 5000
    uint8_t ucKeyFrameFecRate;       // 0..100
    uint8_t ucNonKeyFrameFecRate;    // 0..100
    uint8_t ucPackFecOption;
    uint8_t reserved2;
    uint32_t eCodecType;  // 1 H.264, 2 H.265
    uint8_t reserved3[12];
    uint32_t streamRecordEnable;
    uint32_t localRtpSSRC;
    uint32_t localRtcpSSRC;
    uint8_t reserved4;
    char rtcpCName[kSendCnameSize];  // NUL-terminated
    uint8_t fecOption;
    uint8_t reserved5[2];
    uint32_t uiScalePNum;
    uint32_t h265DataChannelOption;
    uint8_t reserved6[8];
};

struct VME_V_NETATE_RECV_PARAMS_STRU {
    uint32_t StreamMode;
    uint32_t eCodecType;  // 1 H.264, 2 H.265
    uint32_t bDataChannel;
    uint32_t payloadType;
    uint32_t curBR;  // kbit/s
    uint32_t minBR;
    uint32_t maxBR;
    uint32_t firMode;
    uint32_t reserved1;
    uint32_t eProtectType;
    uint32_t jbOption;
    uint32_t reserved2;
    uint32_t reserved3;
};

}  // namespace vme_v_netate

#endif
