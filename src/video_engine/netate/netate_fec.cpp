// The FEC object of a network adaptation context (one per send context and one
// per receive context).
#include "video_engine/netate/netate_fec.h"

#include <math.h>

#include "support/securec.h"
#include "video_engine/netate/netate_defs.h"
#include "video_engine/netate/netate_fec_cm256.h"

namespace vme_v_netate {

namespace {

// Keeps the FEC parameters and turns reported loss and round-trip time into a redundancy rate in
// percent. SetParams seeds the current and the smoothed rate, UpdateRedRate or UpdateRedRateEx
// then adjusts them from reports, and GetRedRate reads the result. A higher target is taken at
// once, while a lower one is approached in steps so that protection does not collapse after one
// good report. The object also passes H.265 parameter sets on through one-shot flags, and two free
// functions measure RTP headers and escape NAL data.
constexpr int kTraceModule = 4;
constexpr int kTraceError = 0;
constexpr int kTraceInfo = 2;
constexpr uint32_t kHoldKeepMs = 10000;
constexpr uint32_t kHoldBlendMs = 20000;

// Maps the smoothed value to 0, 10, 25, 50, 75 or 100, mostly upwards: 40 becomes 50. Below 6 the
// rate drops to 0 only if the target is 0; while there is still loss it stays at 10.
int32_t QuantiseSmoothed(int32_t smoothed, int32_t target)
{
    if (smoothed < 6) {
        return target == 0 ? 0 : 10;
    }
    if (smoothed < 26) {
        return 25;
    }
    if (smoothed <= 50) {
        return 50;
    }
    if (smoothed < 76) {
        return 75;
    }
    return 100;
}

// Redundancy for FEC with retransmission: what is left of the loss after the
// retransmission chances the delay budget allows.
int32_t RetransmitAwareRate(float lossRate, int32_t rtt, uint32_t dataChannel, uint32_t codecType)
{
    int32_t budget = 200;
    if (dataChannel != 0) {
        budget = codecType == 2 ? 200 : 600;
    }
    // Counts the retransmissions that fit in the budget, each costing the round trip plus 60 ms.
    // The division drops fractions, and the guard keeps the divisor positive.
    const int32_t chances = budget / (rtt + 60 > 0 ? rtt + 60 : 1);
    // A packet stays lost only if the first sending and every retransmission fail. Loss 20 % at
    // 100 ms gives 200 / 160 = 1 chance, a residual of 0.04 and so a rate of 30.
    const double residual = pow(lossRate / 100.0, chances + 1);
    int32_t rate;
    if (residual < 0.01) {
        if (lossRate >= 10 && rtt >= 301) {
            rate = 20;
        } else if (lossRate >= 5 && rtt >= 201) {
            rate = 15;
        } else if (lossRate > 0 && rtt >= 101) {
            rate = 10;
        } else {
            rate = 0;
        }
    } else if (residual <= 0.015) {
        rate = 10;
    } else if (residual <= 0.02) {
        rate = 20;
    } else if (residual <= 0.05) {
        rate = 30;
    } else if (residual <= 0.08) {
        rate = 40;
    } else if (residual <= 0.1) {
        rate = 50;
    } else if (residual <= 0.15) {
        rate = 66;
    } else {
        rate = 100;
    }
    // Long round trips add redundancy whatever the loss: no loss at 400 ms still yields 20. The
    // sum can pass 100 (66 + 40), hence the cap.
    if (rtt >= 2001) {
        rate += 60;
    } else if (rtt >= 1001) {
        rate += 40;
    } else if (rtt >= 301) {
        rate += 20;
    }
    return rate > 100 ? 100 : rate;
}

}  // namespace

// Both work areas start zeroed. The 12 rows beyond the SEC3 recovery rows hold the syndromes.
VMEVideoNATEErrCorrect::VMEVideoNATEErrCorrect()
    : _pSec3Area(new uint8_t[static_cast<size_t>(kFecSec3RecoverRows + 12) * kNetatePacketSize]()),
      _pSec5Area(new uint8_t[static_cast<size_t>(kFecSec5RecoverRows) * kNetatePacketSize]())
{
    _stParams.eCodecType = 1;
    NETATE_TRACE(kTraceModule, kTraceInfo, 0, "Constructor::_iRedRate:%d, _bECAutoCtrl:%d, _eProtectionType:%d",
                 _iRedRate.load(), _stParams.bECAutoCtrl, _stParams.eProtectionType);
}

VMEVideoNATEErrCorrect::~VMEVideoNATEErrCorrect() = default;

// Call this before SetParams: it puts the codec back to 1, so an H.265 setting made earlier would
// be lost. The current and the smoothed rate are left as they are.
void VMEVideoNATEErrCorrect::Init()
{
    _stH265Sps = H265SpsRecord{};
    _stH265Pps = H265PpsRecord{};
    _uiH265MaxFrameNum = 0;
    _bH265SpsNew = 0;
    _bH265PpsNew = 0;
    _iHoldRate = 0;
    _usFecHeaderLen = 12;
    _usRebuildHeaderLen = 12;
    _stParams.eCodecType = 1;
    _uiHoldTime = NetATE_GetTick();
}

int32_t VMEVideoNATEErrCorrect::SetParams(const VME_V_NETATE_FEC_PARAMS_STRU *params)
{
    if (params == nullptr) {
        return NETATE_ERR_NULL;
    }
    if (params->uiARQMaxStorePktCount > kFecMaxStorePackets) {
        NETATE_TRACE(kTraceModule, kTraceError, 0, "pstParams->uiARQMaxStorePktCount > SEND_PACKET_LIST_NUM");
        return NETATE_ERR_FEC_PARAM;
    }
    if (params->ucKeyFrameFecRate > 100 || params->ucNonKeyFrameFecRate > 100) {
        NETATE_TRACE(kTraceModule, kTraceError, 0,
                     "pstParams->ucKeyFrameFecRate > 100 || pstParams->ucNonKeyFrameFecRate > 100");
        return NETATE_ERR_FEC_PARAM;
    }
    if (memcpy_s(&_stParams, sizeof(_stParams), params, sizeof(*params)) != 0) {
        NETATE_TRACE(kTraceModule, kTraceError, 0, "memcpy_s error");
    }
    // Only the key frame rate seeds the control; the other rate is just checked and stored. The
    // smoothed rate starts at the same value, so a later fall begins from there.
    _iRedRate = params->ucKeyFrameFecRate;
    _iSmoothRate = _iRedRate;
    NETATE_TRACE(kTraceModule, kTraceInfo, 0, "this=%x, _iRedRate:%d, _bECAutoCtrl:%d, _eProtectionType:%d",
                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)), _iRedRate.load(), _stParams.bECAutoCtrl,
                 _stParams.eProtectionType);
    (void)NetATE_Cm256Init();
    return NETATE_OK;
}

