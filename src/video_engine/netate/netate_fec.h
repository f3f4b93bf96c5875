// The FEC object of a network adaptation context (one per send context and
// one per receive context): the FEC parameters, the redundancy rate that
// follows loss and round-trip time, and the two codings of FEC packets.
//
// A group is K media packets with consecutive sequence numbers followed by
// M FEC packets. Each FEC packet carries its parity as an SEI NAL unit
// (payload type 172 for H.264, 173 for H.265) closed by a trailer: the word
// W (least significant byte first), the two length-parity bytes, K and 0x80.
// SEC3 (every FEC-carrying type but 32) codes the RTP payloads with the own
// Reed-Solomon code and escapes the SEI; SEC5 (type 32) codes whole RTP
// packets with the Cauchy code of libcm256cc and writes the SEI unescaped.
#ifndef DODADA_VIDEO_ENGINE_NETATE_NETATE_FEC_H
#define DODADA_VIDEO_ENGINE_NETATE_NETATE_FEC_H

#include <stdint.h>

#include <atomic>

#include <memory>
#include <vector>

#include "video_engine/netate/netate_fec_encoder.h"
#include "video_engine/netate/netate_h265_headers.h"
#include "video_engine/netate/netate_packet_pool.h"

namespace vme_v_netate {

// Copied whole by SetParams and GetParams.
struct VME_V_NETATE_FEC_PARAMS_STRU {
    uint32_t eProtectionType;
    uint32_t StreamMode;
    uint32_t bDataChannel;
    uint32_t bECAutoCtrl;  // 1: the redundancy rate follows loss and RTT
    uint32_t uiARQMaxStorePktCount;  // at most 5000
    uint8_t ucKeyFrameFecRate;  // starting redundancy rate, 0..100
    uint8_t ucNonKeyFrameFecRate;
    uint8_t ucPackOption;  // packetiser and FEC option of the send parameters
    uint8_t ucFecOption;   // FEC option of the send parameters
    uint32_t eCodecType;   // 1 H.264, 2 H.265
};
static_assert(sizeof(VME_V_NETATE_FEC_PARAMS_STRU) == 28, "the FEC parameter record is 28 bytes");

constexpr uint32_t kFecMaxStorePackets = 5000;
constexpr uint32_t kFecSec3RecoverRows = 52;
constexpr uint32_t kFecSec5RecoverRows = 70;
constexpr uint32_t kFecSeiBufferSize = 2000;
constexpr uint8_t kFecSeiTypeH264 = 172;
constexpr uint8_t kFecSeiTypeH265 = 173;
constexpr uint8_t kFecSeiTypeOld = 170;
constexpr uint32_t kFecTrailerSize = 8;  // W, the length parity, K, the stop byte
// SEC5 codes each packet's length (least significant byte first) as two
// more byte columns behind its block.
constexpr uint32_t kSec5LengthBytes = 2;

// Bytes of each SEC5 block handed to the coder for a parity of width bytes:
// the packet and its length, zero-padded to a multiple of 16 when a slot
// holds that. The code works byte column by byte column, so the padding
// columns are zero in every block and change no coded byte; the coder's
// vector kernels then run without a byte-wise tail.
uint32_t NetATE_Sec5BlockBytes(uint32_t width);

// Results of the coding operations beyond NetATEResult.
enum NetATEFecResult : int32_t {
    NETATE_FEC_NO_SLOT = 19,
    NETATE_FEC_NO_INPUT = 33,
    NETATE_FEC_PARSE_NOTHING = 1,
    NETATE_FEC_PARSE_INVALID = 2,
    NETATE_FEC_INPUT_LENGTH = 2,
    NETATE_FEC_INPUT_NO_SLOT = 3,
    NETATE_FEC_BROKEN_QUEUE = -1,
};

// What the receiver learns from one FEC packet.
struct NetATEFecInfo {
    int32_t bIsFec;
    uint16_t fecFirstSN;  // first media packet of the group
    uint16_t fecLastSN;   // last FEC packet of the group
    uint32_t K;
    uint32_t P;  // SEC3: parity symbols of the code; SEC5: M
    int32_t bOldFormat;  // SEI payload 170: refused
};

// Serves the packetiser as its FEC encoder.
class VMEVideoNATEErrCorrect : public IVMEVideoNATEFecEncoder {
public:
    VMEVideoNATEErrCorrect();
    ~VMEVideoNATEErrCorrect() override;
    VMEVideoNATEErrCorrect(const VMEVideoNATEErrCorrect &) = delete;
    VMEVideoNATEErrCorrect &operator=(const VMEVideoNATEErrCorrect &) = delete;

