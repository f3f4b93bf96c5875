// Media control: the answer against the offer, and the SFU address of an
// oversea connection.
#include "media_ctrl/sdp/media_ctrl_sdp_cmp.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "control_base/media_ctrl_result.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

// Rows: local direction; columns: remote direction (above 3 counts as 3).
constexpr uint32_t kDirections[MEDIA_CTRL_DIR_COUNT][MEDIA_CTRL_DIR_COUNT] = {
    {0, 2, 1, 3},
    {1, 3, 1, 3},
    {2, 2, 3, 3},
    {3, 3, 1, 3},
};

// The array reference ties the scan to a full capability list of MEDIA_CTRL_CODEC_ENTRIES slots. A
// slot with isValid 0 is skipped and does not end the search, so an offer may have gaps. The
// predicate gets the offered entry first and the searched one second. entry is dereferenced
// without a check, which is why the exported matchers test it for null beforehand.
template <typename Entry, typename Same>
uint32_t MatchCodec(const Entry (&offered)[MEDIA_CTRL_CODEC_ENTRIES], const Entry *entry, Same same)
{
    for (const Entry &candidate : offered) {
        if (candidate.isValid != 0 && same(candidate, *entry)) {
            return MEDIA_CTRL_OK;
        }
    }
    return MEDIA_CTRL_ERR_GENERAL;
}

// An answer passes when each of its valid entries finds a partner in the offer; order and number
// do not matter. With A and B offered, an answer of B alone passes, while B and C fails at C. An
// answer without a valid entry passes too. Whatever error match returns becomes
// MEDIA_CTRL_ERR_SDP_MISMATCH.
template <typename Cap, typename Match>
uint32_t CompareCodecs(const MediaCtrlCbBlock *block, const Cap *remote, Match match, const char *failure)
{
    if (block == nullptr || remote == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    for (const auto &entry : remote->codecs) {
        if (entry.isValid != 0 && match(block, &entry) != MEDIA_CTRL_OK) {
            RTC_LOG_ERR("%s", failure);
            return MEDIA_CTRL_ERR_SDP_MISMATCH;
        }
    }
    return MEDIA_CTRL_OK;
}

// Direction and bandwidth of a negotiated video or aux section.
void NegotiateVideoSection(MediaCtrlVideoCap &negotiated, const MediaCtrlVideoCap &offered)
{
    // negotiated still holds the answer's values here, because MediaCtrlSdpCmp copies the answer
    // in beforehand. The offered direction must be the first argument: the table is not symmetric,
    // row 0 column 1 gives 2 but row 1 column 0 gives 1.
    negotiated.direction = MediaCtrlNegotiateDirection(offered.direction, negotiated.direction);
    negotiated.bandwidth = std::min(negotiated.bandwidth, offered.bandwidth);
}

}  // namespace

