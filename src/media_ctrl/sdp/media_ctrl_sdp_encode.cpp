// Media control: the offer's media description JSON.
#include <cstring>
#include <iterator>

#include "control_base/media_ctrl_result.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "media_ctrl/config/media_ctrl_json_util.h"
#include "media_ctrl/sdp/media_ctrl_sdp_json.h"
#include "support/base64.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

using media_ctrl_json::Add;
using media_ctrl_json::AddNumber;
using media_ctrl_json::AddString;
using media_ctrl_json::NameOf;
using media_ctrl_json::kAudioCodecNames;
using media_ctrl_json::kPncTypeNames;
using media_ctrl_json::kSecCapNames;
using media_ctrl_json::kVideoCodecNames;

// Contents of the five video entries, in offer order.
constexpr const char *kVideoContents[] = {"main", "middle1", "middle2", "middle3", "slides"};
// Key and salt of the largest method, base64: 4 * ceil(46 / 3) characters.
constexpr uint32_t kMaxKeySalt = MEDIA_CTRL_KEY_SALT_CAPACITY;

// Appends one object per valid entry, keeping the table's order. On false the array may already
// hold earlier codecs. It still belongs to the caller, which has to free it, as
// MediaCtrlEncodeAudiojson does.
bool AppendAudioCodecs(const MediaCtrlAudioCap &audio, RtcJson *codecs)
{
    for (const MediaCtrlAudioCodecEntry &entry : audio.codecs) {
        // Unused table slots are skipped, not treated as the end of the list, so a valid entry
        // after a gap is still offered.
        if (entry.isValid == 0) {
            continue;
        }
        RtcJson *codec = RtcJsonCreateObject();
        if (!AddString(codec, "codec", NameOf(kAudioCodecNames, entry.codec)) ||
            !AddNumber(codec, "sampleRate", entry.sampleRate) || !AddNumber(codec, "channels", entry.channels) ||
            !AddNumber(codec, "pt", entry.pt)) {
            RtcJsonFree(codec);
            return false;
        }
        // Once added, the codec belongs to the array; until then the failure branch above has to
        // free it itself.
        RtcJsonAddItemToArray(codecs, codec);
    }
    return true;
}

// Works like AppendAudioCodecs, with the same ownership of the array on failure, but a video codec
// carries only its name and payload type.
bool AppendVideoCodecs(const MediaCtrlVideoCap &video, RtcJson *codecs)
{
    for (const MediaCtrlVideoCodecEntry &entry : video.codecs) {
        if (entry.isValid == 0) {
            continue;
        }
        RtcJson *codec = RtcJsonCreateObject();
        if (!AddString(codec, "codec", NameOf(kVideoCodecNames, entry.codec)) || !AddNumber(codec, "pt", entry.pt)) {
            RtcJsonFree(codec);
            return false;
        }
        RtcJsonAddItemToArray(codecs, codec);
    }
    return true;
}

// One video entry: the five layers share it, the aux entry adds its rate
// type and puts its bandwidth last.
RtcJson *VideoEntry(const MediaCtrlVideoCap &cap, const char *content, uint32_t pncType, bool aux)
{
    // Both nodes are made before either is checked, so one branch can clean up whichever of them
    // exists. The codec list is filled only when both exist, because the checks short-circuit.
    RtcJson *entry = RtcJsonCreateObject();
    RtcJson *codecs = RtcJsonCreateArray();
    if (entry == nullptr || codecs == nullptr || !AppendVideoCodecs(cap, codecs)) {
        RtcJsonFree(entry);
        RtcJsonFree(codecs);
        return nullptr;
    }
    // From here entry owns codecs, which is why the later failure path frees entry alone; freeing
    // codecs there too would release it twice.
    RtcJsonAddItemToObject(entry, "codecs", codecs);
    bool ok = AddString(entry, "content", content);
    if (aux) {
        ok = ok && AddString(entry, "secCap", NameOf(kSecCapNames, cap.secCap)) &&
             AddString(entry, "bitrateType", "VBR") &&
             AddString(entry, "pncType", NameOf(kPncTypeNames, pncType)) && AddNumber(entry, "bandwidth", cap.bandwidth);
    } else {
        ok = ok && AddNumber(entry, "bandwidth", cap.bandwidth) &&
             AddString(entry, "secCap", NameOf(kSecCapNames, cap.secCap)) &&
             AddString(entry, "pncType", NameOf(kPncTypeNames, pncType));
    }
    if (!ok) {
        RtcJsonFree(entry);
        return nullptr;
    }
    return entry;
}

}  // namespace

