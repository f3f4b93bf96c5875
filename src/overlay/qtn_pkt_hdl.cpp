#include "overlay/qtn_pkt_hdl.h"

#include <cstring>

#include "overlay/qtn_api.h"
#include "overlay/qtn_endpoint_ctrl.h"
#include "overlay/qtn_log.h"
#include "overlay/qtn_multicast_list_storage.h"

namespace {

constexpr uint32_t kBroadcast = 0xFFFFFFFFu;
constexpr uint32_t kMaxSegments = 4;

bool IsMeasurePacket(uint16_t flags)
{
    return (flags & QTN_FLAG_O) != 0 && (flags & QTN_MEASURE_BITS) != 0;
}

}  // namespace

void qtn_create_pkt_head_param(qtn_pkt_head_param *param, uint16_t flags, uint32_t wordA, uint32_t wordB,
                               uint16_t payloadLen, uint64_t gid, int signSwitch)
{
    *param = qtn_pkt_head_param{};
    param->version = 1;
    param->pkt_type = 0;
    param->ttl = 255;
    param->flags = flags;
    if (qtn_endpoint_appid_configured()) {
        param->appid = qtn_endpoint_appid();
        param->hmac_id = qtn_endpoint_hmac_id();
    }
    param->no_digest = signSwitch == 1 ? 0 : 1;
    param->payload_len = payloadLen;
    param->first_segment = -1;
    param->segment_left = -1;
    if (flags == 0x0013) {
        param->first_segment = 1;
        param->segment_left = 0;
    }
    param->word_a = wordA;
    param->word_b = wordB;
    if ((flags & QTN_FLAG_G) != 0) {
        param->gid = gid;
        param->word_a = static_cast<uint32_t>(gid >> 32);
        param->word_b = static_cast<uint32_t>(gid);
    }
}

uint32_t qtn_build_pkt_head(uint8_t *buf, size_t bufLen, const qtn_pkt_head_param *param,
                            const struct sockaddr_in *dst, const struct sockaddr_in *src, uint64_t bitmap)
{
    // The largest header: fixed part, two segment words, overlay option, digest.
    if (bufLen < QTN_V0_FIXED_LEN + 8 + QTN_MULTICAST_OPT_LEN + QTN_DIGEST_LEN) {
        return 0;
    }
    buf[0] = static_cast<uint8_t>((param->pkt_type << 4) | (param->version & 0x0F));
    buf[1] = param->ttl;
    qtn_put_be16(buf + 2, param->flags);
    if (param->no_digest == 1 && param->version == 1) {
        QTN_LOG(QTNLOG_DBG, "version 1 head needn't signature, head len:%u", QTN_V1_HEAD_LEN);
        return QTN_V1_HEAD_LEN;
    }
    buf[4] = static_cast<uint8_t>(param->appid >> 16);
    buf[5] = static_cast<uint8_t>(param->appid >> 8);
    buf[6] = static_cast<uint8_t>(param->appid);
    buf[7] = static_cast<uint8_t>((param->no_digest != 0 ? 0x80 : 0x00) | (param->hmac_id & 0x7F));
    qtn_put_be16(buf + 8, param->payload_len);
    buf[10] = static_cast<uint8_t>(param->first_segment);
    buf[11] = static_cast<uint8_t>(param->segment_left);
    qtn_put_be32(buf + 12, param->word_a);
    qtn_put_be32(buf + 16, param->word_b);
    uint32_t len = QTN_V0_FIXED_LEN;
    if ((param->flags & QTN_FLAG_O) != 0) {
        uint32_t start = QTN_V0_FIXED_LEN;
        if (param->flags == 0x0013) {
            std::memset(buf + start, 0, 8);
            start += 8;
        }
        uint8_t *opt = buf + start;
        std::memcpy(opt, &src->sin_port, 2);
        std::memcpy(opt + 2, &dst->sin_port, 2);
        std::memcpy(opt + 4, &dst->sin_addr.s_addr, 4);
        std::memcpy(opt + 8, &src->sin_addr.s_addr, 4);
        len = start + QTN_OVERLAY_OPT_LEN;
    }
    if ((param->flags & QTN_FLAG_G) != 0) {
        qtn_put_be64(buf + 12, param->gid);
        uint8_t *opt = buf + len;
        std::memcpy(opt, &src->sin_port, 2);
        std::memcpy(opt + 2, &src->sin_addr.s_addr, 4);
        qtn_put_be64(opt + 6, bitmap);
        len += QTN_MULTICAST_OPT_LEN;
    }
    if (param->no_digest == 1) {
        QTN_LOG(QTNLOG_DBG, "head needn't signature, head len:%u", len);
        return len;
    }
    // A signed header needs a digest, which this library does not compute:
    // signed headers are never sent.
    std::memset(buf + len, 0, QTN_DIGEST_LEN);
    QTN_LOG(QTNLOG_WARN, "head digest cal failed");
    return 0;
}