extern "C" {

uint32_t MediaCtrlNegotiateDirection(uint32_t local, uint32_t remote)
{
    // A local value without a row gives send-receive whatever the remote side says. A remote value
    // out of range is clamped instead: local 0 with remote 7 reads column 3 and gives 3. Together
    // the two bounds keep the lookup inside the table.
    if (local >= MEDIA_CTRL_DIR_COUNT) {
        return MEDIA_CTRL_DIR_SENDRECV;
    }
    return kDirections[local][std::min<uint32_t>(remote, MEDIA_CTRL_DIR_INACTIVE)];
}

uint32_t MediaCtrlMatchAudioCodec(const MediaCtrlCbBlock *block, const MediaCtrlAudioCodecEntry *entry)
{
    if (block == nullptr || entry == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    // The payload type may differ; codec, channels and rate may not.
    return MatchCodec(block->localCap.audio.codecs, entry,
                      [](const MediaCtrlAudioCodecEntry &a, const MediaCtrlAudioCodecEntry &b) {
                          return a.codec == b.codec && a.channels == b.channels && a.sampleRate == b.sampleRate;
                      });
}

uint32_t MediaCtrlMatchVideoCodec(const MediaCtrlCbBlock *block, const MediaCtrlVideoCodecEntry *entry)
{
    if (block == nullptr || entry == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    return MatchCodec(block->localCap.video.codecs, entry,
                      [](const MediaCtrlVideoCodecEntry &a, const MediaCtrlVideoCodecEntry &b) {
                          return a.codec == b.codec;
                      });
}

// Searches the aux section of the offer, which keeps its own codec list; a codec offered for video
// alone does not match here.
uint32_t MediaCtrlMatchAuxCodec(const MediaCtrlCbBlock *block, const MediaCtrlVideoCodecEntry *entry)
{
    if (block == nullptr || entry == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    return MatchCodec(block->localCap.aux.codecs, entry,
                      [](const MediaCtrlVideoCodecEntry &a, const MediaCtrlVideoCodecEntry &b) {
                          return a.codec == b.codec;
                      });
}

uint32_t MediaCtrlSdpCmpAudio(const MediaCtrlCbBlock *block, const MediaCtrlAudioCap *remote)
{
    return CompareCodecs(block, remote, MediaCtrlMatchAudioCodec, "MediaCtrlSdpCmpAudio codec is invalid");
}

uint32_t MediaCtrlSdpCmpVideo(const MediaCtrlCbBlock *block, const MediaCtrlVideoCap *remote)
{
    return CompareCodecs(block, remote, MediaCtrlMatchVideoCodec, "MediaCtrlSdpCmpVideo codec is invalid");
}

uint32_t MediaCtrlSdpCmpAux(const MediaCtrlCbBlock *block, const MediaCtrlVideoCap *remote)
{
    return CompareCodecs(block, remote, MediaCtrlMatchAuxCodec, "MediaCtrlSdpCmpAux codec is invalid");
}

// The codec checks run before the answer is copied, so a codec mismatch leaves negotiated as it
// was. The SRTP and port checks run after it: when they fail, negotiated is already filled and
// must not be used.
uint32_t MediaCtrlSdpCmp(MediaCtrlCbId cbId, const MediaCtrlSdpInfo *remote, MediaCtrlSdpInfo *negotiated)
{
    if (remote == nullptr || negotiated == nullptr) {
        RTC_LOG_ERR("MediaCtrlSdpCmp input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    // The id is range-checked before the lookup, and the block must be in use because the offer is
    // read from it.
    MediaCtrlCbBlock *block = cbId < MEDIA_CTRL_CB_COUNT ? MediaCtrlCbGetBlock(cbId) : nullptr;
    if (block == nullptr || block->inUse == 0) {
        RTC_LOG_ERR("MediaCtrlSdpCmp Get block err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    if (MediaCtrlSdpCmpAudio(block, &remote->audio.cap) != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("call MediaCtrlSdpCmpAudio fail");
        return MEDIA_CTRL_ERR_SDP_MISMATCH;
    }
    if (MediaCtrlSdpCmpVideo(block, &remote->video.cap) != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("call MediaCtrlSdpCmpVideo fail");
        return MEDIA_CTRL_ERR_SDP_MISMATCH;
    }
    const MediaCtrlLocalSdp &offer = block->localCap;
    *negotiated = *remote;
    // Fields not set below, such as addresses, SSRCs and stream ids, pass through from the answer
    // unchanged. The lower bandwidth wins: 64 offered against 48 answered gives 48.
    negotiated->audio.cap.bandwidth = std::min(remote->audio.cap.bandwidth, offer.audio.bandwidth);
    negotiated->audio.cap.direction = MediaCtrlNegotiateDirection(offer.audio.direction, remote->audio.cap.direction);
    RTC_LOG_INF("MediaCtrlSdpCmp audio bandwidth[%u] dir[%u]", negotiated->audio.cap.bandwidth,
                negotiated->audio.cap.direction);
    // Video and screen share open only when the offer had them: the server
    // may describe its video transport in the answer to an audio-only offer.
    const bool videoOffered = std::any_of(std::begin(offer.video.codecs), std::end(offer.video.codecs),
                                          [](const MediaCtrlVideoCodecEntry &e) { return e.isValid != 0; });
    // Port 0 counts as a section the answer does not open. DecodeVideo gives the aux section the
    // video port, so for an answer decoded there both sections are opened or left out together.
    if (videoOffered && negotiated->video.cap.port != 0) {
        block->videoOpen = 1;
        NegotiateVideoSection(negotiated->video.cap, offer.video);
    }
    if (videoOffered && negotiated->aux.cap.port != 0) {
        block->auxCapable = 1;
        NegotiateVideoSection(negotiated->aux.cap, offer.aux);
        RTC_LOG_INF("MediaCtrlSdpCmp has aux bandwidth[%u] dir[%u]", negotiated->aux.cap.bandwidth,
                    negotiated->aux.cap.direction);
    }
    const MediaCtrlCryptoParam &local = offer.srtp.local;
    const MediaCtrlCryptoParam &answer = remote->srtp.remote;
    if (local.enabled != 0 && answer.enabled == 0) {
        // SRTP was offered: media must not go out unprotected because the
        // answer left it out. Only a room whose media encryption the
        // application switched off offers no SRTP.
        RTC_LOG_ERR("local srtp is on but remote srtp is off");
        return MEDIA_CTRL_ERR_GENERAL;
    }
    // The offer decides whether SRTP is on: when it had none, srtpEnabled becomes 0 whatever
    // crypto the answer carries.
    if (local.enabled != 0) {
        negotiated->srtp.srtpEnabled = 1;
        if (answer.keyType != local.keyType) {
            RTC_LOG_ERR("localSrtp and remoteSrtp security is not same");
            return MEDIA_CTRL_ERR_GENERAL;
        }
        negotiated->srtp.local = local;
        negotiated->srtp.remote = answer;
    } else {
        negotiated->srtp.srtpEnabled = 0;
    }
    // The port mode came in with the answer. Ports 7000, 7000, 7000 pass; 7000, 7002, 7000 fail,
    // and so does a video port of 0 beside an audio port of 7000. Without offered video the other
    // two ports are not compared.
    if (negotiated->portMode == MEDIA_CTRL_PORT_MODE_MIXED && videoOffered &&
        (negotiated->audio.cap.port != negotiated->video.cap.port ||
         negotiated->audio.cap.port != negotiated->aux.cap.port)) {
        RTC_LOG_ERR("port convergency but port not equal, %u %u %u", negotiated->audio.cap.port,
                    negotiated->video.cap.port, negotiated->aux.cap.port);
        return MEDIA_CTRL_ERR_GENERAL;
    }
    negotiated->commonPort = negotiated->audio.cap.port;
    // Stored last, so a description that failed one of the checks above does not reach the block
    // through this call.
    MediaCtrlCbSetNegotiated(block, negotiated);
    return MEDIA_CTRL_OK;
}

void MediaCtrlMoidifyMediaAddress(uint32_t overseaFlag, const char *address, MediaCtrlSdpInfo *info)
{
    if (address == nullptr || info == nullptr) {
        RTC_LOG_ERR("param is NULL");
        return;
    }
    if (overseaFlag != 1 || address[0] == '\0') {
        return;
    }
    // Clearing the whole field first means that no part of the previous address survives, neither
    // behind a shorter new one nor after a failed copy. The new address must leave room for its
    // terminator.
    std::memset(info->sfuIp, 0, sizeof(info->sfuIp));
    if (strncpy_s(info->sfuIp, sizeof(info->sfuIp), address, std::strlen(address)) != 0) {
        RTC_LOG_ERR("strncpy_s copy fail");
        return;
    }
    RTC_LOG_INF("MediaCtrlMoidifyMediaAddress modify succeess for oversea connection.");
}

}  // extern "C"
