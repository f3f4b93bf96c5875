// The compound RTCP split, the TMMBR/TMMBN builders and the hybrid-ARQ
// extension filler. Compound fixtures are built here block by block; every
// split output and every built packet is read back by GStreamer's RTCP
// reader, and MxTBR words are decoded by RFC 5104 here.
#include <gst/gst.h>
#include <gst/rtp/gstrtcpbuffer.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "media_layer/packet/media_video_rtcp_build.h"
#include "media_layer/packet/media_video_rtcp_parse.h"
#include "media_layer/packet/media_video_rtcp_split.h"
#include "media_layer/packet/media_video_packet_steps.h"
#include "media_layer/packet/media_video_rtp_ext.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The SSRCs repeat one octet, so the fixtures below can spell them as plain octet lists whatever
// the byte order. The low four bits of kSender are 0, which makes its sender info SenderInfo(0).
constexpr uint32_t kSender = 0xA0A0A0A0;
constexpr uint32_t kS1 = 0x01010101;
constexpr uint32_t kS2 = 0x02020202;
constexpr uint32_t kS3 = 0x03030303;

// Network byte order: the shifts are 24, 16, 8 and 0, so the most significant octet goes first.
void Put32(Bytes &b, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        b.push_back(static_cast<uint8_t>(v >> (24 - 8 * i)));
    }
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// Header with the length field computed from the body (or forced).
Bytes Block(uint8_t first, uint8_t type, const Bytes &body, int forcedWords = -1)
{
    // RTCP counts 32-bit words without the first one: a body of 4 octets gives 8 / 4 - 1 = 1. The
    // division rounds down, so a body must be a multiple of 4. The default is -1 rather than 0
    // because 0 is itself a length a caller may want to force.
    const uint32_t words = forcedWords >= 0 ? static_cast<uint32_t>(forcedWords) : (4 + body.size()) / 4 - 1;
    Bytes b = {first, type, static_cast<uint8_t>(words >> 8), static_cast<uint8_t>(words)};
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// The 20 octets after the sender's SSRC in an SR. They are made of the seed, so a split that
// copied them from another place would show: seed 0 gives the words 0 to 4, seed 1 gives 1000 to
// 1004.
Bytes SenderInfo(uint32_t seed)
{
    Bytes b;
    for (uint32_t i = 0; i < 5; ++i) {
        Put32(b, seed * 1000 + i);
    }
    return b;
}

// A 24-octet report block: the SSRC, then five words derived from its low octet. For kS2 they are
// 2 * 16 = 32 up to 36, so a block that ends up under the wrong stream is noticed by its content
// as well.
Bytes Report(uint32_t ssrc)
{
    Bytes b;
    Put32(b, ssrc);
    for (uint32_t i = 0; i < 5; ++i) {
        Put32(b, (ssrc & 0xFF) * 16 + i);
    }
    return b;
}

// The declared count replaces just the count in the first octet. The length field still matches
// the real body, which lets a case announce more report blocks than it holds.
Bytes Sr(uint32_t sender, const std::vector<uint32_t> &reports, int declared = -1)
{
    Bytes body;
    Put32(body, sender);
    // The seed is the low four bits of the sender, so 0xA0A0A0A0 and 0xB0B0B0B0 both get seed 0
    // and their packets differ in the sender SSRC alone.
    const Bytes info = SenderInfo(sender & 0xF);
    body.insert(body.end(), info.begin(), info.end());
    for (uint32_t r : reports) {
        const Bytes rb = Report(r);
        body.insert(body.end(), rb.begin(), rb.end());
    }
    const uint32_t count = declared >= 0 ? static_cast<uint32_t>(declared) : static_cast<uint32_t>(reports.size());
    return Block(static_cast<uint8_t>(0x80 | count), 200, body);
}

// The report count shares its octet with the version and padding bits and has five bits, so more
// than 31 reports would spill into them.
Bytes Rr(uint32_t sender, const std::vector<uint32_t> &reports)
{
    Bytes body;
    Put32(body, sender);
    for (uint32_t r : reports) {
        const Bytes rb = Report(r);
        body.insert(body.end(), rb.begin(), rb.end());
    }
    return Block(static_cast<uint8_t>(0x80 | reports.size()), 201, body);
}

// One CNAME chunk, zero-terminated and padded.
Bytes Sdes(uint32_t ssrc, const std::string &cname)
{
    Bytes body;
    Put32(body, ssrc);
    body.push_back(1);
    body.push_back(static_cast<uint8_t>(cname.size()));
    body.insert(body.end(), cname.begin(), cname.end());
    // Runs at least once, because the item list needs an ending zero even when the text already
    // fills a word. With 11 characters the body is 17 octets and gets 3 zeros; with 10 it is 16
    // and gets 4.
    do {
        body.push_back(0);
    } while (body.size() % 4 != 0);
    return Block(0x81, 202, body);
}

Bytes Bye(uint32_t ssrc)
{
    Bytes body;
    Put32(body, ssrc);
    return Block(0x81, 203, body);
}

// The generic NACK entry: pid is a lost sequence number, and bit n of blp adds pid + n + 1. For
// example pid 100 with blp 0x0005 names 100, 101 and 103.
Bytes Nack(uint32_t media, uint16_t pid, uint16_t blp)
{
    Bytes body;
    Put32(body, kSender);
    Put32(body, media);
    Put32(body, static_cast<uint32_t>(pid) << 16 | blp);
    return Block(0x81, 205, body);
}

// The media SSRC of the header is 0 because a FIR names its targets in its entries, 8 octets each.
// The split therefore has to look into the entries to learn the stream.
Bytes Fir(const std::vector<uint32_t> &ssrcs)
{
    Bytes body;
    Put32(body, kSender);
    Put32(body, 0);
    for (uint32_t s : ssrcs) {
        Put32(body, s);
        Put32(body, 0x07000000);  // sequence number 7
    }
    return Block(0x84, 206, body);
}

// One bandwidth entry in wire terms. The rate is mantissa * 2^exponent in bit/s; the fields have
// 17 and 6 bits, and larger values would run into their neighbours when packed.
struct Tmmb {
    uint32_t ssrc;
    uint32_t exponent;
    uint32_t mantissa;
};

// Format 3 is the request and format 4 the notification; both share the entry layout. The low nine
// bits of the second word, the overhead, stay 0.
Bytes TmmbBlock(uint8_t fmt, const std::vector<Tmmb> &entries)
{
    Bytes body;
    Put32(body, kSender);
    Put32(body, 0);
    for (const Tmmb &e : entries) {
        Put32(body, e.ssrc);
        Put32(body, e.exponent << 26 | e.mantissa << 9);
    }
    return Block(static_cast<uint8_t>(0x80 | fmt), 205, body);
}

// The RTP stack's ARQ block: 84 bytes, length at 4, media SSRC at 40.
Bytes Arq(uint32_t media, uint16_t base, uint32_t mask)
{
    // The first octet has no RTCP version bits, which is how this block differs from the packets
    // around it in a compound. Octet 4 stays 0 as the high half of the length, and the base
    // sequence number and its mask sit at 34 and 36.
    Bytes b(84, 0);
    b[0] = 0x01;
    b[1] = 'A';
    b[2] = 'R';
    b[3] = 'Q';
    b[5] = 84;
    b[34] = static_cast<uint8_t>(base >> 8);
    b[35] = static_cast<uint8_t>(base);
    for (int i = 0; i < 4; ++i) {
        b[36 + i] = static_cast<uint8_t>(mask >> (24 - 8 * i));
        b[40 + i] = static_cast<uint8_t>(media >> (24 - 8 * i));
    }
    return b;
}

// An extended report (XR, type 207 with the version bits, unlike the ARQ
// block) of the given blocks: type, a zero byte, the length in words, the
// body.
Bytes XrBlock(uint8_t type, const Bytes &body)
{
    // Unlike the outer packet, an XR block counts its body alone with no minus one: 8 octets give
    // 2, 12 octets give 3. The division binds tighter than the shift, so the first octet is the
    // high half of the word count.
    Bytes b = {type, 0, static_cast<uint8_t>(body.size() / 4 >> 8), static_cast<uint8_t>(body.size() / 4)};
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

Bytes Xr(uint32_t sender, const std::vector<Bytes> &blocks)
{
    Bytes body;
    Put32(body, sender);
    for (const Bytes &b : blocks) {
        body.insert(body.end(), b.begin(), b.end());
    }
    return Block(0x80, 207, body);
}

// A receiver reference time: an NTP timestamp as a word of seconds and a word of fraction.
Bytes RrtrBlock()
{
    Bytes body;
    Put32(body, 0x83AA7E80);
    Put32(body, 0x40000000);
    return XrBlock(4, body);
}

// One DLRR entry. Its second word is the middle 32 bits of the timestamp in RrtrBlock(), as an
// answer to that block would carry them, and the third is a delay in units of 1/65536 second, here
// half a second.
Bytes DlrrBlock(uint32_t receiver)
{
    Bytes body;
    Put32(body, receiver);
    Put32(body, 0x7E804000);
    Put32(body, 0x8000);
    return XrBlock(5, body);
}

// A loss report (Loss RLE, type 1) of the video engine's RTP stack.
Bytes LossRleBlock(uint32_t source)
{
    Bytes body;
    Put32(body, source);
    // Two 16-bit halves, the first and the end sequence number of the reported range: 0x0064 is
    // 100 and 0x0082 is 130.
    Put32(body, 0x00640082);
    Put32(body, 0xFFFFC000);
    return XrBlock(1, body);
}

// The per-report packets the split makes: a one-block SR or RR under the
// sender's head.
Bytes SrOf(uint32_t sender, uint32_t report)
{
    Bytes b = Sr(sender, {report});
    return b;
}

Bytes FirOf(uint32_t ssrc)
{
    return Fir({ssrc});
}

// RFC 5104 MxTBR decoding, in bit/s.
uint64_t DecodeMxTbr(uint32_t word)
{
    // Widened before the shift, since a 17-bit mantissa moved left does not fit 32 bits for larger
    // exponents. The tests decode with this and not with RtcpMxTbrToKbps, so an error in the code
    // under test cannot hide itself.
    return static_cast<uint64_t>((word >> 9) & 0x1FFFF) << (word >> 26);
}

// ---- GStreamer's reading of a compound ----

struct GstBlock {
    GstRTCPType type;
    uint32_t ssrc;       // sender SSRC (or chunk SSRC of SDES)
    uint32_t mediaSsrc;  // feedback only
    Bytes fci;           // feedback only
    std::vector<uint32_t> reports;
};

// A global environment, so GStreamer is set up once before the first test of the program and not
// for each fixture.
class GstRtcp : public ::testing::Environment {
public:
    void SetUp() override
    {
        // No plugins are needed: the RTCP reader is a library call.
        setenv("GST_REGISTRY_DISABLE", "yes", 1);
        gst_init(nullptr, nullptr);
    }
};

// Registration happens while the statics are initialised, before the tests run. googletest takes
// ownership of the object, so nothing here deletes it, and the pointer exists merely to give the
// call a place.
[[maybe_unused]] ::testing::Environment *const kGstEnv = ::testing::AddGlobalTestEnvironment(new GstRtcp);

// Validated by GStreamer and walked block by block; empty and a failure
// when GStreamer refuses the compound.
std::vector<GstBlock> GstRead(const Bytes &packet)
{
    std::vector<GstBlock> blocks;
    // The cast just satisfies the C signature. This is an EXPECT, so the walk below still runs
    // after a refusal, and its result helps to see what went wrong.
    EXPECT_TRUE(gst_rtcp_buffer_validate_data(const_cast<uint8_t *>(packet.data()), static_cast<guint>(packet.size())))
        << "GStreamer refuses the compound";
    // The buffer holds its own copy, so the packet may go away. Both ways out of the function have
    // to drop the reference taken here.
    GstBuffer *buffer = gst_rtcp_buffer_new_copy_data(packet.data(), static_cast<guint>(packet.size()));
    GstRTCPBuffer rtcp = GST_RTCP_BUFFER_INIT;
    if (!gst_rtcp_buffer_map(buffer, GST_MAP_READ, &rtcp)) {
        gst_buffer_unref(buffer);
        ADD_FAILURE() << "not mapped";
        return blocks;
    }
    GstRTCPPacket p;
    for (gboolean more = gst_rtcp_buffer_get_first_packet(&rtcp, &p); more; more = gst_rtcp_packet_move_to_next(&p)) {
        GstBlock b{gst_rtcp_packet_get_type(&p), 0, 0, {}, {}};
        switch (b.type) {
            case GST_RTCP_TYPE_SR:
            case GST_RTCP_TYPE_RR: {
                if (b.type == GST_RTCP_TYPE_SR) {
                    guint64 ntp;
                    guint32 rtp, pkts, octets;
                    gst_rtcp_packet_sr_get_sender_info(&p, &b.ssrc, &ntp, &rtp, &pkts, &octets);
                } else {
                    b.ssrc = gst_rtcp_packet_rr_get_ssrc(&p);
                }
                for (guint i = 0; i < gst_rtcp_packet_get_rb_count(&p); ++i) {
                    guint32 ssrc, exthighestseq, jitter, lsr, dlsr;
                    guint8 fraction;
                    gint32 lost;
                    gst_rtcp_packet_get_rb(&p, i, &ssrc, &fraction, &lost, &exthighestseq, &jitter, &lsr, &dlsr);
                    // Of a report block just the SSRC is kept, as the split tests compare the full
                    // octets separately. The other values are read because the call fills them.
                    b.reports.push_back(ssrc);
                }
                break;
            }
            case GST_RTCP_TYPE_SDES:
                // The chunk SSRC can be read once the reader stands on a chunk; without one, ssrc
                // stays 0.
                if (gst_rtcp_packet_sdes_first_item(&p)) {
                    b.ssrc = gst_rtcp_packet_sdes_get_ssrc(&p);
                }
                break;
            case GST_RTCP_TYPE_BYE:
                b.ssrc = gst_rtcp_packet_bye_get_nth_ssrc(&p, 0);
                break;
            case GST_RTCP_TYPE_RTPFB:
            case GST_RTCP_TYPE_PSFB: {
                b.ssrc = gst_rtcp_packet_fb_get_sender_ssrc(&p);
                b.mediaSsrc = gst_rtcp_packet_fb_get_media_ssrc(&p);
                const guint8 *fci = gst_rtcp_packet_fb_get_fci(&p);
                // GStreamer gives the length in 32-bit words, hence the factor 4 to get octets.
                b.fci.assign(fci, fci + 4 * gst_rtcp_packet_fb_get_fci_length(&p));
                break;
            }
            default:
                break;
        }
        blocks.push_back(b);
    }
    // The mapping refers to the buffer, so it has to end before the reference is dropped.
    gst_rtcp_buffer_unmap(&rtcp);
    gst_buffer_unref(buffer);
    return blocks;
}

// ---- The split ----

struct Output {
    // One expected packet: the stream it belongs to and its exact octets.
    uint32_t ssrc;
    Bytes data;
};

// One compound and what the split must make of it. Outputs are compared in order, and the
// bandwidth entries hold the SSRC and the rate in units of 1024 bit/s. With a nonzero result the
// other expectations are not looked at.
struct SplitCase {
    const char *name;
    Bytes compound;
    uint32_t capacity;
    uint32_t result;
    std::vector<Output> outputs;
    std::vector<FbTmmbrEntry> tmmbr;
    std::vector<FbTmmbrEntry> tmmbn;
};

class RtcpSplitTest : public ::testing::Test {
protected:
    // The work area is large: made once per test on the heap, as callers do.
    std::unique_ptr<rtcpBlockData> work_ = std::make_unique<rtcpBlockData>();
    // Room for 40 packets, which is the largest capacity passed in this fixture. A test that
    // passes more has to enlarge it too.
    std::vector<rtcpSRData> out_ = std::vector<rtcpSRData>(40);
};

// Runs the table in two ways: the octets must equal the hand-built packet, and GStreamer must find
// no report or feedback in it that names another stream.
TEST_F(RtcpSplitTest, CompoundsSplitIntoSingleStreamPackets)
{
    const Bytes sdes = Sdes(kSender, "sender@host");
    const Bytes sdes2 = Sdes(kSender, "second-sdes");
    const Bytes bye = Bye(kSender);
    const Bytes nack2 = Nack(kS2, 100, 0x0005);
    const Bytes arq2 = Arq(kS2, 4000, 0x3);
    // An RR with no report block. It is the head expected for a stream that has feedback but no
    // report of its own in the compound.
    const Bytes rrHead = Block(0x80, 201, {0xA0, 0xA0, 0xA0, 0xA0});
    const Bytes app = Block(0x80, 204, {0xA0, 0xA0, 0xA0, 0xA0, 'n', 'a', 'm', 'e'});
    // In spite of its name this has type 208 and not the 207 that Xr() writes, so it plays the
    // unknown type that the walk steps over.
    const Bytes xr = Block(0x80, 208, {0xA0, 0xA0, 0xA0, 0xA0, 1, 2, 3, 4});
    // Claims 40 words, which means 41 * 4 = 164 octets, but holds 12. The NACK placed after it in
    // the case must not be reached.
    const Bytes tooLong = Block(0x81, 205, {0, 0, 0, 0, 0, 0, 0, 0}, 40);
    // Starts like an ARQ block but has an X where the Q belongs, so its length cannot be relied on
    // to find the next block.
    const Bytes noArq = {0x01, 'A', 'R', 'X', 0, 84, 0, 0};
    // 1000 * 2^10 = 1024000 bit/s, which is 1000 in the units of the table. The note below reaches
    // the same rate another way, as 128000 * 2^3.
    const Tmmb request{kS1, 10, 1000};
    const Tmmb note{kS2, 3, 128000};

    // Expected packets start with the SR or RR head, then the SDES, the BYEs, the XR and the
    // feedback, whatever place these had in the compound. Feedback without any SR or RR yields no
    // packet, as there is no head to put it under, though its bandwidth entries still count. With
    // capacity 2, a FIR for four streams yields the first two.
    const SplitCase cases[] = {
        {"SR with two blocks + SDES + NACK for s2",
         Cat({Sr(kSender, {kS1, kS2}), sdes, nack2}),
         20, 0,
         {{kS1, Cat({SrOf(kSender, kS1), sdes})}, {kS2, Cat({SrOf(kSender, kS2), sdes, nack2})}},
         {}, {}},
        {"RR without blocks + SDES + FIR for s3",
         Cat({Rr(kSender, {}), sdes, Fir({kS3})}),
         20, 0,
         {{kS3, Cat({rrHead, sdes, FirOf(kS3)})}},
         {}, {}},
        {"SR announcing two blocks but holding one",
         Cat({Sr(kSender, {kS1}, 2), sdes}),
         20, 0, {}, {}, {}},
        {"feedback only still gives its TMMBR and TMMBN",
         Cat({TmmbBlock(3, {request}), TmmbBlock(4, {note}), nack2}),
         20, 0, {}, {{kS1, 1000}}, {{kS2, 1000}}},
        {"TMMBR exponent 10 mantissa 1000 beside reports",
         Cat({Rr(kSender, {kS1}), sdes, TmmbBlock(3, {request, {kS3, 0, 2048}})}),
         20, 0,
         {{kS1, Cat({Rr(kSender, {kS1}), sdes})}},
         {{kS1, 1000}, {kS3, 2}}, {}},
        {"a block past the end ends the walk, blocks before it are split",
         Cat({Rr(kSender, {kS1}), sdes, tooLong, Nack(kS1, 1, 0)}),
         20, 0,
         {{kS1, Cat({Rr(kSender, {kS1}), sdes})}}, {}, {}},
        {"0x01 without ARQ ends the walk",
         Cat({Rr(kSender, {kS1}), noArq, sdes}),
         20, 0,
         {{kS1, Rr(kSender, {kS1})}}, {}, {}},
        {"ARQ in the RTP stack's layout lands in its stream's packet",
         Cat({Sr(kSender, {kS1, kS2}), sdes, arq2, Fir({kS1})}),
         20, 0,
         {{kS1, Cat({SrOf(kSender, kS1), sdes, FirOf(kS1)})}, {kS2, Cat({SrOf(kSender, kS2), sdes, arq2})}},
         {}, {}},
        {"an ARQ of length 0 refuses the packet",
         Cat({Rr(kSender, {kS1}), Bytes{0x01, 'A', 'R', 'Q', 0, 0, 0, 0}}),
         20, 1, {}, {}, {}},
        {"an XR's reference time and DLRR go with every packet, its loss report does not",
         Cat({Sr(kSender, {kS1, kS2}), sdes, Xr(kSender, {LossRleBlock(kS1), RrtrBlock(), XrBlock(9, {1, 2, 3, 4}),
                                                          DlrrBlock(kS3)}),
              nack2}),
         20, 0,
         {{kS1, Cat({SrOf(kSender, kS1), sdes, Xr(kSender, {RrtrBlock(), DlrrBlock(kS3)})})},
          {kS2, Cat({SrOf(kSender, kS2), sdes, Xr(kSender, {RrtrBlock(), DlrrBlock(kS3)}), nack2})}},
         {}, {}},
        {"an XR is no ARQ block: the feedback after it is still split",
         Cat({Rr(kSender, {kS1}), sdes, Xr(kSender, {LossRleBlock(kS1)}), Nack(kS1, 9, 0)}),
         20, 0,
         {{kS1, Cat({Rr(kSender, {kS1}), sdes, Nack(kS1, 9, 0)})}}, {}, {}},
        {"an XR block past its packet ends its blocks, not the walk",
         Cat({Rr(kSender, {kS1}), Xr(kSender, {RrtrBlock(), Bytes{5, 0, 0, 9}}), Nack(kS1, 9, 0)}),
         20, 0,
         {{kS1, Cat({Rr(kSender, {kS1}), Xr(kSender, {RrtrBlock()}), Nack(kS1, 9, 0)})}}, {}, {}},
        {"APP and unknown types are stepped over",
         Cat({Rr(kSender, {kS1}), app, xr, sdes, Nack(kS1, 9, 0)}),
         20, 0,
         {{kS1, Cat({Rr(kSender, {kS1}), sdes, Nack(kS1, 9, 0)})}}, {}, {}},
        {"second SR: its blocks become packets on the first's head; last SDES and every BYE",
         Cat({Sr(kSender, {kS1}), Sr(0xB0B0B0B0, {kS2}), sdes, sdes2, bye, Nack(kS3, 1, 0)}),
         20, 0,
         {{kS1, Cat({SrOf(kSender, kS1), sdes2, bye})},
          {kS2, Cat({SrOf(0xB0B0B0B0, kS2), sdes2, bye})},
          {kS3, Cat({Block(0x80, 200, Cat({{0xA0, 0xA0, 0xA0, 0xA0}, SenderInfo(0)})), sdes2, bye,
                     Nack(kS3, 1, 0)})}},
         {}, {}},
        {"SR and RR: the SR's packets, then the RR's; feedback on the first",
         Cat({Sr(kSender, {kS1}), Rr(kSender, {kS2}), Nack(kS2, 3, 0)}),
         20, 0,
         {{kS1, SrOf(kSender, kS1)}, {kS2, Cat({Block(0x80, 200, Cat({{0xA0, 0xA0, 0xA0, 0xA0}, SenderInfo(0)})),
                                                Nack(kS2, 3, 0)})},
          {kS2, Rr(kSender, {kS2})}},
         {}, {}},
        {"the output capacity bounds new packets",
         Cat({Rr(kSender, {}), Fir({kS1, kS2, kS3, 0x04040404})}),
         2, 0,
         {{kS1, Cat({rrHead, FirOf(kS1)})}, {kS2, Cat({rrHead, FirOf(kS2)})}}, {}, {}},
        {"padding count 0 with the padding bit ends the walk",
         Cat({Rr(kSender, {kS1}), Block(0xA1, 205, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})}),
         20, 0,
         {{kS1, Rr(kSender, {kS1})}}, {}, {}},
    };
    for (const SplitCase &c : cases) {
        SCOPED_TRACE(c.name);
        FbTmmbrInfo info{};
        // Starts at a value no case expects, so a split that yields nothing must still write the
        // 0.
        uint32_t count = 99;
        ASSERT_EQ(VME_ParseRtcpToSingleStreamForZD84(c.compound.data(), static_cast<uint32_t>(c.compound.size()),
                                                     out_.data(), &count, c.capacity, &info, work_.get()),
                  c.result);
        if (c.result != 0) {
            continue;
        }
        ASSERT_EQ(count, c.outputs.size());
        for (size_t i = 0; i < c.outputs.size(); ++i) {
            SCOPED_TRACE("output " + std::to_string(i));
            EXPECT_EQ(out_[i].uiSsrc, c.outputs[i].ssrc);
            const Bytes got(out_[i].aucData, out_[i].aucData + out_[i].usLen);
            EXPECT_EQ(got, c.outputs[i].data);
            // ARQ blocks are not RTCP, so GStreamer would refuse a packet that contains one. The
            // filter goes by the case name: a new case whose output has an ARQ block must have ARQ
            // in its name. The size test leaves out a bare 8-octet head.
            if (got.size() > 8 && std::string(c.name).find("ARQ") == std::string::npos) {
                // GStreamer reads it as a compound whose reports and
                // feedback all name this stream.
                const std::vector<GstBlock> blocks = GstRead(got);
                ASSERT_FALSE(blocks.empty());
                // A compound has to open with a report, and that holds for every packet the split
                // gives out.
                EXPECT_TRUE(blocks[0].type == GST_RTCP_TYPE_SR || blocks[0].type == GST_RTCP_TYPE_RR);
                for (const GstBlock &b : blocks) {
                    for (uint32_t r : b.reports) {
                        EXPECT_EQ(r, c.outputs[i].ssrc);
                    }
                    if (b.type == GST_RTCP_TYPE_RTPFB) {
                        EXPECT_EQ(b.mediaSsrc, c.outputs[i].ssrc);
                    }
                    if (b.type == GST_RTCP_TYPE_PSFB) {
                        // Exactly one entry of 8 octets may be left: the FIR of several streams is
                        // divided, and the entry has to name this stream, since the media SSRC of
                        // the header is 0.
                        ASSERT_EQ(b.fci.size(), 8U);
                        EXPECT_EQ(Bytes(b.fci.begin(), b.fci.begin() + 4),
                                  Bytes({static_cast<uint8_t>(c.outputs[i].ssrc >> 24),
                                         static_cast<uint8_t>(c.outputs[i].ssrc >> 16),
                                         static_cast<uint8_t>(c.outputs[i].ssrc >> 8),
                                         static_cast<uint8_t>(c.outputs[i].ssrc)}));
                    }
                }
            }
        }
        ASSERT_EQ(info.rtcpTMMBRNum, c.tmmbr.size());
        for (size_t i = 0; i < c.tmmbr.size(); ++i) {
            EXPECT_EQ(info.astTmmbr[i].uiSsrc, c.tmmbr[i].uiSsrc);
            EXPECT_EQ(info.astTmmbr[i].uiBitrate, c.tmmbr[i].uiBitrate);
        }
        ASSERT_EQ(info.rtcpTMMBNNum, c.tmmbn.size());
        for (size_t i = 0; i < c.tmmbn.size(); ++i) {
            EXPECT_EQ(info.astTmmbn[i].uiSsrc, c.tmmbn[i].uiSsrc);
            EXPECT_EQ(info.astTmmbn[i].uiBitrate, c.tmmbn[i].uiBitrate);
        }
    }
}

// Overfills the split's tables and packets, then the bandwidth table, and ends with direct calls
// on refused input and extreme rates.
TEST_F(RtcpSplitTest, TablesAndPacketsStayWithinTheirCapacities)
{
    // 40 report blocks over two RRs and 40 FIR entries: at most 30 entries
    // per table, at most the output capacity, never more than 1500 bytes.
    std::vector<uint32_t> ssrcs;
    for (uint32_t i = 1; i <= 20; ++i) {
        ssrcs.push_back(0x100 + i);
    }
    std::vector<uint32_t> more;
    for (uint32_t i = 21; i <= 40; ++i) {
        more.push_back(0x100 + i);
    }
    // 250 characters make a packet of 264 octets: 4 of header, 4 of SSRC, 2 of item head, the text
    // and 4 zeros.
    const Bytes bigSdes = Sdes(kSender, std::string(250, 'c'));
    Bytes compound = Cat({Rr(kSender, ssrcs), Rr(kSender, more), bigSdes, bigSdes, Fir(ssrcs), Fir(more)});
    // Each round adds an 8-octet and a 244-octet BYE, in total 6 * 252 = 1512 octets. That alone
    // is more than one output may hold, so the size limit is really put to use.
    for (int i = 0; i < 6; ++i) {
        compound = Cat({compound, Bye(kSender + i), Bytes(Block(0x81, 203, Bytes(240, 0)))});
    }
    FbTmmbrInfo info{};
    uint32_t count = 0;
    ASSERT_EQ(VME_ParseRtcpToSingleStreamForZD84(compound.data(), static_cast<uint32_t>(compound.size()),
                                                 out_.data(), &count, 40, &info, work_.get()),
              0U);
    // 30 RR entries (the head and 29 reports); the FIR of the 30th stream
    // has no report and gets a packet of its own.
    ASSERT_EQ(count, 30U);
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_LE(out_[i].usLen, 1500U);
        // The packets keep the order of the reports, so the SSRCs run without a gap from 0x101.
        EXPECT_EQ(out_[i].uiSsrc, 0x101 + i);
    }

    // 25 TMMBR entries at most reach the table.
    std::vector<Tmmb> many;
    for (uint32_t i = 0; i < 28; ++i) {
        // With exponent 0 and 1024 * (i + 1) bit/s, entry i stands for the rate i + 1. The entry
        // at index 24 must therefore read 25, which shows that the first 25 were kept in order.
        many.push_back({0x200 + i, 0, 1024 * (i + 1)});
    }
    const Bytes tmmbr = TmmbBlock(3, many);
    info = FbTmmbrInfo{};
    ASSERT_EQ(VME_ParseRtcpToSingleStreamForZD84(tmmbr.data(), static_cast<uint32_t>(tmmbr.size()), out_.data(),
                                                 &count, 40, &info, work_.get()),
              0U);
    EXPECT_EQ(info.rtcpTMMBRNum, 25U);
    EXPECT_EQ(info.astTmmbr[24].uiBitrate, 25U);

    // No work area is given, and the call must answer with 1 instead of using the null pointer.
    EXPECT_EQ(VME_ParseRtcpToSingleStreamForZD84(tmmbr.data(), 8, out_.data(), &count, 40, &info, nullptr), 1U);
    uint8_t type = 0;
    EXPECT_EQ(CheckPacketHeader(tmmbr.data(), 3, &type), 0U) << "fewer than 4 octets";
    // The largest exponent and mantissa together go far beyond 32 bits. The next line is a value
    // that still fits: 2^40 bit/s divided by 1024 is 2^30.
    EXPECT_EQ(RtcpMxTbrToKbps(63U << 26 | 0x1FFFFU << 9), 0xFFFFFFFFU) << "saturates, never wraps";
    EXPECT_EQ(RtcpMxTbrToKbps(40U << 26 | 1U << 9), 1U << 30);
}

