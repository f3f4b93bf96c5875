/* Records of the SVC send and receive strategy: the resolution tables it
 * reads, the layers it is asked for and chooses, the tables it hands to the
 * media session and its callback. All bandwidths are in kbit/s. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_STRATEGY_TYPES_H
#define DODADA_MEDIA_LAYER_MEDIA_STRATEGY_TYPES_H

#include <stdint.h>

/* Table types of the parameter store; the layer choice reads 4 (H.264 with
 * a hardware encoder), 5 (H.265) and 6 (H.264 otherwise). */
constexpr uint32_t kSvcTableTypes = 7;
constexpr uint32_t kSvcTableH264Hw = 4;
constexpr uint32_t kSvcTableH265 = 5;
constexpr uint32_t kSvcTableH264 = 6;
/* Rows a configured table may hold. */
constexpr uint32_t kSvcConfigRowsMax = 12;
/* Layers of a request or a chosen table. */
constexpr uint32_t kSvcLayersMax = 16;
/* Entries of a per-SSRC bandwidth table. */
constexpr uint32_t kSvcSsrcBandwidthMax = 25;
/* Bytes of a request's sequence text with its terminator. */
constexpr uint32_t kSvcSeqNoLen = 129;
/* Resolution type of a layer that accepts any class. */
constexpr uint32_t kSvcAnyClass = 5;

/* P-frame types: which min/max pair of a table row applies. */
enum : uint32_t { kPFrameSingle = 0, kPFrameBigLittle = 1, kPFrameRef = 2 };

/* Codec protocols of a layer. */
enum : uint32_t { kSvcProtocolH264 = 0, kSvcProtocolH265 = 1 };

/* One row of an SVC resolution table, ordered from the largest resolution
 * to the smallest; a table may end with all-zero rows. */
struct SvcResolutionConfigRow {
    uint32_t enClass; /* 0 = 90 lines, 1 = 180, 2 = 270/360, 3 = 540/720, 4 = 900/1080 */
    uint16_t usMinChannelBandwidth;
    uint16_t usHeight;
    uint16_t usWidth;
    uint16_t usMinFrameRate;
    uint16_t usMaxFrameRate;
    uint16_t usSinglePMin;
    uint16_t usSinglePMax;
    uint16_t usBigLittlePMin;
    uint16_t usBigLittlePMax;
    uint16_t usRefPMin;
    uint16_t usRefPMax;
};

struct SvcResolutionTableRef {
    uint32_t uiTableType; /* 0 to 6 */
    uint32_t uiRowCount;
    const SvcResolutionConfigRow *pstRows;
};

/* Parameters of StrategySetParams, also filled by StrategyParamsGetParams. */
struct StrategyParamInfo {
    uint32_t uiEncodeBandwidth; /* 0 keeps the stored value */
    uint32_t uiBweBandwidth;    /* 0 keeps the stored value */
    uint32_t uiStrategyType;    /* 0 = SVC */
    uint32_t uiPFrameType;
    uint32_t uiSsrcStart;
    uint32_t uiSsrcEnd;
    SvcResolutionTableRef stTable;
    uint32_t bNetworkDetect;
};

/* One requested or chosen layer. */
struct SvcRawResolutionRow {
    uint32_t enClass; /* class of the table row the layer maps to */
    uint32_t enProtocolType;
    uint32_t uiSsrc;
    uint16_t usHeight;
    uint16_t usWidth;
    uint16_t usBandwidth;
    uint16_t usFrameRate;
    uint16_t usStatus; /* responses: 0 sent, 1 not sent */
    uint32_t enResolutionType; /* class the watcher asked for, 5 = any */
    uint64_t ulStreamId;
    uint32_t bEnableLtrf;
};

struct SvcRawResolutionTable {
    uint32_t uiTableNum;
    SvcRawResolutionRow astRows[kSvcLayersMax];
};

/* A watch request; the response to the watchers uses the same layout. */
struct SvcUpStreamRequest {
    char ucSeqNo[kSvcSeqNoLen];
    SvcRawResolutionTable stTable;
    uint32_t bdisableAdjustRes;
};

/* One entry of a layer's data-rate list. */
struct SvcResolutionRow {
    uint16_t usHeight;
    uint16_t usWidth;
    uint16_t usMinFrameRate;
    uint16_t usMaxFrameRate;
    uint16_t usMaxBitRate;
    uint16_t usMinBitRate;
};

/* One sending layer as the strategy hands it to the media session. */
struct SvcResolutionSet {
    uint32_t enResolutionType;
    uint32_t enProtocolType;
    uint32_t uiSsrc;
    uint16_t usHeight;
    uint16_t usWidth;
    uint16_t usBandwidth;
    uint16_t usFrameRate;
    uint32_t uiTableNum;
    SvcResolutionRow astTable[kSvcLayersMax];
    uint64_t ulStreamId;
    uint32_t bEnableLtrf;
};

/* Data of callback type 0. */
struct MediaSvcResolutionTable {
    uint32_t uiSsrcStart;
    uint32_t uiSsrcEnd;
    uint32_t uiLayerNum;
    SvcResolutionSet astLayers[kSvcLayersMax];
    uint32_t bDisableAdjustRes;
};