void VMEVideoNATEErrCorrect::GetParams(VME_V_NETATE_FEC_PARAMS_STRU *params) const
{
    if (params == nullptr || memcpy_s(params, sizeof(*params), &_stParams, sizeof(_stParams)) != 0) {
        NETATE_TRACE(kTraceModule, kTraceError, 0, "memcpy_s error");
    }
}

// Reading has a side effect: without protection the stored rate is overwritten with 0, so a value
// from SetRedRate is gone even if the type changes later.
int32_t VMEVideoNATEErrCorrect::GetRedRate()
{
    if (_stParams.eProtectionType == VME_V_PROTECT_NONE) {
        _iRedRate = 0;
    }
    return _iRedRate;
}

// Keeps a recent peak alive after the computed rate falls. With a peak of 100 and a new rate of
// 50, the result is 100 for the first 10 s, 75 until 20 s, and then 50 becomes the new peak. A
// rate equal to the peak restarts the time.
void VMEVideoNATEErrCorrect::HoldRate(uint32_t now)
{
    if (_iRedRate >= _iHoldRate) {
        _iHoldRate = _iRedRate;
        _uiHoldTime = now;
        return;
    }
    // Unsigned subtraction stays right when the tick counter wraps.
    const uint32_t held = now - _uiHoldTime;
    if (held < kHoldKeepMs) {
        _iRedRate = _iHoldRate;
    } else if (held < kHoldBlendMs) {
        _iRedRate = (_iRedRate + _iHoldRate) / 2;
    } else {
        _iHoldRate = _iRedRate;
        _uiHoldTime = now;
    }
}

