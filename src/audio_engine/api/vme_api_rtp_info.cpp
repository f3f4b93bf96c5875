// RTP identity and RTCP reports of a channel: read and set under the
// channel-delete lock, so the channel cannot go away meanwhile.
#include <cstring>

#include "audio_engine/api/vme_api_frame.h"
#include "audio_engine/api/vme_api_rtp_stats.h"
#include "audio_engine/api/vme_version.h"
#include "audio_engine/os/vme_os.h"
#include "audio_engine/run/vme_engine_run_internal.h"
#include "support/securec.h"

namespace {

// The getters read these bits as a request for items, the setter reads them as the items to
// change.
constexpr uint32_t kFlagSsrc = 0x01;
constexpr uint32_t kFlagTimestamp = 0x02;
// Text item n has the flag 0x10 << n, so CNAME (0) is 0x10, PHONE (3) is 0x80 and NOTE (6) is
// 0x400.
constexpr uint32_t kFlagFirstText = 0x10;
// Last error for a refused identity. It stands in for whatever non-zero code the RTP layer gave,
// so that code does not reach the caller.
constexpr uint32_t kRtpLayerRefused = 0x4033;
// Report blocks worth a log line.
constexpr uint32_t kLoggedJitterMs = 20;
// Compared with the round-trip time of a block. The tests are strict, so a value equal to its
// limit stays out of the log.
constexpr uint32_t kLoggedDelayMs = 30;

// The order here has to match both the flag bits and aszText of the RTP layer's record, because
// the same index is used for all three. Swapping two entries would copy a text into the wrong
// member. The index is not checked, so callers keep it below VME_RTP_INFO_TEXTS.
char *Text(VME_RTP_INFO_STRU &info, uint32_t item)
{
    char *const texts[VME_RTP_INFO_TEXTS] = {info.CNAME, info.NAME, info.EMAIL, info.PHONE,
                                             info.LOC,   info.TOOL, info.NOTE};
    return texts[item];
}

// The items flagged by the caller, from the RTP layer's record.
void CopyFlagged(VME_RTP_INFO_STRU &to, const VME_RTP_CHANNEL_INFO_STRU &from)
{
    // Members whose flag is clear keep what the caller had in them.
    if ((to.uiFlags & kFlagSsrc) != 0) {
        to.uiSsrc = from.uiSsrc;
    }
    if ((to.uiFlags & kFlagTimestamp) != 0) {
        to.uiTimestamp = from.uiTimeStamp;
    }
    // The count of VME_RTP_INFO_TEXT_LEN - 1 makes strncpy_s cut a long text at 255 characters and
    // still end it with a zero byte.
    for (uint32_t item = 0; item < VME_RTP_INFO_TEXTS; ++item) {
        if ((to.uiFlags & (kFlagFirstText << item)) != 0) {
            (void)strncpy_s(Text(to, item), VME_RTP_INFO_TEXT_LEN, from.aszText[item], VME_RTP_INFO_TEXT_LEN - 1);
        }
    }
}

// Channel check and record under the channel-delete lock; run is called
// with the record while the lock is held.
template <typename Fn>
int32_t WithChannel(const char *func, int32_t channel, Fn run)
{
    // The number is checked before the lock is taken, so a bad one fails without waiting for a
    // channel operation in progress.
    if (VME_CheckChID(channel) != 0) {
        return VmeApiFail(func, VME_ERR_INVALCHANNELID, "---INVALID CHANNEL");
    }
    // The guard lives until the function returns, which includes the call of run. The record and
    // its stream handle may be used inside run only and must not be kept afterwards.
    VmeLocks guard {VmeApiChannelDeleteLock()};
    VME_CHANNEL_STRU *record = nullptr;
    const uint32_t ret = VME_EngineRun_GetChannel(&record, channel);
    if (ret != 0) {
        return VmeApiFail(func, ret, "---INVALID CHANNEL 2");
    }
    // The result goes to the API caller unchanged, so a run that fails has to set the last error
    // itself, as VmeApiFail does.
    return run(*record);
}

// Shared body of the two identity getters. The caller's uiFlags is input here and selects what
// CopyFlagged writes; local is 1 for our side and 0 for the peer.
int32_t GetInfo(const char *func, int32_t channel, VME_RTP_INFO_STRU *info, int32_t local)
{
    if (!VmeApiRequireState(func, false)) {
        return -1;
    }
    if (info == nullptr) {
        return VmeApiFail(func, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    return WithChannel(func, channel, [&](VME_CHANNEL_STRU &record) {
        VME_RTP_CHANNEL_INFO_STRU read {};
        // When the layer has nothing to give, the caller's record stays as it was and the answer
        // is still 0.
        if (VME_Ops()->pfnStreamGetRtpInfo(record.hStream, local, &read) == 0) {
            CopyFlagged(*info, read);
        }
        VME_API_LOG(VME_LOG_DEBUG, "<-- %s(flags 0x%x)", func, info->uiFlags);
        return 0;
    });
}

// Members are filled by position, so the order has to follow VME_RTCP_REPORT_BLOCK_STRU. The
// cumulative loss is a 24-bit field in RTCP, hence the mask: 0x01000005 becomes 5.
VME_RTCP_REPORT_BLOCK_STRU Block(const VME_RTCP_REMOTE_REPORT_STRU &report)
{
    return VME_RTCP_REPORT_BLOCK_STRU {report.uiArrival, report.ucFraction, report.uiCumulative & 0xFFFFFFU,
                                       report.uiExtSeq,  report.uiJitterMs, report.uiLsr,
                                       report.uiDlsr,    report.uiRttLast};
}

// Also filled by position. The first member, uiAge, receives the milliseconds in uiSinceMs.
VME_RTCP_SENDER_INFO_STRU SenderInfo(const VME_RTCP_SENDER_REPORT_STRU &report)
{
    return VME_RTCP_SENDER_INFO_STRU {report.uiSinceMs, report.uiNtpSec,  report.uiNtpFrac,
                                      report.uiRtpTs,   report.uiPackets, report.uiOctets};
}

}  // namespace

int32_t VME_GetLocalRtpInfo(int32_t channel, VME_RTP_INFO_STRU *info)
{
    return GetInfo("VME_GetLocalRtpInfo", channel, info, 1);
}

int32_t VME_GetRemoteRtpInfo(int32_t channel, VME_RTP_INFO_STRU *info)
{
    return GetInfo("VME_GetRemoteRtpInfo", channel, info, 0);
}

// The record is both input and output: flags of items that cannot be set now are cleared in the
// caller's uiFlags, which afterwards shows what was passed to the RTP layer.
int32_t VME_SetLocalRtpInfo(int32_t channel, VME_RTP_INFO_STRU *info)
{
    static const char *const kFunc = "VME_SetLocalRtpInfo";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    if (info == nullptr) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    return WithChannel(kFunc, channel, [&](VME_CHANNEL_STRU &record) {
        // The timestamp cannot be set, nor the SSRC of a channel that
        // encodes what it captures while it sends.
        info->uiFlags &= ~kFlagTimestamp;
        // With uiFlags 0x13 on a sending channel of data type 0, the timestamp bit goes first
        // (0x11) and then the SSRC bit (0x10), so only CNAME is left to set. With data type 1 the
        // SSRC bit would stay.
        if (record.iSending == 1 && (record.uiDataType == 0 || record.uiDataType == 2)) {
            info->uiFlags &= ~kFlagSsrc;
        }
        VME_RTP_CHANNEL_INFO_STRU wanted {};
        wanted.uiFlags = info->uiFlags;
        wanted.uiSsrc = info->uiSsrc;
        // The texts are copied whether flagged or not; wanted.uiFlags tells the layer which of
        // them count. Longer ones are cut to VME_RTP_SDES_LEN - 1 characters.
        for (uint32_t item = 0; item < VME_RTP_INFO_TEXTS; ++item) {
            (void)strncpy_s(wanted.aszText[item], VME_RTP_SDES_LEN, Text(*info, item), VME_RTP_SDES_LEN - 1);
        }
        if (VME_Ops()->pfnStreamSetLocalRtpInfo(record.hStream, &wanted) != 0) {
            VME_API_LOG(VME_LOG_ERROR, "Cannot Set same cname with remote peer!");
            return VmeApiFail(kFunc, kRtpLayerRefused, "---VME_StreamSetLocalRtpInfo Error");
        }
        VME_API_LOG(VME_LOG_INFO, "<-- VME_SetLocalRtpInfo(flags 0x%x)", info->uiFlags);
        return 0;
    });
}

int32_t VME_EnableRtpExtension(int32_t channel, int32_t enable)
{
    static const char *const kFunc = "VME_EnableRtpExtension";
    // Taken before the checks, whereas WithChannel takes it after checking the number. It is held
    // to the end, so the record stays valid for the stream call.
    VmeLocks guard {VmeApiChannelDeleteLock()};
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    if (VME_CheckChID(channel) != 0) {
        return VmeApiFail(kFunc, VME_ERR_INVALCHANNELID, "---INVALID CHANNEL");
    }
    VME_CHANNEL_STRU *record = nullptr;
    const uint32_t ret = VME_EngineRun_GetChannel(&record, channel);
    if (ret != 0) {
        return VmeApiFail(kFunc, ret, "---ChannelHandle INVALID CHANNEL");
    }
    (void)VME_Ops()->pfnStreamEnableRtpExtension(record->hStream, enable != 0 ? 1U : 0U);
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

// Each of the three records may be null when the caller does not want it, but not all of them at
// once.
int32_t VME_GetRemoteRtcpReports(int32_t channel, VME_RTCP_REPORT_BLOCK_STRU *sent, VME_RTCP_SENDER_INFO_STRU *sender,
                                 VME_RTCP_REPORT_BLOCK_STRU *received)
{
    static const char *const kFunc = "VME_GetRemoteRtcpReports";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    if (sent == nullptr && sender == nullptr && received == nullptr) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    return WithChannel(kFunc, channel, [&](VME_CHANNEL_STRU &record) {
        // One clock reading serves both queries below, so their times refer to the same moment.
        const uint32_t now = VME_OS_GetTickCount();
        VME_RTCP_REMOTE_REPORT_STRU ours {};
        // The null test comes first, so the layer is not asked for a report nobody wants.
        if (sent != nullptr && VME_Ops()->pfnStreamGetSentReport(record.hStream, now, &ours) == 0) {
            *sent = Block(ours);
            // Jitter 20 with delay 30 and no loss logs nothing; jitter 21, or any lost fraction,
            // logs the block.
            if (sent->uiFractionLost != 0 || sent->uiJitter > kLoggedJitterMs || sent->uiRtt > kLoggedDelayMs) {
                VME_API_LOG(VME_LOG_INFO, "channel(%d),sendlost:%d,sendjitter:%d,senddelay:%d,uiAge:%d,uiLSR:%d,uiDLSR:%d)",
                            static_cast<int>(channel), static_cast<int>(sent->uiFractionLost),
                            static_cast<int>(sent->uiJitter), static_cast<int>(sent->uiRtt),
                            static_cast<int>(sent->uiAge), static_cast<int>(sent->uiLSR),
                            static_cast<int>(sent->uiDLSR));
            }
        }
        VME_RTCP_SENDER_REPORT_STRU peer {};
        VME_RTCP_REMOTE_REPORT_STRU aboutUs {};
        // The query needs both local records even if the caller wants one. If it fails, sender and
        // received stay untouched, while sent may already have been filled.
        if (VME_Ops()->pfnStreamGetRemoteReports(record.hStream, now, &peer, &aboutUs) != 0) {
            return 0;  // no sender report of the peer yet
        }
        if (sender != nullptr) {
            *sender = SenderInfo(peer);
        }
        // An extended sequence number of 0, the value aboutUs starts with, is taken to mean that
        // the peer has sent no block about us.
        if (received != nullptr && aboutUs.uiExtSeq != 0) {
            *received = Block(aboutUs);
            if (received->uiFractionLost != 0 || received->uiJitter > kLoggedJitterMs ||
                received->uiRtt > kLoggedDelayMs) {
                VME_API_LOG(VME_LOG_INFO, "channel(%d),recvlost:%d,recvjitter:%d,recvdelay:%d,uiAge:%d,uiLSR:%d,uiDLSR:%d)",
                            static_cast<int>(channel), static_cast<int>(received->uiFractionLost),
                            static_cast<int>(received->uiJitter), static_cast<int>(received->uiRtt),
                            static_cast<int>(received->uiAge), static_cast<int>(received->uiLSR),
                            static_cast<int>(received->uiDLSR));
            }
        }
        return 0;
    });
}

int32_t VME_GetLocalRtcpReports(int32_t channel, VME_RTCP_SENDER_INFO_STRU *sender)
{
    static const char *const kFunc = "VME_GetLocalRtcpReports";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    if (sender == nullptr) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    return WithChannel(kFunc, channel, [&](VME_CHANNEL_STRU &record) {
        VME_RTCP_SENDER_REPORT_STRU own {};
        // Without a report the caller's record is left unchanged and the answer is 0, so a caller
        // that must tell the difference should clear the record first.
        if (VME_Ops()->pfnStreamGetLocalReport(record.hStream, VME_OS_GetTickCount(), &own) == 0) {
            *sender = SenderInfo(own);
        }
        return 0;
    });
}

// Works on the engine as a whole, so it has no channel to check and takes no channel-delete lock
// here.
int32_t VME_GetMaxSpokesman(VME_USER_INFO_STRU *info)
{
    static const char *const kFunc = "VME_GetMaxSpokesman";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    if (info == nullptr) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    const uint32_t ret = VME_EngineRun_GetMaxSpokesman(info);
    if (ret != 0) {
        return VmeApiFail(kFunc, ret, "---VME_EngineRun_GetMaxSpokesman");
    }
    return 0;
}