struct SvcSsrcBandwidthEntry {
    uint32_t uiSsrc;
    uint32_t uiBandwidth;
    uint32_t uiFlowCtrlBandwidth;
};

/* Data of callback types 1 and 5. */
struct SvcSsrcBandwidthTable {
    uint32_t uiNum;
    SvcSsrcBandwidthEntry astEntries[kSvcSsrcBandwidthMax];
};

/* What the media session hands the main video object for callback 1: the
 * per-SSRC send bandwidths of the layers. */
struct MediaUpStreamTmmbrTable {
    uint32_t uiNum;
    SvcSsrcBandwidthEntry astEntries[kSvcSsrcBandwidthMax];
};

struct MediaSsrcTmmbr {
    uint32_t uiSsrc;
    uint32_t uiBandwidth;
};

/* ... and for callback 5: the TMMBR each watched stream asks of its
 * sender. */
struct MediaDownStreamTmmbrTable {
    uint32_t uiNum;
    MediaSsrcTmmbr astEntries[kSvcSsrcBandwidthMax];
};

/* Input of StrategyDataAction. */
struct StrategyDataShareInfo {
    uint32_t uiAction; /* 0 stop, 1 sending the auxiliary stream, 2 receiving it */
    uint32_t uiMinDataBitRate;
    uint32_t uiMaxDataBitRate;
    uint16_t usCurrentCpuLevel;
    uint16_t usMaxFrameRate;
};

/* The receive side: watched remote windows. */
constexpr uint32_t kSvcDownWindowsMax = 25;

/* One watched window as the media session copies it from media control's
 * down-stream record; uiDistributeBandwidth is the strategy's answer. */
struct SvcDownWindow {
    uint64_t ulRender;
    uint32_t uiSsrc;
    uint32_t uiWidth;
    uint32_t uiHeight;
    uint32_t bSharpness;
    uint32_t uiMaxBandwidth;
    uint32_t bIsSynSend;
    uint32_t uiMinBandwidth;
    uint32_t uiDistributeBandwidth;
};

struct SvcDownWindowTable {
    uint32_t uiNum;
    SvcDownWindow astWindows[kSvcDownWindowsMax];
};

/* Input of StrategySetAllDownStream. */
struct SvcDownStreamList {
    uint32_t uiNum;
    SvcDownWindow astWindows[kSvcDownWindowsMax];
    uint32_t bdisableAdjustRes;
};

/* Data of callback type 6: one per window of a new list. */
struct SvcDownStreamItem {
    uint32_t uiSsrc;
    uint64_t ulRender;
    uint32_t uiWidth;
    uint32_t uiHeight;
    uint32_t bSharpness;
};

/* The auxiliary stream as the receive split sees it: state 0 none, 1 the
 * local share is sent, 2 a share is received. */
struct StrategyDataState {
    uint32_t uiDataState;
    uint32_t uiMaxDataBitRate;
    uint32_t uiMinDataBitRate;
};

/* One slot of the CPU adapter (0 video, 1 share). */
struct CpuAdapterParams {
    uint32_t bEnable;
    uint16_t levelbegin;
    uint16_t level2;
    uint16_t level1;
};

/* A window's or a layer's share of a bandwidth. */
struct ResolutionBwEntry {
    uint32_t uiSsrc;
    uint16_t usHeight;
    uint16_t usWidth;
    uint16_t usMinDataRate;
    uint16_t usMaxDataRate;
    uint16_t usAssignedRate;
};

/* Payload of every strategy callback; lives for the duration of the call. */
struct StrategyCbParam {
    uint32_t uiValue;
    uint32_t uiValue2;
    void *pData;
};

/* What a callback asks of the media session. */
enum MediaStrategyCbType : uint32_t {
    MEDIA_STRATEGY_CB_UP_LAYERS = 0,
    MEDIA_STRATEGY_CB_UP_BANDWIDTH = 1,
    MEDIA_STRATEGY_CB_CLEAR_VALUE = 2,
    MEDIA_STRATEGY_CB_UP_RESPONSE = 3,
    MEDIA_STRATEGY_CB_DOWN_TMMBR = 5,
    MEDIA_STRATEGY_CB_DOWN_WINDOWS = 6,
    MEDIA_STRATEGY_CB_DATA_FRAMERATE = 7,
    MEDIA_STRATEGY_CB_DATA_TMMBR = 8
};

/* The media session's callback: its user object, the type and the
 * payload. Receivers only post work or raise events; they are called with
 * the strategy's lock held. */
typedef uint32_t (*StrategyCallBack)(void *user, uint32_t type, StrategyCbParam *param);

/* The codec configuration's answers the strategy reads. */
class StrategyCodecQueries {
public:
    virtual ~StrategyCodecQueries() = default;
    /* True when an H.265 encoder (hardware or software) is available. */
    virtual bool IsH265EncoderAvailable() const = 0;
    /* Whether a hardware encoder of the protocol is present: the result is 1
     * when the protocol was answered (and *present set), else 0. */
    virtual int32_t QueryHardwareEncoder(uint32_t protocol, bool *present) const = 0;
    /* The H.265 resolution table variant: 0, 1 or 2. */
    virtual uint32_t H265TableVariant() const = 0;
};

#endif