namespace {

bool qtn_create_pkt_head_param_chk(uint32_t len)
{
    if (len < QTN_V1_HEAD_LEN + 1 || len > QTN_MAX_DATAGRAM_LEN) {
        QTN_LOG(QTNLOG_WARN, "data len:%u too short or too long", len);
        return false;
    }
    return true;
}

bool qtn_chk_hdr_version(uint8_t version)
{
    if (version >= 2) {
        QTN_LOG(QTNLOG_WARN, "version:%hhu not support", version);
        return false;
    }
    return true;
}

uint32_t qtn_hdl_pkt_version1(uint16_t flags, int relay)
{
    if (IsMeasurePacket(flags)) {
        if ((flags & QTN_MEASURE_BITS) == QTN_FLAG_MEASURE_RESP) {
            QTN_LOG(QTNLOG_DBG, "recv an measure response packet!");
        } else {
            QTN_LOG(QTNLOG_DBG, "recv an measure request packet!");
        }
        return QTN_MEASURE_CONSUMED;
    }
    if (relay == 1) {
        QTN_LOG(QTNLOG_WARN, "recv qtnp packet with version 1 while digest is needed, that is not correct.");
        return 0;
    }
    return QTN_V1_HEAD_LEN;
}

bool qtn_hdr_payload_len_chk(const qtn_pkt_head_param &head, uint32_t len)
{
    const uint16_t payloadLen = head.payload_len;
    if (payloadLen == 0 || payloadLen >= len) {
        QTN_LOG(QTNLOG_WARN, "payload_len:%hu err, 0 or bigger than buf len:%u", payloadLen, len);
        return false;
    }
    if (payloadLen > QTN_MAX_PAYLOAD_LEN) {
        QTN_LOG(QTNLOG_WARN, "payload_len:%hu err, threshold %u", payloadLen, QTN_MAX_PAYLOAD_LEN);
        return false;
    }
    if (len - payloadLen > QTN_MAX_HEAD_AREA) {
        QTN_LOG(QTNLOG_WARN, "payload_len:%hu, buf:%u, head and option bigger than threshold:%u", payloadLen, len,
                QTN_MAX_HEAD_AREA);
        return false;
    }
    const uint32_t least = payloadLen + (head.no_digest == 1 ? QTN_V0_FIXED_LEN : QTN_DIGEST_LEN);
    if (least > len) {
        QTN_LOG(QTNLOG_WARN, "payload_len:%hu err, buf len:%u", payloadLen, len);
        return false;
    }
    return true;
}

// Length of the segment list, or -1 when it is malformed.
int qtn_parse_segments(const qtn_pkt_head_param &head, uint32_t optArea)
{
    if ((head.flags & QTN_FLAG_S) == 0 || head.first_segment == -1 || head.segment_left == -1) {
        return 0;
    }
    if (head.first_segment < head.segment_left) {
        QTN_LOG(QTNLOG_WARN, "first_segment:%hhd shouldn't less than segment_left:%hhd", head.first_segment,
                head.segment_left);
        return -1;
    }
    const int words = head.first_segment + 1;
    if (words > static_cast<int>(kMaxSegments) || static_cast<uint32_t>(words) * 4 > optArea) {
        QTN_LOG(QTNLOG_WARN, "segment_left:%hhd err, threshold %u", head.segment_left, kMaxSegments - 1);
        return -1;
    }
    return words * 4;
}

bool qtn_parse_multicast(const uint8_t *opt, uint32_t optSize, struct sockaddr_in *sender)
{
    if (optSize < QTN_MULTICAST_OPT_LEN) {
        QTN_LOG(QTNLOG_WARN, "opt size is less than overlay size");
        return false;
    }
    uint16_t port;
    uint32_t ip;
    std::memcpy(&port, opt, 2);
    std::memcpy(&ip, opt + 2, 4);
    if (ip == 0 || ip == kBroadcast) {
        QTN_LOG(QTNLOG_WARN, "invalid multicast src_ip error");
        return false;
    }
    if (port == 0) {
        QTN_LOG(QTNLOG_WARN, "invalid multicast src_port error");
        return false;
    }
    sender->sin_addr.s_addr = ip;
    sender->sin_port = port;
    return true;
}

bool qtn_chk_measure_head_overlay(const qtn_pkt_head_param &head)
{
    if (head.overlay_src_ip != 0) {
        QTN_LOG(QTNLOG_WARN, "invalid measure overlay src_ip error");
        return false;
    }
    if (head.overlay_dst_ip != 0) {
        QTN_LOG(QTNLOG_WARN, "invalid measure overlay dst_ip error");
        return false;
    }
    if (head.overlay_src_port != 0 || head.overlay_dst_port != 0) {
        QTN_LOG(QTNLOG_WARN, "invalid measure overlay port error");
        return false;
    }
    return true;
}

bool qtn_chk_head_overlay(const qtn_pkt_head_param &head)
{
    if (head.overlay_src_ip == 0) {
        QTN_LOG(QTNLOG_WARN, "invalid overlay src_ip error");
        return false;
    }
    if (head.overlay_dst_ip == 0 || head.overlay_dst_ip == kBroadcast) {
        QTN_LOG(QTNLOG_WARN, "invalid overlay dst_ip error");
        return false;
    }
    if (head.overlay_src_port == 0 || head.overlay_dst_port == 0) {
        QTN_LOG(QTNLOG_WARN, "invalid overlay port error");
        return false;
    }
    return true;
}

bool qtn_parse_overlay(const uint8_t *opt, uint32_t optSize, qtn_pkt_head_param *head, struct sockaddr_in *sender)
{
    if (optSize < QTN_OVERLAY_OPT_LEN) {
        QTN_LOG(QTNLOG_WARN, "opt size is less than overlay size");
        return false;
    }
    std::memcpy(&head->overlay_src_port, opt, 2);
    std::memcpy(&head->overlay_dst_port, opt + 2, 2);
    std::memcpy(&head->overlay_dst_ip, opt + 4, 4);
    std::memcpy(&head->overlay_src_ip, opt + 8, 4);
    if (head->flags == 0x0015) {
        return qtn_chk_measure_head_overlay(*head);
    }
    if (!qtn_chk_head_overlay(*head)) {
        return false;
    }
    if (head->overlay_src_ip == kBroadcast) {
        // The sender did not know its own address: the record takes the
        // address the datagram arrived from.
        head->overlay_src_ip = sender->sin_addr.s_addr;
        head->overlay_src_port = sender->sin_port;
    } else {
        sender->sin_addr.s_addr = head->overlay_src_ip;
        sender->sin_port = head->overlay_src_port;
    }
    return true;
}

// Option area after the fixed part; false when the datagram is rejected.
bool qtn_parse_head_opts(const uint8_t *opts, uint32_t optArea, qtn_pkt_head_param *head,
                         struct sockaddr_in *sender)
{
    const int segLen = qtn_parse_segments(*head, optArea);
    if (segLen < 0) {
        QTN_LOG(QTNLOG_WARN, "S option err");
        return false;
    }
    const uint8_t *opt = opts + segLen;
    const uint32_t optSize = optArea - static_cast<uint32_t>(segLen);
    uint32_t used = static_cast<uint32_t>(segLen);
    if ((head->flags & QTN_FLAG_G) != 0) {
        if (!qtn_parse_multicast(opt, optSize, sender)) {
            QTN_LOG(QTNLOG_WARN, "G option err");
            return false;
        }
        used += QTN_MULTICAST_OPT_LEN;
    } else if ((head->flags & QTN_FLAG_O) != 0) {
        if (!qtn_parse_overlay(opt, optSize, head, sender)) {
            QTN_LOG(QTNLOG_WARN, "O option err");
            return false;
        }
        used += QTN_OVERLAY_OPT_LEN;
    } else {
        QTN_LOG(QTNLOG_INFO, "no overlay info");
        QTN_LOG(QTNLOG_WARN, "O option err");
        return false;
    }
    if (used != optArea) {
        QTN_LOG(QTNLOG_WARN, "head options area has other unidentifiable data");
    }
    return true;
}

uint32_t qtn_hdl_pkt_version0(int sock, const uint8_t *data, uint32_t len, qtn_pkt_head_param *head,
                              struct sockaddr_in *sender)
{
    if (head->no_digest == 0 && head->hmac_id != qtn_endpoint_hmac_id()) {
        QTN_LOG(QTNLOG_WARN, "hmac_id::%hhu not match", head->hmac_id);
        return 0;
    }
    if ((head->flags & QTN_FLAG_O) != 0 && (head->flags & QTN_FLAG_G) != 0) {
        QTN_LOG(QTNLOG_WARN, "recv a pkt with error flags:O|G");
        return 0;
    }
    const struct sockaddr_in arrivedFrom = *sender;
    const uint32_t optArea = len - QTN_V0_FIXED_LEN - head->payload_len;
    if (!qtn_parse_head_opts(data + QTN_V0_FIXED_LEN, optArea, head, sender)) {
        return 0;
    }
    if ((head->flags & QTN_FLAG_G) != 0 && qtn_multicast_is_subscribing(head->gid) == 0) {
        QTN_LOG(QTNLOG_WARN, "recv a multicast pkt with gid:%llu is not in subscribing",
                static_cast<unsigned long long>(head->gid));
        return 0;
    }
    if (IsMeasurePacket(head->flags)) {
        qtn_hdl_measure_pkt(sock, head, data + (len - head->payload_len), head->payload_len, &arrivedFrom);
        return QTN_MEASURE_CONSUMED;
    }
    return len - head->payload_len;
}

}  // namespace