TEST_F(RtcpSplitTest, ParsersStayWithinTheirBlockAndPacket)
{
    // Each parser gets a block cut at every length, in a buffer of exactly
    // that size (ASan catches any read past it).
    const Bytes blocks[] = {Sr(kSender, {kS1, kS2}), Rr(kSender, {kS1}), Sdes(kSender, "x"), Bye(kS1),
                            Nack(kS1, 1, 2),         Fir({kS1, kS2}),    Arq(kS1, 1, 1),    TmmbBlock(4, {{kS1, 1, 1}}),
                            Xr(kSender, {RrtrBlock(), DlrrBlock(kS1)})};
    for (const Bytes &full : blocks) {
        for (size_t cut = 0; cut <= full.size(); ++cut) {
            // Sized to the cut, so reading one octet too many leaves the allocation. A cut of 0
            // still gets one octet to keep the pointer usable, while the length passed on stays 0.
            std::unique_ptr<uint8_t[]> exact(new uint8_t[cut == 0 ? 1 : cut]);
            std::copy(full.begin(), full.begin() + static_cast<long>(cut), exact.get());
            FbTmmbrInfo info{};
            uint32_t count = 0;
            const uint32_t ret = VME_ParseRtcpToSingleStreamForZD84(exact.get(), static_cast<uint32_t>(cut),
                                                                    out_.data(), &count, 40, &info, work_.get());
            EXPECT_LE(ret, 1U);
            // Nothing is asked of the count for a whole block, because it depends on the kind: an
            // SR gives packets, a lone NACK has no head and gives none.
            if (cut < full.size()) {
                EXPECT_EQ(count, 0U) << "a cut block gives nothing";
            }
        }
    }
}

