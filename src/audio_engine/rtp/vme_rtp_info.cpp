// Local and remote RTP identity, the report readers and the reset of the
// send state.
#include <cstring>

#include "audio_engine/log/vme_log.h"
#include "audio_engine/rtp/vme_rtp_internal.h"
#include "support/securec.h"

namespace {

// Moves identity and statistics between the session's records and the caller's structures,
// reaching the own source through pstOwn and the peer by looking up uiRemoteSsrc. The report
// readers copy under the session's lock, answer VME_RTP_NOT_DONE while there is nothing to report,
// and turn stored arrival times into ages relative to the caller's now. The send-state reset
// prepares the own source so that the next packed packet carries on from the last one sent.
void CopyText(char *to, const char *from)
{
    // Stopping one short of the buffer size leaves room for the terminator, so an overlong text is
    // cut rather than refused.
    size_t length = strnlen(from, VME_RTP_SDES_LEN - 1);
    (void)memcpy_s(to, VME_RTP_SDES_LEN, from, length);
    to[length] = '\0';
}

uint32_t TextFlag(uint32_t item)
{
    // The text flags are consecutive bits in the order of aszText, so item 0 is the CNAME and item
    // 2 is the CNAME bit moved left by two.
    return VME_RTP_INFO_CNAME << item;
}

}  // namespace

uint32_t VME_RtcpSetChannelInfo(VME_RTP_SESSION_STRU *session, const VME_RTP_CHANNEL_INFO_STRU *info)
{
    if (session == nullptr || info == nullptr || session->pstOwn == nullptr) {
        return VME_RTP_NULL;
    }
    uint32_t flags = info->uiFlags;
    VME_RTP_SOURCE_STRU *remote = session->uiRemoteSsrc != 0 ? LookupSource(session, session->uiRemoteSsrc) : nullptr;
    if ((flags & VME_RTP_INFO_CNAME) != 0 && remote != nullptr && remote->ucSdesSeen != 0 &&
        strncmp(remote->aszSdes[0], info->aszText[0], VME_RTP_SDES_LEN) == 0) {
        VME_LOG(VME_LOG_SLOT_RTP, VME_LOG_ERROR, "Cannot Set same cname with remote peer!");
        // Dropping the bit from the local copy skips just the CNAME: the SSRC and the other texts
        // still apply, and the call still returns VME_RTP_OK.
        flags &= ~VME_RTP_INFO_CNAME;
    }
    VmeLockGuard guard(session->hLock);
    VME_RTP_SOURCE_STRU &own = *session->pstOwn;
    // A changed SSRC is a new source to the peer, so its packet and octet counts restart. Setting
    // the same SSRC again keeps them.
    if ((flags & VME_RTP_INFO_SSRC) != 0 && info->uiSsrc != own.uiSsrc) {
        own.uiSsrc = info->uiSsrc;
        own.uiPackets = 0;
        own.uiOctets = 0;
    }
    for (uint32_t item = 0; item < VME_RTP_INFO_TEXTS; ++item) {
        if ((flags & TextFlag(item)) != 0) {
            CopyText(own.aszSdes[item], info->aszText[item]);
        }
    }
    return VME_RTP_OK;
}

uint32_t VME_Rtp_GetLocalInfo(VME_RTP_SESSION_STRU *session, VME_RTP_CHANNEL_INFO_STRU *info)
{
    if (session == nullptr || info == nullptr || session->pstOwn == nullptr) {
        return VME_RTP_NULL;
    }
    VmeLockGuard guard(session->hLock);
    info->uiSsrc = session->pstOwn->uiSsrc;
    info->uiTimeStamp = session->uiLastSentTs;
    for (uint32_t item = 0; item < VME_RTP_INFO_TEXTS; ++item) {
        CopyText(info->aszText[item], session->pstOwn->aszSdes[item]);
    }
    return VME_RTP_OK;
}

uint32_t VME_Rtp_GetRemoteInfo(VME_RTP_SESSION_STRU *session, VME_RTP_CHANNEL_INFO_STRU *info)
{
    if (session == nullptr || info == nullptr) {
        return VME_RTP_NULL;
    }
    VmeLockGuard guard(session->hLock);
    VME_RTP_SOURCE_STRU *remote = session->uiRemoteSsrc != 0 ? LookupSource(session, session->uiRemoteSsrc) : nullptr;
    if (remote == nullptr) {
        return VME_RTP_NOT_DONE;
    }
    info->uiSsrc = remote->uiSsrc;
    info->uiTimeStamp = remote->uiMaxSeqTs;
    for (uint32_t item = 0; item < VME_RTP_INFO_TEXTS; ++item) {
        // Until a description item has arrived from the peer the texts are returned empty, while
        // the SSRC and timestamp are already valid.
        if (remote->ucSdesSeen != 0) {
            CopyText(info->aszText[item], remote->aszSdes[item]);
        } else {
            info->aszText[item][0] = '\0';
        }
    }
    return VME_RTP_OK;
}

