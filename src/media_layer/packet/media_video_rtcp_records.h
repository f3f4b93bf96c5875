/* Records of the compound RTCP split: the single-stream block entries of
 * the per-type tables, the assembled single-stream packets, the work area
 * the caller allocates once, and the TMMBR/TMMBN table the split fills. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_VIDEO_RTCP_RECORDS_H
#define DODADA_MEDIA_LAYER_MEDIA_VIDEO_RTCP_RECORDS_H

#include <stdint.h>

/* Block types. 207 stands for the video engine's private ARQ block (first
 * octet 0x01) as for an extended report, XR (first octet with the version
 * bits). */
#define RTCP_TYPE_SR 200U
#define RTCP_TYPE_RR 201U
#define RTCP_TYPE_SDES 202U
#define RTCP_TYPE_BYE 203U
#define RTCP_TYPE_APP 204U
#define RTCP_TYPE_RTPFB 205U
#define RTCP_TYPE_PSFB 206U
#define RTCP_TYPE_ARQ 207U
#define RTCP_TYPE_XR 207U

/* Feedback message types. */
#define RTCP_FMT_NACK 1U
#define RTCP_FMT_TMMBR 3U
#define RTCP_FMT_TMMBN 4U
#define RTCP_FMT_RPSI 3U
#define RTCP_FMT_FIR 4U

/* No packet made here grows beyond this. */
#define RTCP_SINGLE_MAX_LEN 1500U
#define RTCP_SINGLE_DATA_ROOM 1502U
/* Entries per block table, assembled packets, TMMBR and TMMBN entries. */
#define RTCP_TABLE_ENTRIES 30U
#define RTCP_ASSEMBLED_PACKETS 100U
#define RTCP_TMMB_ENTRIES 25U

/* The ARQ block of the video engine's RTP stack: 0x01 "ARQ", the total
 * length (bytes) at offset 4, the media source SSRC at offset 40. */
#define RTCP_ARQ_LEN_OFFSET 4U
#define RTCP_ARQ_SSRC_OFFSET 40U
#define RTCP_ARQ_MIN_LEN 44U
/* The block's full size as the engine builds it. */
#define RTCP_ARQ_FULL_LEN 84U
/* ARQ blocks one received packet may carry: the engine builds one per
 * packet and reads nothing after it, so one ARQ asks for at most the 32
 * packets of its mask, of one stream. */
#define RTCP_ARQ_PER_PACKET 1U

/* The tables of the work area, in order. */
enum RtcpBlockTable {
    RTCP_TABLE_SR = 0,
    RTCP_TABLE_RR = 1,
    RTCP_TABLE_NACK = 2,
    RTCP_TABLE_PSFB = 3,
    RTCP_TABLE_ARQ = 4,
    RTCP_TABLE_TMMB = 5,
    RTCP_TABLE_COUNT = 6
};

/* One single-stream block. */
typedef struct RtcpSingleBlock {
    uint8_t ucType;
    uint8_t ucFmt;
    uint8_t aucReserved[2];
    uint32_t uiSsrc;  /* the stream the entry concerns, host order */
    uint32_t uiValue; /* TMMBR and TMMBN: kbit/s (1 kbit = 1024 bit) */
    uint16_t usLen;
    uint8_t aucData[RTCP_SINGLE_DATA_ROOM];
} RtcpSingleBlock;

/* One assembled single-stream packet. */
typedef struct rtcpSRData {
    uint32_t uiSsrc;
    uint16_t usLen;
    uint8_t aucData[RTCP_SINGLE_DATA_ROOM];
} rtcpSRData;

/* Work area of the split, allocated once by the caller. */
typedef struct rtcpBlockData {
    RtcpSingleBlock astTable[RTCP_TABLE_COUNT][RTCP_TABLE_ENTRIES];
    uint32_t auiCount[RTCP_TABLE_COUNT];
    rtcpSRData astPacket[RTCP_ASSEMBLED_PACKETS];
    uint32_t uiPacketCount;
    /* ARQ blocks of the last split beyond RTCP_ARQ_PER_PACKET, skipped. */
    uint32_t uiArqSkipped;
} rtcpBlockData;

typedef struct FbTmmbrEntry {
    uint32_t uiSsrc;
    uint32_t uiBitrate; /* kbit/s */
} FbTmmbrEntry;

typedef struct FbTmmbrInfo {
    uint8_t rtcpTMMBRNum;
    uint8_t rtcpTMMBNNum;
    uint8_t aucReserved[2];
    FbTmmbrEntry astTmmbr[RTCP_TMMB_ENTRIES];
    FbTmmbrEntry astTmmbn[RTCP_TMMB_ENTRIES];
} FbTmmbrInfo;

/* An outgoing bandwidth entry of the TMMBR and TMMBN builders. */
typedef struct RtcpBandwidthEntry {
    uint32_t uiSsrc;
    uint32_t uiBitrate; /* kbit/s */
} RtcpBandwidthEntry;

static inline uint16_t RtcpRead16(const uint8_t *p)
{
    return (uint16_t)((uint16_t)p[0] << 8 | p[1]);
}

static inline uint32_t RtcpRead32(const uint8_t *p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

static inline void RtcpWrite16(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)(v >> 8);
    p[1] = (uint8_t)v;
}

static inline void RtcpWrite32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

#endif