// ---- Builders ----

TEST(RtcpBuildTest, TmmbrAndTmmbnCompoundsReadBackByGStreamer)
{
    // 1000 * 1024 = 1024000 bit/s is too much for the 17-bit mantissa, whose limit is 131071.
    // Halving it three times gives 128000, hence exponent 3 in the expected word.
    const RtcpBandwidthEntry one = {kS1, 1000};
    for (const uint8_t fmt : {3, 4}) {
        SCOPED_TRACE(fmt == 3 ? "TMMBR" : "TMMBN");
        uint8_t buffer[64] = {};
        // Goes in as the room in the buffer and comes back as the length written, so it has to be
        // set again before each call.
        uint32_t len = sizeof(buffer);
        const uint32_t ret = fmt == 3 ? BuildTmmbrCompound(kSender, &one, 1, buffer, &len)
                                      : BuildTmmbnCompound(kSender, &one, 1, buffer, &len);
        ASSERT_EQ(ret, 0U);
        // 8 octets of empty RR, 16 of SDES and 20 of feedback with its single entry.
        ASSERT_EQ(len, 44U);
        const Bytes packet(buffer, buffer + len);
        const Bytes expected = Cat({Block(0x80, 201, {0xA0, 0xA0, 0xA0, 0xA0}),
                                    Block(0x81, 202, {0xA0, 0xA0, 0xA0, 0xA0, 1, 3, 'V', 'M', 'E', 0, 0, 0}),
                                    Block(static_cast<uint8_t>(0x80 | fmt), 205,
                                          {0xA0, 0xA0, 0xA0, 0xA0, 0, 0, 0, 0, 1, 1, 1, 1, 0x0F, 0xE8, 0, 0})});
        EXPECT_EQ(packet, expected);
        const std::vector<GstBlock> blocks = GstRead(packet);
        ASSERT_EQ(blocks.size(), 3U);
        EXPECT_EQ(blocks[0].type, GST_RTCP_TYPE_RR);
        EXPECT_EQ(blocks[0].ssrc, kSender);
        EXPECT_EQ(blocks[1].type, GST_RTCP_TYPE_SDES);
        EXPECT_EQ(blocks[1].ssrc, kSender);
        EXPECT_EQ(blocks[2].type, GST_RTCP_TYPE_RTPFB);
        EXPECT_EQ(blocks[2].ssrc, kSender);
        ASSERT_EQ(blocks[2].fci.size(), 8U);
        const uint32_t word = static_cast<uint32_t>(blocks[2].fci[4]) << 24 | blocks[2].fci[5] << 16 |
                              blocks[2].fci[6] << 8 | blocks[2].fci[7];
        EXPECT_EQ(word, 0x0FE80000U);
        EXPECT_EQ(DecodeMxTbr(word), 1024000U) << "exponent 3, mantissa 128000";
    }

    // Many entries, odd rates: each word decodes to the rate within the
    // mantissa's precision and below it, never above.
    std::vector<RtcpBandwidthEntry> entries;
    for (uint32_t i = 0; i < 25; ++i) {
        // The rates run from 1 to 1 + 24 * 7919 = 190057 and are mostly no multiple of a power of
        // two, so larger ones lose low bits when they are packed.
        entries.push_back({0x300 + i, 1 + i * 7919});
    }
    uint8_t buffer[300] = {};
    uint32_t len = sizeof(buffer);
    ASSERT_EQ(BuildTmmbrCompound(kSender, entries.data(), 25, buffer, &len), 0U);
    const std::vector<GstBlock> blocks = GstRead(Bytes(buffer, buffer + len));
    ASSERT_EQ(blocks.size(), 3U);
    ASSERT_EQ(blocks[2].fci.size(), 25U * 8);
    for (uint32_t i = 0; i < 25; ++i) {
        const uint8_t *f = blocks[2].fci.data() + 8 * i;
        EXPECT_EQ(static_cast<uint32_t>(f[0]) << 24 | f[1] << 16 | f[2] << 8 | f[3], 0x300 + i);
        const uint32_t word = static_cast<uint32_t>(f[4]) << 24 | f[5] << 16 | f[6] << 8 | f[7];
        const uint64_t bps = DecodeMxTbr(word);
        const uint64_t want = static_cast<uint64_t>(entries[i].uiBitrate) * 1024;
        EXPECT_LE(bps, want);
        // A mantissa that had to be shortened is at least 65536, so cutting it loses less than one
        // part in 65536, about 0.000015. The bound of 0.00002 allows for that and for little more.
        EXPECT_GT(bps * 1.0, want * 0.99998);
        EXPECT_EQ(word & 0x1FF, 0U) << "overhead 0";
    }

    // One entry above the limit of 25. The 244 octets it would need fit the buffer, so the refusal
    // comes from the count and not from the room.
    std::vector<RtcpBandwidthEntry> tooMany(26, one);
    len = sizeof(buffer);
    buffer[0] = 0x55;
    EXPECT_EQ(BuildTmmbrCompound(kSender, tooMany.data(), 26, buffer, &len), 1U);
    EXPECT_EQ(buffer[0], 0x55) << "nothing written";
    len = 43;
    EXPECT_EQ(BuildTmmbnCompound(kSender, &one, 1, buffer, &len), 1U) << "one byte short";
}