    // Context initialisation: H.265 values and held rate cleared, header
    // lengths 12, codec 1, held-rate time now.
    void Init();
    // 0, or 34 (store count above 5000, a rate above 100; the old
    // parameters stay).
    int32_t SetParams(const VME_V_NETATE_FEC_PARAMS_STRU *params);
    void GetParams(VME_V_NETATE_FEC_PARAMS_STRU *params) const;

    int32_t GetRedRate();
    void SetRedRate(int32_t rate) { _iRedRate = rate; }
    int32_t GetOverRate() const { return _iOverRate; }
    void SetOverRate(int32_t rate) { _iOverRate = rate; }
    int32_t GetLossRate() const { return _iLossRate; }
    void SetStgConnectMode(int32_t on) { _bStgConnect = on; }
    void SetFecHeaderLen(uint16_t length) override { _usFecHeaderLen = length; }
    uint16_t GetFecHeaderLen() const { return _usFecHeaderLen; }
    uint64_t GetFecBytes() const override { return _ullFecBytes; }
    uint64_t GetFecPackets() const { return _ullFecPackets; }

    // Loss rate X in %, round-trip time in ms.
    void UpdateRedRate(int32_t rtt, int32_t forceAdjust, float lossRate);
    void UpdateRedRateEx(int32_t lostTimes, int32_t lostSize, int32_t count, int32_t unused, int32_t rtt);

    // The H.265 parameter values: handed to the jitter buffer when new (1,
    // the flag cleared; 0 otherwise) and taken from it (flag set).
    int32_t GiveH265Sps(H265SpsRecord *sps, uint32_t *maxFrameNum);
    int32_t GiveH265Pps(H265PpsRecord *pps);
    void TakeH265Sps(const H265SpsRecord *sps, uint32_t maxFrameNum);
    void TakeH265Pps(const H265PpsRecord *pps);

    // Send side. last: the group's last media packet in the send queue (the
    // pool's used list); the FEC packets are appended to the queue.
    int32_t SEC3Pack(VME_NetATE_PacketPool *pool, NetatePacketNode *last, uint32_t K, uint32_t M) override;
    int32_t SEC5Pack(VME_NetATE_PacketPool *pool, NetatePacketNode *last, uint32_t K, uint32_t M) override;
    // In an FEC packet whose parity is width bytes: where the parity starts
    // (behind the FEC header, the SEI's NAL header, type and size), and
    // whether the packet holds the SEI before any escaping.
    uint32_t FecParityOffset(uint32_t width) const;
    bool FecPacketHolds(uint32_t width) const;
    // Frames the parity that the M FEC packets from first on hold at
    // FecParityOffset(width): FEC header zeroed, SEI head, trailer, SEC3's
    // escaping. Packets that cannot hold it get length 0.
    void BuildRSPacket(uint32_t P, uint32_t M, uint32_t K, uint32_t width, NetatePacketNode *first);

