/* The overlay packet header: version 1 (4 bytes: version/type, ttl, flags)
 * and version 0 (20-byte fixed part, then segment list, overlay or
 * multicast option and, unless the no-digest bit is set, a digest area).
 * Multi-byte fields are big-endian. */
#ifndef DODADA_OVERLAY_QTN_PKT_HDL_H
#define DODADA_OVERLAY_QTN_PKT_HDL_H

#include <netinet/in.h>
#include <stddef.h>
#include <stdint.h>

#define QTN_FLAG_S 0x0001u
#define QTN_FLAG_MEASURE_REQ 0x0002u
#define QTN_FLAG_MEASURE_RESP 0x0004u
#define QTN_FLAG_O 0x0010u
#define QTN_FLAG_G 0x0020u
#define QTN_MEASURE_BITS 0x0006u

#define QTN_V1_HEAD_LEN 4u
#define QTN_V0_FIXED_LEN 20u
#define QTN_OVERLAY_OPT_LEN 12u
#define QTN_MULTICAST_OPT_LEN 14u
#define QTN_DIGEST_LEN 32u
#define QTN_MAX_HEAD_AREA 60u

/* The header in memory. */
struct qtn_pkt_head_param {
    uint8_t version;
    uint8_t pkt_type;
    uint8_t ttl;
    uint16_t flags;
    uint32_t appid;
    uint8_t hmac_id;
    uint8_t no_digest;
    uint16_t payload_len;
    int8_t first_segment;
    int8_t segment_left;
    uint32_t word_a;
    uint32_t word_b;
    uint64_t gid;
    /* The overlay option as parsed: ports and destination address as the
     * option bytes stand (network order), the source address in network
     * order. */
    uint16_t overlay_src_port;
    uint16_t overlay_dst_port;
    uint32_t overlay_dst_ip;
    uint32_t overlay_src_ip;
};

void qtn_create_pkt_head_param(qtn_pkt_head_param *param, uint16_t flags, uint32_t wordA, uint32_t wordB,
                               uint16_t payloadLen, uint64_t gid, int signSwitch);

/* Writes the header at the start of buf; returns its length, or 0 when it
 * cannot be built (a digest would be needed) or does not fit in bufLen. */
uint32_t qtn_build_pkt_head(uint8_t *buf, size_t bufLen, const qtn_pkt_head_param *param,
                            const struct sockaddr_in *dst, const struct sockaddr_in *src, uint64_t bitmap);

/* Checks and parses the header of a received datagram of len bytes.
 * sender holds the address the datagram came from and is rewritten from the
 * overlay or multicast option. Returns 0 when rejected,
 * QTN_MEASURE_CONSUMED for a measurement packet (already handled), else the
 * header length (the payload runs from there to the end). */
uint32_t qtn_chk_and_parse_pkt_head(int sock, const uint8_t *data, uint32_t len, struct sockaddr_in *sender,
                                    uint8_t *version, int relay);

/* Big-endian helpers shared by the library's packet code. */
inline uint16_t qtn_get_be16(const uint8_t *p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
inline uint32_t qtn_get_be32(const uint8_t *p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
inline uint64_t qtn_get_be64(const uint8_t *p)
{
    return (static_cast<uint64_t>(qtn_get_be32(p)) << 32) | qtn_get_be32(p + 4);
}
inline void qtn_put_be16(uint8_t *p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline void qtn_put_be32(uint8_t *p, uint32_t v)
{
    qtn_put_be16(p, static_cast<uint16_t>(v >> 16));
    qtn_put_be16(p + 2, static_cast<uint16_t>(v));
}
inline void qtn_put_be64(uint8_t *p, uint64_t v)
{
    qtn_put_be32(p, static_cast<uint32_t>(v >> 32));
    qtn_put_be32(p + 4, static_cast<uint32_t>(v));
}

#endif