// Builds chunks whose text ends at different places in a word, and one text that is too long for
// its length octet.
TEST(RtcpBuildTest, SdesChunksPadToAWordWithAtLeastOneZero)
{
    struct Case {
        std::string text;
        uint32_t total;
        uint32_t zeros;
    };
    // The text starts at octet 10. For VME that ends at 13 and pads to 16 with 3 zeros; 10
    // characters end on a word at 20 and still get a full word of 4. The 300 characters are cut to
    // 255, ending at 265 and padding to 268.
    for (const Case &c : {Case{"VME", 16, 3}, Case{"abcdefghijkl", 24, 2}, Case{"abcdefghij", 24, 4},
                          Case{"abcdefghijklmn", 28, 4}, Case{std::string(300, 'q'), 268, 3}}) {
        SCOPED_TRACE(c.text.size());
        uint8_t buffer[400];
        // A nonzero fill makes a padding octet that was not written visible, and likewise a write
        // behind the chunk.
        std::fill(std::begin(buffer), std::end(buffer), 0xEE);
        uint32_t len = 0;
        ASSERT_EQ(buildSDES(buffer, sizeof(buffer), &len, kS1, c.text.c_str()), 0U);
        ASSERT_EQ(len, c.total);
        EXPECT_EQ(buffer[3], c.total / 4 - 1);
        const uint32_t textLen = std::min<uint32_t>(static_cast<uint32_t>(c.text.size()), 255);
        EXPECT_EQ(buffer[9], textLen);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer + 10), textLen), c.text.substr(0, textLen));
        for (uint32_t i = 10 + textLen; i < c.total; ++i) {
            EXPECT_EQ(buffer[i], 0) << i;
        }
        EXPECT_EQ(c.total - 10 - textLen, c.zeros);
        EXPECT_EQ(buffer[c.total], 0xEE) << "nothing past the chunk";
        // GStreamer expects a compound to open with a report, so the chunk cannot be validated
        // alone.
        const Bytes rr = Rr(kS1, {});
        const std::vector<GstBlock> blocks = GstRead(Cat({rr, Bytes(buffer, buffer + len)}));
        ASSERT_EQ(blocks.size(), 2U);
        EXPECT_EQ(blocks[1].ssrc, kS1);
    }
}