uint32_t VME_Rtp_GetLocalReport(VME_RTP_SESSION_STRU *session, uint32_t now, VME_RTCP_SENDER_REPORT_STRU *report)
{
    if (session == nullptr || report == nullptr || session->pstOwn == nullptr) {
        return VME_RTP_NULL;
    }
    VmeLockGuard guard(session->hLock);
    const VME_RTP_SOURCE_STRU &own = *session->pstOwn;
    // VME_Rtp_ResetSendState clears ucInitial, so no report is given out after a reset until it is
    // set again. The age below is an unsigned difference and survives a clock wrap: now 5 and uiTp
    // 4294967290 give 11.
    if (own.ucInitial == 0) {
        return VME_RTP_NOT_DONE;
    }
    *report = VME_RTCP_SENDER_REPORT_STRU{now - own.uiTp, own.uiNtpSec, own.uiNtpFrac, session->uiLastSentTs,
                                          own.uiPackets, own.uiOctets};
    return VME_RTP_OK;
}

uint32_t VME_Rtp_GetRemoteReports(VME_RTP_SESSION_STRU *session, uint32_t now, VME_RTCP_SENDER_REPORT_STRU *sender,
                                  VME_RTCP_REMOTE_REPORT_STRU *aboutUs)
{
    if (session == nullptr || sender == nullptr || aboutUs == nullptr) {
        return VME_RTP_NULL;
    }
    VmeLockGuard guard(session->hLock);
    const VME_RTP_SOURCE_STRU *remote =
        session->uiRemoteSsrc != 0 ? LookupSource(session, session->uiRemoteSsrc) : nullptr;
    // Zero means that no sender report has arrived. The RTCP parser stores 1 when the clock itself
    // reads 0, to keep the two apart.
    if (remote == nullptr || remote->uiSrArrival == 0) {
        return VME_RTP_NOT_DONE;
    }
    *sender = VME_RTCP_SENDER_REPORT_STRU{now - remote->uiSrArrival, remote->uiNtpSec, remote->uiNtpFrac,
                                          remote->uiRtpTs, remote->uiPackets, remote->uiOctets};
    *aboutUs = session->stRemoteReport;
    // The larger of the current and the highest fraction lost.
    if (aboutUs->ucHighestFraction > aboutUs->ucFraction) {
        // Changes the caller's copy alone: with a current fraction of 10 and a highest of 40 the
        // caller sees 40, and the session keeps both.
        aboutUs->ucFraction = aboutUs->ucHighestFraction;
    }
    aboutUs->uiArrival = now - session->stRemoteReport.uiArrival;
    return VME_RTP_OK;
}

uint32_t VME_Rtp_GetSentReport(VME_RTP_SESSION_STRU *session, uint32_t now, VME_RTCP_REMOTE_REPORT_STRU *report)
{
    if (session == nullptr || report == nullptr) {
        return VME_RTP_NULL;
    }
    VmeLockGuard guard(session->hLock);
    if (session->stSentReport.uiArrival == 0) {
        return VME_RTP_NOT_DONE;
    }
    *report = session->stSentReport;
    report->uiArrival = now - session->stSentReport.uiArrival;
    // The round trip is measured from what the peer sends, so it is kept in the remote report and
    // has to be added to the copy here.
    report->uiRttLast = session->stRemoteReport.uiRttLast;
    return VME_RTP_OK;
}

void VME_Rtp_ResetSendState(VME_RTP_SESSION_STRU *session, uint32_t offset)
{
    if (session == nullptr || session->pstOwn == nullptr) {
        return;
    }
    VmeLockGuard guard(session->hLock);
    VME_RTP_SOURCE_STRU &own = *session->pstOwn;
    // Packing clears ucFirstSend, so zero means a packet has gone out. It must be read before the
    // flag is set again below.
    const bool sentBefore = own.ucFirstSend == 0;
    // The first packet after a reset takes uiMaxSeq as it stands, so the step is made here: 100
    // becomes 101, and 65535 wraps to 0.
    own.uiMaxSeq = (own.uiMaxSeq + 1) & 0xFFFF;
    if (sentBefore) {
        // The first packet also takes uiInitTs unchanged. With a last timestamp of 16000 and an
        // offset of 320 it goes out with 16320; if nothing was sent, the initial value stays.
        own.uiInitTs = session->uiLastSentTs + offset;
    }
    own.ucFirstSend = 1;
    own.ucWeSent = 0;
    own.ucInitial = 0;
    own.uiPackets = 0;
    own.uiOctets = 0;
    own.uiNtpSec = 0;
    own.uiNtpFrac = 0;
    own.uiRtpTs = 0;
}
