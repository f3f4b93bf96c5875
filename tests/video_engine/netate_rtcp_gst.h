// Test helper: GStreamer's RTCP buffer functions as an independent reader
// and writer of RTCP compounds for the network adaptation's RTCP tests.
#ifndef DODADA_TESTS_VIDEO_ENGINE_NETATE_RTCP_GST_H
#define DODADA_TESTS_VIDEO_ENGINE_NETATE_RTCP_GST_H

#include <gst/gst.h>
#include <gst/rtp/gstrtcpbuffer.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace netate_gst {

using Bytes = std::vector<uint8_t>;

// Turns RTCP compounds into plain structs and back through GStreamer, so that tests can check the
// network adaptation against a second implementation. GstRead validates the bytes, maps a copy of
// them and flattens each packet into a GstPacket; GstWrite lets callbacks fill a mapped buffer and
// returns the finished bytes. gst_init has to run before either of them, which a test binary gets
// by registering GstRtcpEnvironment. A refused compound or a failed RTCP mapping is recorded as a
// test failure and gives an empty vector, so the calling test keeps running.
class GstRtcpEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // No plugins are needed: the RTCP reader is a library call.
        setenv("GST_REGISTRY_DISABLE", "yes", 1);
        // The variable has to be set before this call, because GStreamer looks at it while it
        // initialises.
        gst_init(nullptr, nullptr);
    }
};

// The field order matches the output arguments of gst_rtcp_packet_get_rb, and GstRead fills the
// struct by position, so the two must change together.
struct GstReportBlock {
    uint32_t ssrc;
    uint8_t fraction;
    int32_t lost;
    uint32_t extHighest;
    uint32_t jitter;
    uint32_t lsr;
    uint32_t dlsr;
};

// One packet of a compound as GStreamer reads it.
struct GstPacket {
    // Fields that the packet's type does not carry keep these defaults, so a zero or an empty
    // container can also mean "not present".
    GstRTCPType type = GST_RTCP_TYPE_INVALID;
    uint32_t count = 0;  // the header's count field (FMT for feedback)
    uint32_t ssrc = 0;   // sender SSRC
    uint32_t mediaSsrc = 0;
    uint64_t ntp = 0;
    uint32_t rtpTime = 0;
    uint32_t packets = 0;
    uint32_t octets = 0;
    std::vector<GstReportBlock> blocks;
    std::string cname;
    Bytes fci;
    std::string appName;
    Bytes appData;
};