// ---- Extension filler ----

Bytes ExtPacket(uint32_t csrcs, const Bytes &elements, size_t payload)
{
    // Version 2 with the extension bit set; the low four bits carry the CSRC count, so up to 15
    // fit. Each CSRC moves the extension back by 4 octets, which the filler has to take into
    // account.
    Bytes p = {static_cast<uint8_t>(0x90 | csrcs), 96, 0, 1, 0, 0, 0, 1, 0, 0, 0, 9};
    for (uint32_t i = 0; i < csrcs; ++i) {
        Put32(p, 0xC0 + i);
    }
    Bytes ext = elements;
    while (ext.size() % 4 != 0) {
        ext.push_back(0);
    }
    // 0xBEDE marks extensions with one-octet element headers: the id in the high four bits and the
    // data length minus one in the low four.
    p.push_back(0xBE);
    p.push_back(0xDE);
    p.push_back(0);
    // Counts 32-bit words without the 4 octets of the extension header, hence the padding above.
    // The low octet is enough for the short extensions used here.
    p.push_back(static_cast<uint8_t>(ext.size() / 4));
    p.insert(p.end(), ext.begin(), ext.end());
    p.insert(p.end(), payload, 0x77);
    return p;
}

TEST(RtpExtTest, ConsecutivePacketsCarryConsecutiveCounters)
{
    // Element id 2 (L 1) and padding before the id-1 element with L 10.
    const Bytes elements = Cat({{0x21, 0xAA, 0xBB, 0x00}, {0x1A}, Bytes(11, 0)});
    struct Path {
        const char *name;
        uint32_t (*fill)(uint8_t *, uint32_t, uint32_t);
    };
    for (const Path path : {Path{"video", &FillVideoRtpExt}, Path{"data", &FillDataRtpExt}}) {
        SCOPED_TRACE(path.name);
        uint32_t prevSeq = 0;
        uint32_t prevBytes = 0;
        for (uint32_t i = 0; i < 4; ++i) {
            // Alternates between no and one CSRC and changes the payload length. The packets have
            // 132, 186, 232 and 286 octets, so a counter that adds a fixed size would fail.
            Bytes p = ExtPacket(i % 2, elements, 100 + 50 * i);
            const Bytes before = p;
            ASSERT_EQ(path.fill(p.data(), static_cast<uint32_t>(p.size()), 1), 0U);
            // Fixed header, CSRCs, extension header, then 4 octets of other elements and the
            // element's own header octet: 21 without a CSRC, 25 with one.
            const size_t data = 12 + 4 * (i % 2) + 4 + 5;
            EXPECT_EQ(p[data] & 1, 1);
            const uint32_t seq = static_cast<uint32_t>(p[data + 1]) << 8 | p[data + 2];
            const uint32_t bytes = static_cast<uint32_t>(p[data + 7]) << 24 | p[data + 8] << 16 |
                                   p[data + 9] << 8 | p[data + 10];
            // The first packet just sets the base. The counters live outside this test, so their
            // starting value is not assumed, only how they advance.
            if (i > 0) {
                EXPECT_EQ(seq, (prevSeq + 1) & 0xFFFF);
                // The byte counter already includes the packet that carries it: the second packet
                // raises it by its own 186 octets.
                EXPECT_EQ(bytes, prevBytes + p.size());
            }
            prevSeq = seq;
            prevBytes = bytes;
            // Nothing else changed.
            Bytes masked = p;
            // Puts the old value back in the flag octet and the two counters, after which the
            // packets must be equal. This also proves that the four octets between the counters
            // are left alone.
            masked[data] = before[data];
            for (size_t k : {1, 2, 7, 8, 9, 10}) {
                masked[data + k] = before[data + k];
            }
            EXPECT_EQ(masked, before);
        }
    }

    struct Refused {
        const char *name;
        Bytes packet;
    };
    Bytes noX = ExtPacket(0, elements, 10);
    // Clears just the extension bit; the extension octets stay, so the filler must go by the bit
    // and not by what follows the header.
    noX[0] &= ~0x10;
    const Bytes whole = ExtPacket(0, elements, 0);
    Bytes twoByte = ExtPacket(0, elements, 10);
    // 0x1000 is the profile for two-octet element headers, under which the same octets would have
    // to be read differently.
    twoByte[12] = 0x10;
    twoByte[13] = 0x00;
    // The short element has 10 data octets, while the byte counter ends at index 10 and needs 11.
    // The cut packet announces 16 octets of extension and holds 8. Id 15 ends the list, so the
    // good element behind it must not be found.
    const Refused refused[] = {
        {"no extension bit", noX},
        {"two-byte profile", twoByte},
        {"element too short", ExtPacket(0, Cat({{0x19}, Bytes(10, 0)}), 10)},
        {"other id only", ExtPacket(0, Cat({{0x3A}, Bytes(11, 0)}), 10)},
        {"extension cut by the packet", Bytes(whole.begin(), whole.end() - 8)},
        {"stop element first", ExtPacket(0, Cat({{0xF0}, {0x1A}, Bytes(11, 0)}), 10)},
        {"header only", Bytes{0x90, 96, 0, 1, 0, 0, 0, 1, 0, 0, 0, 9}},
    };
    for (const Refused &r : refused) {
        SCOPED_TRACE(r.name);
        Bytes p = r.packet;
        EXPECT_EQ(FillVideoRtpExt(p.data(), static_cast<uint32_t>(p.size()), 1), 1U);
        // A refusal must leave the packet as it was, with no counter half written.
        EXPECT_EQ(p, r.packet);
    }
}