uint32_t qtn_chk_and_parse_pkt_head(int sock, const uint8_t *data, uint32_t len, struct sockaddr_in *sender,
                                    uint8_t *version, int relay)
{
    if (!qtn_create_pkt_head_param_chk(len)) {
        return 0;
    }
    const uint8_t headVersion = data[0] & 0x0F;
    if (!qtn_chk_hdr_version(headVersion)) {
        return 0;
    }
    const uint16_t flags = qtn_get_be16(data + 2);
    if (headVersion == 1) {
        *version = 1;
        QTN_LOG(QTNLOG_DBG, "parse current version: %hhu", headVersion);
        return qtn_hdl_pkt_version1(flags, relay);
    }
    if (len < QTN_V0_FIXED_LEN) {
        // Too short to hold the fixed part: the payload length check below
        // rejects it with the same message a bad length gets.
        QTN_LOG(QTNLOG_WARN, "payload_len:%hu err, 0 or bigger than buf len:%u", static_cast<uint16_t>(0), len);
        return 0;
    }
    qtn_pkt_head_param head{};
    head.version = 0;
    head.pkt_type = static_cast<uint8_t>(data[0] >> 4);
    head.ttl = data[1];
    head.flags = flags;
    head.appid = (static_cast<uint32_t>(data[4]) << 16) | (static_cast<uint32_t>(data[5]) << 8) | data[6];
    head.no_digest = static_cast<uint8_t>(data[7] >> 7);
    head.hmac_id = data[7] & 0x7F;
    head.payload_len = qtn_get_be16(data + 8);
    head.first_segment = static_cast<int8_t>(data[10]);
    head.segment_left = static_cast<int8_t>(data[11]);
    head.word_a = qtn_get_be32(data + 12);
    head.word_b = qtn_get_be32(data + 16);
    if ((flags & QTN_FLAG_G) != 0) {
        head.gid = qtn_get_be64(data + 12);
    }
    if (!qtn_hdr_payload_len_chk(head, len)) {
        return 0;
    }
    *version = 0;
    return qtn_hdl_pkt_version0(sock, data, len, &head, sender);
}