void VMEVideoNATEErrCorrect::UpdateRedRate(int32_t rtt, int32_t forceAdjust, float lossRate)
{
    // The loss is recorded even when the automatic control is off, cut to whole percent: 0.7 is
    // stored as 0.
    _iLossRate = static_cast<int32_t>(lossRate);
    if (_stParams.bECAutoCtrl == 0 || _stParams.eProtectionType == VME_V_PROTECT_NACK) {
        return;
    }
    // This mode uses fixed steps with a floor of 20 and returns before smoothing and holding, so
    // neither state changes.
    if (_bStgConnect != 0) {
        if (lossRate <= 2) {
            _iRedRate = 20;
        } else if (lossRate < 5) {
            _iRedRate = 50;
        } else if (lossRate < 10) {
            _iRedRate = 75;
        } else {
            _iRedRate = 100;
        }
        return;
    }
    int32_t target = 0;
    if (_stParams.eProtectionType != VME_V_PROTECT_FEC_NACK) {
        if (lossRate <= 0) {
            target = 0;
        } else if (lossRate < 1) {
            target = 10;
        } else if (lossRate < 5) {
            target = 50;
        } else if (lossRate < 10) {
            target = 75;
        } else {
            target = 100;
        }
        if (target >= _iRedRate) {
            _iRedRate = target;
            _iSmoothRate = target;
        } else {
            if (forceAdjust != 0) {
                // Forced adjustment covers half the gap plus one, the normal case a fifth. From
                // 100 towards 10 the forced step gives 54 (rate 75), the normal one 82 (rate 100).
                _iSmoothRate -= (_iSmoothRate - target) / 2 + 1;
            } else {
                // Integer division stops the fall once the gap is below 5. With target 0 the value
                // rests at 4, which still maps to rate 0.
                _iSmoothRate -= (_iSmoothRate - target) / 5;
            }
            _iRedRate = QuantiseSmoothed(_iSmoothRate, target);
        }
    } else {
        // The rate comes straight from the formula here, and _iSmoothRate keeps its old value.
        _iRedRate = RetransmitAwareRate(lossRate, rtt, _stParams.bDataChannel, _stParams.eCodecType);
        target = _iRedRate;
        NETATE_TRACE(kTraceModule, kTraceInfo, 0, "rtt %d, _iRedRate:%d", rtt, _iRedRate.load());
    }
    HoldRate(NetATE_GetTick());
    NETATE_TRACE(kTraceModule, kTraceInfo, 0, "iLossRate %f, _iTmpRedRate %d, iRedRate %d, bForceAdjust:%d",
                 static_cast<double>(lossRate), target, _iRedRate.load(), forceAdjust);
}

void VMEVideoNATEErrCorrect::UpdateRedRateEx(int32_t lostTimes, int32_t lostSize, int32_t count, int32_t unused,
                                             int32_t rtt)
{
    (void)unused;
    if (_stParams.bECAutoCtrl == 0 || _stParams.eProtectionType == VME_V_PROTECT_NACK ||
        _stParams.eProtectionType == VME_V_PROTECT_NACK_APP) {
        return;
    }
    if (_bStgConnect != 0) {
        _iRedRate = count > 2 ? 100 : 20;
        return;
    }
    int32_t target;
    // Fewer than 14 losses ask for no redundancy; from there lostSize alone picks the level.
    if (lostTimes < 14) {
        target = 0;
    } else if (lostSize <= 1) {
        target = 25;
    } else if (lostSize == 2) {
        target = 50;
    } else if (lostSize <= 4) {
        target = 75;
    } else {
        target = 100;
    }
    if (target > _iRedRate) {
        _iRedRate = target;
        _iSmoothRate = target;
    } else {
        // From 50 towards 0 the value runs 40, 32, 26, 21, so the rate stays 50 for three reports
        // and reaches 25 on the fourth. HoldRate is not used on this path.
        _iSmoothRate -= (_iSmoothRate - target) / 5;
        if (_iSmoothRate < 9) {
            _iRedRate = 0;
        } else if (_iSmoothRate < 26) {
            _iRedRate = 25;
        } else if (_iSmoothRate < 51) {
            _iRedRate = 50;
        } else if (_iSmoothRate <= 75) {
            _iRedRate = 75;
        } else {
            _iRedRate = 100;
        }
    }
    NETATE_TRACE(kTraceModule, kTraceInfo, 0, "rtt:%d,lostTimes:%d,lostSize:%d,_iTmpRedRate:%d,_iRedRate:%d", rtt,
                 lostTimes, lostSize, target, _iRedRate.load());
}