// What the send step hands the send function, by packet type.
std::vector<std::pair<MediaPacketType, Bytes>> g_sent;

// Stands in for the network. It copies the packet, since the caller's buffer need not outlive the
// call, and returns the full length to report that all of it was sent.
int32_t RecordSend(MediaSessionId, MediaPacketType type, const uint8_t *packet, uint32_t length)
{
    g_sent.emplace_back(type, Bytes(packet, packet + length));
    return static_cast<int32_t>(length);
}

TEST(RtpExtTest, CameraAndShareSendPathsCountApart)
{
    // The camera's and the share's packets of one session interleaved as
    // they leave: the receiver measures each kind by its own series of the
    // element, so each path's packets carry consecutive numbers and bytes
    // of their own (one series over both showed the receiver the other
    // path's packets as lost: a clean link measured at 40 % loss).
    const Bytes elements = Cat({{0x1A}, Bytes(11, 0)});
    // The record is global, so packets from an earlier run of the test in the same process would
    // spoil the count of nine.
    g_sent.clear();
    VideoPacketState packets;
    std::atomic<uint32_t> roc{0};
    for (uint32_t i = 0; i < 9; ++i) {
        // Packets 0, 3 and 6 go out as the share and the other six as the camera, so both series
        // are interrupted by the other kind.
        const MediaPacketType type = i % 3 == 0 ? MEDIA_PACKET_DATA_RTP : MEDIA_PACKET_VIDEO_RTP;
        const Bytes p = ExtPacket(0, elements, 40 + 10 * i);
        int32_t sendLen = 0;
        int32_t sent = 0;
        ASSERT_TRUE(VideoSendRtp(nullptr, 0, 1, 9, p.data(), static_cast<uint32_t>(p.size()), roc, &RecordSend, 1,
                                 type, packets, 0, &sendLen, &sent));
        EXPECT_EQ(sendLen, static_cast<int32_t>(p.size()));
    }
    ASSERT_EQ(g_sent.size(), 9U);
    for (const MediaPacketType type : {MEDIA_PACKET_VIDEO_RTP, MEDIA_PACKET_DATA_RTP}) {
        SCOPED_TRACE(type == MEDIA_PACKET_DATA_RTP ? "share" : "camera");
        bool first = true;
        uint32_t prevSeq = 0;
        uint32_t prevBytes = 0;
        for (const auto &[sentType, p] : g_sent) {
            // Skipping the other kind leaves one path's packets in sending order. With one counter
            // for both, the numbers left here would have gaps.
            if (sentType != type) {
                continue;
            }
            // The element comes first in this extension, so its data follows the fixed header, the
            // extension header and one octet of element header, at 17.
            const size_t data = 12 + 4 + 1;
            ASSERT_EQ(p[data] & 1, 1);
            const uint32_t seq = static_cast<uint32_t>(p[data + 1]) << 8 | p[data + 2];
            const uint32_t bytes = static_cast<uint32_t>(p[data + 7]) << 24 | p[data + 8] << 16 |
                                   p[data + 9] << 8 | p[data + 10];
            if (!first) {
                EXPECT_EQ(seq, (prevSeq + 1) & 0xFFFF);
                EXPECT_EQ(bytes, prevBytes + p.size());
            }
            first = false;
            prevSeq = seq;
            prevBytes = bytes;
        }
    }
}

