// Slice facts of received packets: the jitter buffer runs SetH264PacketInfo
// or SetH265PacketInfo on every stored media packet. They keep the stream's
// parameter sets current, read the slice header and write picture start,
// frame number, reordering step and (H.264) the long-term reference fields
// into the packet slot. H.264 also keeps the list of long-term reference
// pictures received, newest first, and decides which of them a P slice
// predicts from and whether that choice can be trusted. The state belongs to
// the jitter buffer and is used under its lock.
#ifndef DODADA_VIDEO_ENGINE_NETATE_NETATE_SLICE_INFO_H
#define DODADA_VIDEO_ENGINE_NETATE_NETATE_SLICE_INFO_H

#include <stdint.h>

#include "video_engine/netate/netate_h264_headers.h"
#include "video_engine/netate/netate_h265_headers.h"
#include "video_engine/netate/netate_packet_pool.h"

namespace vme_v_netate {

constexpr uint32_t kNetateParamStoreSize = 3;
constexpr int32_t kNetateLtrListSize = 20;
constexpr uint64_t kNetateLtrEmptyPoc = ~0ULL;

// One long-term reference picture; also the work record of one packet.
struct LTRFrameInfo {
    int32_t isLongTerm;
    int32_t refersToLongTerm;  // the slice predicts from a listed long-term picture
    int32_t longTermIdx;       // long_term_frame_idx (0 for key frames)
    int32_t refLongTermPicNum;  // long_term_pic_num of the first list modification
    int32_t frameNum;
    uint64_t poc;  // pic_order_cnt_lsb; all ones marks an empty list entry
    uint32_t timeStamp;  // 0 = none
    int32_t frameType;
};

struct H264SpsEntry {
    uint32_t timeStamp;  // 0 = empty
    H264SpsRecord sps;
};

struct H264PpsEntry {
    uint32_t timeStamp;  // 0 = empty
    H264PpsRecord pps;
};

// The jitter buffer's H.264 slice-facts state (zeroed with it; the list
// reset by NetATE_LtrListReset).
struct NetATEH264SliceState {
    int32_t spsSeen;
    H264SpsEntry spsStore[kNetateParamStoreSize];  // newest first
    int32_t ppsSeen;
    H264PpsEntry ppsStore[kNetateParamStoreSize];  // newest first
    int32_t maxFrameNum;
    int32_t maxPocLsb;
    uint32_t ltrIdrTimeStamp;  // first long-term key picture, 0 = none
    int32_t listUpdated;
    uint32_t refTimeStamp;  // reference timestamp of the skip rule; nothing sets it yet
    LTRFrameInfo ltrList[kNetateLtrListSize];  // newest first
};

// The H.265 state: the parameter sets the slice-header reader needs.
struct NetATEH265SliceState {
    int32_t spsSeen[2];
    int32_t ppsSeen[2];
    H265SpsRecord sps;
    H265PpsRecord pps;
    uint32_t maxFrameNum;
};

// Every entry empty: timestamp 0, order count all ones.
void NetATE_LtrListReset(LTRFrameInfo *list);
// Valid: timestamp non-zero and order count not all ones.
bool NetATE_LtrEntryValid(const LTRFrameInfo &entry);

// Keep a set newest first: an empty entry takes it, an equal timestamp is
// a repeat (nothing stored), a later one pushes the older entries down (the
// oldest dropped); one older than all three is not stored.
void SaveH264SPS(H264SpsEntry *store, const H264SpsRecord &sps, uint32_t timeStamp);
void SaveH264PPS(H264PpsEntry *store, const H264PpsRecord &pps, uint32_t timeStamp);

// The first SPS and PPS entries not later than timeStamp (indices stay 0
// when none); the skip flag tells the long-term marking to hold back.
void GetActiveParamSetIndex(const H264SpsEntry *spsStore, const H264PpsEntry *ppsStore, uint32_t refTimeStamp,
                            uint32_t timeStamp, uint32_t *spsIndex, uint32_t *ppsIndex, int32_t *skip);

// 0 inserted (newest first), -1 refused (a repeat, timestamp 0, or older
// than every listed picture).
int32_t InsertLTRFrame(const LTRFrameInfo &info, LTRFrameInfo *list);
// The entries a decoder may still hold as long-term references for a
// picture at timeStamp: [start, end].
void GetLTRSearchRange(const LTRFrameInfo *list, uint32_t timeStamp, int32_t *start, int32_t *end);
// The entry referenced by longTermPicNum, or -1. uncertain: the choice
// cannot be trusted (set also when nothing matched after walking entries);
// atEnd: the entry lies at the end of a long range.
int32_t FindLTRRefFrame(const LTRFrameInfo *list, uint32_t timeStamp, uint32_t pocLsb, int32_t maxPocLsb,
                        int32_t longTermPicNum, int32_t *uncertain, int32_t *atEnd);
// 1 when frameNum follows the frame number of the nearest earlier picture
// start (not an unreferenced picture) in the receive queue before slot.
int32_t IsFrameNumContinuous(const NetatePacketNode *slot, uint32_t timeStamp, uint32_t frameNum,
                             int32_t maxFrameNum);

// kind: NetATE_H264PacketKind of the slot; work: zeroed by the caller and
// filled with the packet's long-term facts.
void SetH264PacketInfo(NetatePacketNode *slot, int32_t kind, NetATEH264SliceState *state, uint32_t *frameNum,
                       LTRFrameInfo *work);
// kind: NetATE_H265PacketKind of the slot.
void SetH265PacketInfo(NetatePacketNode *slot, int32_t kind, NetATEH265SliceState *state, uint32_t *frameNum);

}  // namespace vme_v_netate

#endif