// Hands a record over once. A call with a null pointer returns 0 and keeps the flag, so the values
// can still be fetched later.
int32_t VMEVideoNATEErrCorrect::GiveH265Sps(H265SpsRecord *sps, uint32_t *maxFrameNum)
{
    if (_bH265SpsNew == 0 || sps == nullptr || maxFrameNum == nullptr) {
        return 0;
    }
    *sps = _stH265Sps;
    *maxFrameNum = _uiH265MaxFrameNum;
    _bH265SpsNew = 0;
    return 1;
}

int32_t VMEVideoNATEErrCorrect::GiveH265Pps(H265PpsRecord *pps)
{
    if (_bH265PpsNew == 0 || pps == nullptr) {
        return 0;
    }
    *pps = _stH265Pps;
    _bH265PpsNew = 0;
    return 1;
}

// A newer record replaces one not yet fetched; null changes nothing.
void VMEVideoNATEErrCorrect::TakeH265Sps(const H265SpsRecord *sps, uint32_t maxFrameNum)
{
    if (sps != nullptr) {
        _stH265Sps = *sps;
        _uiH265MaxFrameNum = maxFrameNum;
        _bH265SpsNew = 1;
    }
}

void VMEVideoNATEErrCorrect::TakeH265Pps(const H265PpsRecord *pps)
{
    if (pps != nullptr) {
        _stH265Pps = *pps;
        _bH265PpsNew = 1;
    }
}

bool VMEVideoNATEErrCorrect::IsSec5() const
{
    return NetATE_ProtectUsesSec5(static_cast<int32_t>(_stParams.eProtectionType));
}

uint32_t VMEVideoNATEErrCorrect::NalHeaderSize() const
{
    // Any codec value other than 2 gets the one-byte H.264 header.
    return _stParams.eCodecType == 2 ? 2u : 1u;
}

uint32_t NetATE_FecRtpHeaderLength(const uint8_t *packet, uint32_t length)
{
    if (packet == nullptr || length < 12) {
        return 0;
    }
    uint32_t header = 12u + 4u * (packet[0] & 0x0F);
    if ((packet[0] & 0x10) != 0) {
        // The extension's length field must lie inside the packet before it is read. It counts
        // 4-byte words: no CSRC and a length of 1 give 12 + 4 + 4 = 20.
        if (header + 4 > length) {
            return 0;
        }
        header += 4u + 4u * ((static_cast<uint32_t>(packet[header + 2]) << 8) | packet[header + 3]);
    }
    // Also catches CSRC entries or an extension that claim more than the packet holds.
    return header <= length ? header : 0;
}

uint32_t NetATE_FecEscape(const uint8_t *in, uint32_t length, uint8_t *out, uint32_t capacity)
{
    uint32_t written = 0;
    uint32_t zeros = 0;
    for (uint32_t i = 0; i < length; ++i) {
        const uint8_t byte = in[i];
        // 00 00 01 becomes 00 00 03 01. The zero count restarts after the inserted byte, so four
        // zeros become 00 00 03 00 00.
        if (zeros >= 2 && byte <= 0x03) {
            if (written == capacity) {
                return 0;
            }
            out[written++] = 0x03;
            zeros = 0;
        }
        if (written == capacity) {
            return 0;
        }
        out[written++] = byte;
        zeros = byte == 0 ? zeros + 1 : 0;
    }
    // Empty input also gives 0, the same value as a lack of room.
    return written;
}

}  // namespace vme_v_netate