// Several threads fill packets through the same path at once, and no two may get the same number.
// Taking a number therefore has to be one indivisible step in the filler.
TEST(RtpExtTest, CountersStayConsistentAcrossThreads)
{
    const Bytes elements = Cat({{0x1A}, Bytes(11, 0)});
    std::vector<std::vector<uint32_t>> seen(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < 4; ++t) {
        // The index is captured by value because the loop changes it while the thread may still be
        // starting. Each thread writes to its own inner vector, and the outer one keeps its size,
        // so the test needs no lock.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                Bytes p = ExtPacket(0, elements, 20);
                (void)FillDataRtpExt(p.data(), static_cast<uint32_t>(p.size()), 1);
                // Octets 1 and 2 of the element data, which starts at 17 in this packet. The 4 *
                // 500 = 2000 numbers are far fewer than the 65536 that 16 bits can hold, so a wrap
                // cannot produce an honest repeat.
                seen[t].push_back(static_cast<uint32_t>(p[18]) << 8 | p[19]);
            }
        });
    }
    // Joining first makes the threads' results complete and visible before they are merged.
    for (std::thread &th : threads) {
        th.join();
    }
    std::vector<uint32_t> all;
    for (const auto &s : seen) {
        all.insert(all.end(), s.begin(), s.end());
    }
    std::sort(all.begin(), all.end());
    // unique finds just neighbours that are equal, which is why the values are sorted first. It
    // returns the old end when nothing had to be removed.
    EXPECT_EQ(std::unique(all.begin(), all.end()), all.end()) << "no sequence value given twice";
}

}  // namespace