extern "C" {

// Adds "crypto" to root in one of three forms: type 2 with no other member when local encryption
// is off, otherwise type 0 or 1 with a method and the base64 key. The object is attached only when
// complete, so a failed call leaves root without a "crypto" member.
uint32_t MediaCtrlEncodeCryptojson(const MediaCtrlSrtpInfo *srtp, RtcJson *root, uint32_t frameType)
{
    if (srtp == nullptr || root == nullptr) {
        RTC_LOG_ERR("MediaCtrlEncodeCryptojson input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    RtcJson *crypto = RtcJsonCreateObject();
    if (crypto == nullptr) {
        return MEDIA_CTRL_ERR_JSON;
    }
    // Only the local side's switch is looked at here; the remote parameters play no part in the
    // offer.
    if (srtp->local.enabled == 0) {
        RTC_LOG_INF("MediaCtrlEncodeCryptojson no-encrypted");
        if (!AddNumber(crypto, "type", MEDIA_CTRL_WIRE_CRYPTO_NONE)) {
            RtcJsonFree(crypto);
            return MEDIA_CTRL_ERR_JSON;
        }
        RtcJsonAddItemToObject(root, "crypto", crypto);
        return MEDIA_CTRL_OK;
    }
    // Starts as null because the failure branch below hands it to QSP_BASE64Free even when the
    // encoder was not called.
    char *key = nullptr;
    // The stored length is capped at the buffer's capacity, so a larger value cannot make the
    // encoder read past keySalt.
    const uint32_t keyLen = srtp->local.keySaltLen < kMaxKeySalt ? srtp->local.keySaltLen : kMaxKeySalt;
    // A zero length is refused before encoding: encryption that is switched on without a key is an
    // error, not an offer with an empty "key".
    if (keyLen == 0 || QSP_BASE64Encode(srtp->local.keySalt, static_cast<int>(keyLen), &key) == 0 || key == nullptr) {
        RTC_LOG_ERR("keySalt base64 encode err");
        RtcJsonFree(crypto);
        QSP_BASE64Free(reinterpret_cast<void **>(&key));
        return MEDIA_CTRL_ERR_GENERAL;
    }
    // The wire type runs opposite to the flag: a non-zero frameType gives type 0 (frame
    // encryption) and zero gives type 1 (plain SRTP). The result is kept in ok, not returned at
    // once, so the key text is wiped and freed on failure as well.
    const bool ok =
        AddNumber(crypto, "type", frameType != 0 ? MEDIA_CTRL_WIRE_CRYPTO_FRAME : MEDIA_CTRL_WIRE_CRYPTO_SRTP) &&
        AddString(crypto, "method", "AES128-80") && AddString(crypto, "key", key);
    // The encoded key is secret: wipe the temporary text.
    explicit_bzero(key, strlen(key));
    QSP_BASE64Free(reinterpret_cast<void **>(&key));
    if (!ok) {
        RtcJsonFree(crypto);
        return MEDIA_CTRL_ERR_JSON;
    }
    RtcJsonAddItemToObject(root, "crypto", crypto);
    return MEDIA_CTRL_OK;
}

// Writes "audios" as an array with a single entry, "main", holding all valid codecs. root is
// touched only in the last step, so it gains nothing when the call fails.
uint32_t MediaCtrlEncodeAudiojson(const MediaCtrlAudioCap *audio, RtcJson *root)
{
    if (audio == nullptr || root == nullptr) {
        RTC_LOG_ERR("MediaCtrlEncodeAudiojson input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    RtcJson *audios = RtcJsonCreateArray();
    RtcJson *entry = RtcJsonCreateObject();
    RtcJson *codecs = RtcJsonCreateArray();
    // The three nodes are still separate here, so each has to be freed by itself.
    if (audios == nullptr || entry == nullptr || codecs == nullptr || !AppendAudioCodecs(*audio, codecs)) {
        RtcJsonFree(audios);
        RtcJsonFree(entry);
        RtcJsonFree(codecs);
        return MEDIA_CTRL_ERR_JSON;
    }
    // The codec list now belongs to entry, so the next failure branch frees only audios and entry.
    RtcJsonAddItemToObject(entry, "codecs", codecs);
    if (!AddString(entry, "content", "main") || !AddNumber(entry, "bandwidth", audio->bandwidth) ||
        !AddString(entry, "secCap", "netate")) {
        RtcJsonFree(audios);
        RtcJsonFree(entry);
        return MEDIA_CTRL_ERR_JSON;
    }
    RtcJsonAddItemToArray(audios, entry);
    RtcJsonAddItemToObject(root, "audios", audios);
    return MEDIA_CTRL_OK;
}

// Writes "videos" with six entries: one for each name in kVideoContents, all built from the same
// video capabilities, then "desktop" built from aux. Any entry that fails drops the whole array,
// and root stays without "videos".
uint32_t MediaCtrlEncodeVideojson(const MediaCtrlVideoCap *video, const MediaCtrlVideoCap *aux, RtcJson *root)
{
    if (video == nullptr || aux == nullptr || root == nullptr) {
        RTC_LOG_ERR("MediaCtrlEncodeVideojson input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    RtcJson *videos = RtcJsonCreateArray();
    if (videos == nullptr) {
        return MEDIA_CTRL_ERR_JSON;
    }
    // Read once, so all six entries carry the same type.
    const uint32_t pncType = g_mediaCfg.pncType;
    for (const char *content : kVideoContents) {
        RtcJson *entry = VideoEntry(*video, content, pncType, false);
        if (entry == nullptr) {
            // Frees the entries added in earlier rounds too, since the array owns them.
            RtcJsonFree(videos);
            return MEDIA_CTRL_ERR_JSON;
        }
        RtcJsonAddItemToArray(videos, entry);
    }
    RtcJson *auxEntry = VideoEntry(*aux, "desktop", pncType, true);
    if (auxEntry == nullptr) {
        RtcJsonFree(videos);
        return MEDIA_CTRL_ERR_JSON;
    }
    RtcJsonAddItemToArray(videos, auxEntry);
    RtcJsonAddItemToObject(root, "videos", videos);
    return MEDIA_CTRL_OK;
}

// Fills root in a fixed order: the plain members, then crypto, audio and, if asked for, video.
// root stays the caller's and is not rolled back: when audio fails, for example, it already holds
// the plain members and "crypto". After an error the caller should discard it.
uint32_t MediaCtrlEncodeSdpJson(uint32_t mediaFlags, uint32_t frameType, const MediaCtrlLocalSdp *local,
                                RtcJson *root, uint32_t ltrFrame)
{
    if (local == nullptr || root == nullptr) {
        RTC_LOG_ERR("MediaCtrlEncodeSdpJson input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    // Any non-zero ltrFrame becomes true, while frameType is written as the number given.
    if (!Add(root, "ltrFrame", RtcJsonCreateBool(ltrFrame != 0 ? 1 : 0)) ||
        !AddNumber(root, "frameType", frameType) || !AddString(root, "secCap", "sec3.0") ||
        !AddNumber(root, "bandwidths", local->bandwidths)) {
        return MEDIA_CTRL_ERR_JSON;
    }
    // Every failure of a part is reported as MEDIA_CTRL_ERR_JSON, so a key that cannot be encoded
    // does not show up here as MEDIA_CTRL_ERR_GENERAL.
    if (MediaCtrlEncodeCryptojson(&local->srtp, root, frameType) != MEDIA_CTRL_OK ||
        MediaCtrlEncodeAudiojson(&local->audio, root) != MEDIA_CTRL_OK) {
        return MEDIA_CTRL_ERR_JSON;
    }
    // Only bit 0 counts: flags of 3 add "videos", flags of 2 leave it out and still succeed.
    if ((mediaFlags & 0x1U) != 0 && MediaCtrlEncodeVideojson(&local->video, &local->aux, root) != MEDIA_CTRL_OK) {
        return MEDIA_CTRL_ERR_JSON;
    }
    return MEDIA_CTRL_OK;
}

}  // extern "C"