// Validated by GStreamer and walked packet by packet; a failure when
// GStreamer refuses the compound.
inline std::vector<GstPacket> GstRead(const uint8_t *data, size_t size)
{
    std::vector<GstPacket> packets;
    // This is the check for full compounds, so the first packet must be an SR or RR; a lone
    // feedback packet is refused.
    if (!gst_rtcp_buffer_validate_data(const_cast<uint8_t *>(data), static_cast<guint>(size))) {
        // An ASSERT macro returns void and cannot be used in a function with a result, hence the
        // recorded failure and the early return.
        ADD_FAILURE() << "GStreamer refuses the compound";
        return packets;
    }
    GstBuffer *buffer = gst_rtcp_buffer_new_copy_data(data, static_cast<guint>(size));
    GstRTCPBuffer rtcp = GST_RTCP_BUFFER_INIT;
    if (!gst_rtcp_buffer_map(buffer, GST_MAP_READ, &rtcp)) {
        gst_buffer_unref(buffer);
        ADD_FAILURE() << "not mapped";
        return packets;
    }
    GstRTCPPacket p;
    // p is a cursor into the mapped buffer, so the mapping has to last until the loop has ended.
    for (gboolean more = gst_rtcp_buffer_get_first_packet(&rtcp, &p); more; more = gst_rtcp_packet_move_to_next(&p)) {
        GstPacket out;
        out.type = gst_rtcp_packet_get_type(&p);
        out.count = gst_rtcp_packet_get_count(&p);
        switch (out.type) {
            case GST_RTCP_TYPE_SR:
            case GST_RTCP_TYPE_RR:
                if (out.type == GST_RTCP_TYPE_SR) {
                    guint64 ntp;
                    guint32 ssrc, rtp, pkts, octets;
                    gst_rtcp_packet_sr_get_sender_info(&p, &ssrc, &ntp, &rtp, &pkts, &octets);
                    out.ssrc = ssrc;
                    out.ntp = ntp;
                    out.rtpTime = rtp;
                    out.packets = pkts;
                    out.octets = octets;
                } else {
                    out.ssrc = gst_rtcp_packet_rr_get_ssrc(&p);
                }
                for (guint i = 0; i < gst_rtcp_packet_get_rb_count(&p); ++i) {
                    GstReportBlock b{};
                    guint32 ssrc, ext, jitter, lsr, dlsr;
                    guint8 fraction;
                    gint32 lost;
                    gst_rtcp_packet_get_rb(&p, i, &ssrc, &fraction, &lost, &ext, &jitter, &lsr, &dlsr);
                    b = GstReportBlock{ssrc, fraction, lost, ext, jitter, lsr, dlsr};
                    out.blocks.push_back(b);
                }
                break;
            case GST_RTCP_TYPE_SDES:
                // Only the first entry of the first chunk is looked at: cname stays empty when
                // another item comes before the CNAME.
                if (gst_rtcp_packet_sdes_first_entry(&p)) {
                    out.ssrc = gst_rtcp_packet_sdes_get_ssrc(&p);
                    GstRTCPSDESType type;
                    guint8 length;
                    guint8 *item;
                    if (gst_rtcp_packet_sdes_get_entry(&p, &type, &length, &item) && type == GST_RTCP_SDES_CNAME) {
                        out.cname.assign(reinterpret_cast<const char *>(item), length);
                    }
                }
                break;
            case GST_RTCP_TYPE_BYE:
                out.ssrc = gst_rtcp_packet_bye_get_nth_ssrc(&p, 0);
                break;
            case GST_RTCP_TYPE_RTPFB:
            case GST_RTCP_TYPE_PSFB: {
                out.ssrc = gst_rtcp_packet_fb_get_sender_ssrc(&p);
                out.mediaSsrc = gst_rtcp_packet_fb_get_media_ssrc(&p);
                const guint8 *fci = gst_rtcp_packet_fb_get_fci(&p);
                // The FCI length counts 32-bit words, so a length of 2 copies 8 bytes.
                out.fci.assign(fci, fci + 4 * gst_rtcp_packet_fb_get_fci_length(&p));
                break;
            }
            case GST_RTCP_TYPE_APP: {
                out.ssrc = gst_rtcp_packet_app_get_ssrc(&p);
                out.appName.assign(gst_rtcp_packet_app_get_name(&p), 4);  // not terminated
                const guint8 *appData = gst_rtcp_packet_app_get_data(&p);
                const guint words = gst_rtcp_packet_app_get_data_length(&p);
                if (appData != nullptr) {
                    out.appData.assign(appData, appData + 4 * words);
                }
                break;
            }
            default:
                break;
        }
        // Packets of a type without a case above are kept too, with type and count only, so
        // indexes in the result match positions in the compound.
        packets.push_back(out);
    }
    gst_rtcp_buffer_unmap(&rtcp);
    gst_buffer_unref(buffer);
    return packets;
}

inline std::vector<GstPacket> GstRead(const Bytes &bytes)
{
    return GstRead(bytes.data(), bytes.size());
}

// A compound written by GStreamer: each function adds one packet.
inline Bytes GstWrite(const std::vector<std::function<void(GstRTCPBuffer *)>> &adders)
{
    // 1500 bytes is the room for all packets together; adding a packet that does not fit fails
    // inside the callback.
    GstBuffer *buffer = gst_rtcp_buffer_new(1500);
    Bytes out;
    {
        GstRTCPBuffer rtcp = GST_RTCP_BUFFER_INIT;
        if (!gst_rtcp_buffer_map(buffer, GST_MAP_READWRITE, &rtcp)) {
            gst_buffer_unref(buffer);
            ADD_FAILURE() << "not mapped";
            return out;
        }
        for (const auto &add : adders) {
            add(&rtcp);
        }
        // Unmapping after a write trims the buffer to the bytes really added, so it has to come
        // before the buffer is mapped again for copying.
        gst_rtcp_buffer_unmap(&rtcp);
    }
    GstMapInfo map;
    if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        out.assign(map.data, map.data + map.size);
        gst_buffer_unmap(buffer, &map);
    }
    gst_buffer_unref(buffer);
    return out;
}

}  // namespace netate_gst

#endif