    // Receive side. 1 for an FEC packet (SEC3: its SEI un-escaped in place,
    // *length reduced), 0 otherwise; info->bOldFormat for the refused old
    // format.
    int32_t IsFecPacket(uint8_t *packet, uint32_t *length, uint32_t headerLength, NetATEFecInfo *info);
    // Both run with the pool lock held by the caller.
    int32_t SEC3Parse(VME_NetATE_PacketPool *pool, uint16_t firstSN, uint16_t lastSN, uint32_t K, uint32_t P,
                      int32_t *newFrames);
    int32_t SEC5Parse(VME_NetATE_PacketPool *pool, uint16_t firstSN, uint16_t lastSN, uint32_t K, uint32_t unused,
                      int32_t *frameSetChanged);
    // Stores a packet in sequence order; a sequence number already queued
    // keeps the stored packet. 0, 2 (above 1500 bytes) or 3 (no slot).
    int32_t InputPacket(VME_NetATE_PacketPool *pool, const uint8_t *packet, uint32_t length, uint32_t arrival,
                        int32_t isFec);

private:
    bool IsSec5() const;
    uint32_t NalHeaderSize() const;
    void HoldRate(uint32_t now);
    int32_t InsertFiller(VME_NetATE_PacketPool *pool, const uint8_t *header, uint16_t seq, uint32_t length);
    // Queues a taken slot holding a packet of length bytes (zero behind it)
    // as InputPacket does. newer: a queued packet of a later sequence
    // number (or null); in a queue kept in order the search for the place
    // starts there instead of at the queue's end.
    int32_t StoreSlot(VME_NetATE_PacketPool *pool, NetatePacketNode *slot, uint32_t length, uint32_t arrival,
                      int32_t isFec, NetatePacketNode *newer);

    VME_V_NETATE_FEC_PARAMS_STRU _stParams{};
    // Set by the RTCP path (the linked receive context's reports), read by
    // the frame input on the encoder's thread.
    std::atomic<int32_t> _iRedRate{0};
    std::atomic<int32_t> _iOverRate{0};
    std::atomic<int32_t> _iLossRate{0};
    int32_t _iSmoothRate = 0;
    int32_t _iHoldRate = 0;
    uint32_t _uiHoldTime = 0;
    int32_t _bStgConnect = 0;
    uint8_t _ucGroupCount = 0;
    uint16_t _usFecHeaderLen = 12;
    uint16_t _usRebuildHeaderLen = 12;
    uint8_t _ucLastNri = 0;
    uint8_t _ucLastMarker = 0;
    uint64_t _ullFecBytes = 0;
    uint64_t _ullFecPackets = 0;
    // Parity of the protected lengths (bits 15..8, 7..0) and of the marker
    // flags per FEC packet of the group being built.
    uint8_t _aucLenParity[256][2]{};
    uint8_t _aucMarkParity[kFecSec3RecoverRows]{};
    uint8_t _aucEscaped[kFecSeiBufferSize]{};
    std::unique_ptr<uint8_t[]> _pSec3Area;  // 52 x 1500, then P x 1500 of syndromes
    std::unique_ptr<uint8_t[]> _pSec5Area;  // 70 x 1500
    std::vector<uint8_t> _sec5Parity;       // M blocks of one SEC5 encoding
    H265SpsRecord _stH265Sps{};
    H265PpsRecord _stH265Pps{};
    uint32_t _uiH265MaxFrameNum = 0;
    int32_t _bH265SpsNew = 0;
    int32_t _bH265PpsNew = 0;
};

// Offset of the RTP payload: 12 + 4 x CSRC count, plus the extension when
// the X bit is set; 0 when the packet is shorter than that.
uint32_t NetATE_FecRtpHeaderLength(const uint8_t *packet, uint32_t length);

// The parts of an (un-escaped) FEC packet's SEI.
struct NetATEFecSei {
    uint32_t parityOffset;  // first parity byte in the packet
    uint32_t parityLength;  // L
    uint32_t word;          // W
    uint8_t lengthParity[2];  // bits 15..8, 7..0
    uint32_t K;
};

// Reads the SEI behind header bytes of RTP header (nalHeaderSize 1 for
// H.264, 2 for H.265): its size must match the packet. 0, or -1.
int32_t NetATE_FecReadSei(const uint8_t *packet, uint32_t length, uint32_t header, uint32_t nalHeaderSize,
                          NetATEFecSei *sei);

// Copies in to out with a 0x03 after two 0x00 bytes before a byte 0..3;
// the written length, or 0 when out (capacity bytes) is too small.
uint32_t NetATE_FecEscape(const uint8_t *in, uint32_t length, uint8_t *out, uint32_t capacity);

}  // namespace vme_v_netate

#endif
