// Packetisation: the start-code scan, unit classification and layer ids,
// single NAL unit packets and fragmentation units of H.264 and H.265, the
// encrypted payload format, payload-type recognition and the bit reader
// behind the first slice element.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <random>
#include <vector>

#include "vrtp/base/bit_stream.h"
#include "vrtp/frame/frame_divide.h"
#include "vrtp/frame/nal_info.h"
#include "vrtp/frame/stream_parse.h"
#include "vrtp_test_log.h"

namespace {

// Appends bytes one by one (an initializer-list insert trips GCC 12's
// array-bounds check at -O3).
inline void Append(std::vector<uint8_t> &out, std::initializer_list<uint8_t> bytes)
{
    for (uint8_t b : bytes) {
        out.push_back(b);
    }
}


using vrtp::FrameFecInfo;
using vrtp::NalInfo;
using vrtp::VideoRawPacket;
using vrtp_test::TestLog;

using Bytes = std::vector<uint8_t>;

// One delivered payload with the flags of its raw packet.
struct Delivered {
    // The pieces joined in order, so exactly the bytes that would follow the RTP header.
    Bytes payload;
    // Copy of the packet's fields with the piece list emptied; read the bytes from payload
    // instead.
    VideoRawPacket raw;
};

// Stands in for the sender behind the divider. It copies what arrives through DeliverRawPacket, in
// order of delivery, so a test can inspect the packets after Divide has returned. The FEC and ARQ
// callbacks report success and store nothing.
class Collector : public vrtp::PacketDeliverCallback {
public:
    int32_t DeliverRawPacket(VideoRawPacket &packet) override
    {
        Delivered d;
        // A packet may consist of several pieces, each a pointer and a length; joining them lets
        // the tests index the payload as one array.
        for (const vrtp::RawPiece &piece : packet.pieces) {
            d.payload.insert(d.payload.end(), piece.data, piece.data + piece.length);
        }
        d.raw = packet;
        // The pieces point into memory this object doesn't own. Their bytes are already in
        // payload, so the stored copy drops the pointers rather than keep some that could outlive
        // their buffer.
        d.raw.pieces.clear();
        packets.push_back(d);
        return 0;
    }
    int32_t DeliverFecPacket(vrtp::BufferWrapper<vrtp::RtpPacket> *) override { return 0; }
    int32_t DeliverArqPacket(vrtp::BufferWrapper<vrtp::RtpPacket> *) override { return 0; }
    std::vector<Delivered> packets;
};

// Sets the same limit for each table entry and for the default, so a unit's position in the frame
// has no effect on its limit. UnitsPastTheLimitTableUseTheDefaultLength changes the default
// afterwards to tell the two apart.
FrameFecInfo Limits(uint32_t limit)
{
    FrameFecInfo info;
    for (uint32_t &l : info.pktLen) {
        l = limit;
    }
    info.defaultPktLen = limit;
    return info;
}

// A unit of the given size: header then a counting pattern.
Bytes Unit(uint8_t h0, uint32_t size, uint8_t h1 = 0x01)
{
    // The size must be at least 1, because the first header byte is written unconditionally below.
    Bytes u(size);
    for (uint32_t i = 0; i < size; ++i) {
        // The pattern runs from 0x10 to 0xD7 and then repeats, so it holds neither 0 nor 1. The
        // body can't form a start code or end in a zero that the scan would count as part of the
        // next one, while a lost or repeated byte still shows when units are compared.
        u[i] = static_cast<uint8_t>(0x10 + i % 200);
    }
    u[0] = h0;
    // The default h1 of 0x01 is a valid second H.265 header byte: layer id 0 and TemporalId 0. For
    // H.264 it is just the first data byte.
    if (size > 1) {
        u[1] = h1;
    }
    return u;
}

// Joins the units into one byte stream with a four- or three-byte start code before each. No
// emulation prevention is added, so a unit containing 00 00 01 would be cut there by the scan.
Bytes AnnexB(const std::vector<Bytes> &units, bool fourByte = true)
{
    Bytes out;
    for (const Bytes &u : units) {
        if (fourByte) {
            out.push_back(0);
        }
        Append(out, {0, 0, 1});
        out.insert(out.end(), u.begin(), u.end());
    }
    return out;
}

// Result of one DivideFrame call. The frame is kept as it stands after the call, which lets tests
// check the frameType and layerId filled in along the way. Its data pointer still refers to the
// caller's buffer.
struct Divided {
    std::vector<Delivered> packets;
    VrtpFrameInfo frame;
    int32_t nalResult;
};

// Runs the sending path in its required order: create the divider, register the callback, find the
// units, then divide them. The codec must be one that Create accepts, since the result is used
// without a null check. The units refer to the caller's bytes, so that buffer has to stay alive
// and unchanged during the call.
Divided DivideFrame(bool e2ee, VrtpCodecType codec, Bytes &bytes, uint32_t limit, uint32_t frameType = 0)
{
    std::unique_ptr<vrtp::FrameDivide> divide = vrtp::FrameDivide::Create(e2ee, codec);
    Collector collector;
    divide->RegisterDeliverCallback(&collector);
    Divided out{};
    out.frame.data = bytes.data();
    out.frame.length = static_cast<uint32_t>(bytes.size());
    // These values differ from one another and from zero, so a field that is swapped or not
    // carried over to the packets is noticed.
    out.frame.timestamp = 9000;
    out.frame.refFrameTs = 6000;
    out.frame.rotation = 180;
    out.frame.frameType = frameType;
    // All three long-term-reference flags are set on input, so the tests can see which ones a
    // divider passes on: three for H.264, the marking flag alone for H.265, none for encrypted
    // frames.
    out.frame.isLtrfStream = 1;
    out.frame.isMarkLtrf = 1;
    out.frame.isUseLtrf = 1;
    std::vector<NalInfo> units;
    out.nalResult = divide->GetNalInfo(out.frame, units);
    // After a failed scan there is nothing to divide; packets stays empty and the caller sees the
    // reason in nalResult.
    if (out.nalResult == 0) {
        // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in
        // functions returning void.
        EXPECT_EQ(divide->Divide(out.frame, units, Limits(limit)), 0);
    }
    out.packets = collector.packets;
    return out;
}

// The units back from H.264 single and FU-A packets (FU-A fragments in
// order, S to E); fails the test on a malformed sequence.
std::vector<Bytes> Reassemble264(const std::vector<Delivered> &packets)
{
    std::vector<Bytes> units;
    Bytes current;
    bool inFu = false;
    for (const Delivered &d : packets) {
        // The low five bits are the H.264 unit type; 28 marks an FU-A packet, and any other type
        // is taken as a whole unit.
        const uint8_t type = d.payload[0] & 0x1F;
        if (type != 28) {
            // A single unit packet between the fragments of another unit would mean that packets
            // were interleaved.
            EXPECT_FALSE(inFu);
            units.push_back(d.payload);
            continue;
        }
        const uint8_t fu = d.payload[1];
        const bool s = (fu & 0x80) != 0;
        const bool e = (fu & 0x40) != 0;
        EXPECT_FALSE(s && e) << "a fragment with both S and E";
        EXPECT_GT(d.payload.size(), 2U) << "an empty fragment";
        if (s) {
            EXPECT_FALSE(inFu);
            // The unit's own header byte isn't sent in fragments, so it is rebuilt: F and NRI from
            // the indicator, the type from the FU header. With 0x7C and 0x85 this gives 0x60 | 5 =
            // 0x65, an IDR header.
            current.assign(1, static_cast<uint8_t>((d.payload[0] & 0xE0) | (fu & 0x1F)));
            inFu = true;
        }
        EXPECT_TRUE(inFu);
        // Skips the indicator and the FU header; the rest is unit data.
        current.insert(current.end(), d.payload.begin() + 2, d.payload.end());
        if (e) {
            units.push_back(current);
            inFu = false;
        }
    }
    // Still being inside a unit here means that the fragment with the E bit never came.
    EXPECT_FALSE(inFu);
    return units;
}

// The H.265 counterpart of Reassemble264. The unit header has two bytes with the type in bits 1 to
// 6 of the first, type 49 marks a fragmentation unit, and the FU header is the third byte, so data
// starts at offset 3.
std::vector<Bytes> Reassemble265(const std::vector<Delivered> &packets)
{
    std::vector<Bytes> units;
    Bytes current;
    bool inFu = false;
    for (const Delivered &d : packets) {
        const uint8_t type = (d.payload[0] >> 1) & 0x3F;
        if (type != 49) {
            EXPECT_FALSE(inFu);
            units.push_back(d.payload);
            continue;
        }
        const uint8_t fu = d.payload[2];
        const bool s = (fu & 0x80) != 0;
        const bool e = (fu & 0x40) != 0;
        EXPECT_FALSE(s && e);
        EXPECT_GT(d.payload.size(), 3U);
        if (s) {
            EXPECT_FALSE(inFu);
            // Mask 0x81 keeps F and the high layer-id bit, and the type from the FU header goes
            // back between them. For 0x62 and FU header 0x93 the type is 19, giving 0x26. The
            // second header byte travels unchanged in each fragment.
            current = {static_cast<uint8_t>((d.payload[0] & 0x81) | ((fu & 0x3F) << 1)), d.payload[1]};
            inFu = true;
        }
        EXPECT_TRUE(inFu);
        current.insert(current.end(), d.payload.begin() + 3, d.payload.end());
        if (e) {
            units.push_back(current);
            inFu = false;
        }
    }
    EXPECT_FALSE(inFu);
    return units;
}

// Writes bits most significant first; ue(v) as Exp-Golomb.
class BitWriter {
public:
    // Writes the low bits of value, highest first. A count of 0 writes nothing, which PutUe relies
    // on for the value 0; the count must not exceed 32.
    void Put(uint32_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            m_bits.push_back(((value >> i) & 1U) != 0);
        }
    }
    // Writes value + 1 in binary, preceded by one zero for each bit after its leading one. For 3
    // the code is 100, so 00100 is written; for 0 it is the single bit 1. The value must be below
    // 0xFFFFFFFF, as adding one would otherwise wrap to 0.
    void PutUe(uint32_t value)
    {
        const uint32_t code = value + 1;
        int length = 0;
        // Finds the position of the highest set bit, which is also the number of leading zeros.
        while ((code >> length) > 1) {
            ++length;
        }
        Put(0, length);
        Put(code, length + 1);
    }
    // The bytes, the last one filled with ones.
    Bytes Bytes_() const
    {
        // Rounds up to whole bytes and starts from 0xFF, so positions past the last written bit
        // stay one.
        Bytes out((m_bits.size() + 7) / 8, 0xFF);
        for (size_t i = 0; i < m_bits.size(); ++i) {
            const auto mask = static_cast<uint8_t>(0x80 >> (i % 8));
            out[i / 8] = m_bits[i] ? static_cast<uint8_t>(out[i / 8] | mask) : static_cast<uint8_t>(out[i / 8] & ~mask);
        }
        return out;
    }
    // Counts the bits written, without the fill of the last byte, so it can be compared with the
    // position of a reader.
    size_t Size() const { return m_bits.size(); }

private:
    std::vector<bool> m_bits;
};

// Installs the capturing log at debug level before each test, so tests can check which messages
// the code under test wrote, and turns logging off again afterwards.
class PacketizeTest : public ::testing::Test {
protected:
    void SetUp() override { TestLog::Install(VRTP_LOG_DEBUG); }
    void TearDown() override { TestLog::Install(VRTP_LOG_NONE); }
};

TEST_F(PacketizeTest, StartCodeScan)
{
    struct Case {
        Bytes bytes;
        int32_t result;
        std::vector<uint32_t> sizes;  // of the units found
        std::vector<uint32_t> offsets;
    };
    // Offsets count from the start of the buffer to the unit's header byte. In the third case the
    // four-byte code fills 0 to 3, the first unit is at 4 and 5, the next code at 6 to 8, and the
    // second unit starts at 9. Input that is too short gives -1, input without a start code -2.
    const Case cases[] = {
        {{0, 0, 1}, -1, {}, {}},
        {{1, 2, 3, 4, 5, 6, 7, 8}, -2, {}, {}},
        {{0, 0, 0, 1, 0x67, 0xAA, 0, 0, 1, 0x68, 0xBB}, 0, {2, 2}, {4, 9}},
        // Bytes before the first start code are lost.
        {{0x11, 0x22, 0, 0, 1, 0x65, 1, 2}, 0, {3}, {5}},
        // A zero in front of a three-byte start code belongs to it.
        {{0, 0, 1, 0x67, 5, 0, 0, 0, 1, 0x68, 6}, 0, {2, 2}, {3, 9}},
        // Units smaller than two bytes are left out.
        {{0, 0, 1, 0x09, 0, 0, 1, 0x65, 7, 8}, 0, {3}, {7}},
        // A start code closing the buffer is cut from the unit before it.
        {{0, 0, 1, 0x65, 1, 2, 0, 0, 1}, 0, {3}, {3}},
        {{0, 0, 1, 0x65, 1, 2, 0, 0, 0, 1}, 0, {3}, {3}},
        // A unit whose bytes contain 00 00 03 is not cut there.
        {{0, 0, 1, 0x65, 0, 0, 3, 1, 9}, 0, {6}, {3}},
    };
    for (const Case &c : cases) {
        std::vector<NalInfo> units;
        EXPECT_EQ(vrtp::VideoStreamInfo::FindNal(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), units),
                  c.result)
            << ::testing::PrintToString(c.bytes);
        // Must be fatal: the loop below indexes the expected values by the number of units found.
        ASSERT_EQ(units.size(), c.sizes.size()) << ::testing::PrintToString(c.bytes);
        for (size_t i = 0; i < units.size(); ++i) {
            EXPECT_EQ(units[i].size, c.sizes[i]);
            // Compares addresses, not contents: a found unit is a view into the scanned buffer, so
            // that buffer must outlive the list.
            EXPECT_EQ(units[i].data, c.bytes.data() + c.offsets[i]);
        }
    }
    EXPECT_TRUE(TestLog::Get().Contains("No nal"));
    std::vector<NalInfo> units;
    // Null data is refused even with a positive length.
    EXPECT_EQ(vrtp::H264Info::FindNal(nullptr, 10, units), -1);
}

TEST_F(PacketizeTest, ParameterSetsAndIdrGoAsSingleUnits)
{
    Bytes frame = AnnexB({Unit(0x67, 20), Unit(0x68, 5), Unit(0x65, 600)});
    const Divided d = DivideFrame(false, VRTP_CODEC_H264, frame, 1350);
    ASSERT_EQ(d.nalResult, 0);
    ASSERT_EQ(d.packets.size(), 3U);
    const uint32_t types[] = {vrtp::NAL_TYPE_SPS, vrtp::NAL_TYPE_PPS, vrtp::NAL_TYPE_IDR};
    for (size_t i = 0; i < 3; ++i) {
        const VideoRawPacket &raw = d.packets[i].raw;
        // Marker and firstPkt refer to the frame, not to the unit: the first packet of the frame
        // opens it and the last one closes it, although each packet here holds a complete unit.
        EXPECT_EQ(raw.marker, i == 2 ? 1U : 0U);
        EXPECT_EQ(raw.firstPkt, i == 0 ? 1U : 0U);
        EXPECT_EQ(raw.nalType, types[i]);
        EXPECT_EQ(raw.timestamp, 9000U);
        EXPECT_EQ(raw.refFrameTs, 6000U);
        EXPECT_EQ(raw.rotation, 180U);
        // The parameter sets are flagged as key frame packets too, not just the IDR unit.
        EXPECT_EQ(raw.isKeyFrame, 1U);
        // H.264 carries all three long-term-reference flags.
        EXPECT_EQ(raw.isMarkLtrf + raw.useLtrf + raw.ltrfEnabled, 3);
    }
    // DivideFrame passed frameType 0, so both values were derived from the units in the frame.
    EXPECT_EQ(d.frame.frameType, 1U);
    EXPECT_EQ(d.frame.layerId, 3);
    // A unit that fits is sent as it is, header included and start code removed.
    EXPECT_EQ(d.packets[2].payload, Unit(0x65, 600));
}

TEST_F(PacketizeTest, DelimitersAndSeiAreNotSent)
{
    // A delimiter (type 9), SEI, a slice, and SEI again. The trailing SEI matters: the marker must
    // be on the last packet sent, not tied to the last unit found, or the frame would never be
    // closed.
    Bytes frame = AnnexB({Unit(0x09, 2), Unit(0x06, 30), Unit(0x41, 100), Unit(0x06, 8)});
    const Divided d = DivideFrame(false, VRTP_CODEC_H264, frame, 1350);
    ASSERT_EQ(d.packets.size(), 1U);
    EXPECT_EQ(d.packets[0].payload[0], 0x41);
    EXPECT_EQ(d.packets[0].raw.marker, 1U);
    // With no key unit present the frame type becomes 3.
    EXPECT_EQ(d.frame.frameType, 3U);
    EXPECT_EQ(d.frame.layerId, 2);  // NRI 2
}

TEST_F(PacketizeTest, H264FragmentSizesAroundTheLimit)
{
    struct Case {
        uint32_t unitSize;
        uint32_t limit;
        std::vector<uint32_t> chunks;  // data bytes per packet; empty: one single unit packet
    };
    // The header byte isn't repeated as data, so a unit of n bytes has n - 1 to distribute: 3000
    // gives 2999 = 1350 + 1350 + 299. S and E may not share a fragment, so when the data would fit
    // into one, its last byte moves to a second: 1351 gives 1350 data bytes, sent as 1349 + 1.
    const Case cases[] = {
        {1350, 1350, {}},
        {1351, 1350, {1349, 1}},  // data after the header fits the limit: still two fragments
        {1352, 1350, {1350, 1}},
        {3000, 1350, {1350, 1350, 299}},
        {256, 255, {254, 1}},
        {255 * 3 + 1, 255, {255, 255, 255}},
        {255 * 3 + 2, 255, {255, 255, 255, 1}},
        {3, 2, {1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "unit " << c.unitSize << " limit " << c.limit);
        const Bytes unit = Unit(0x65, c.unitSize);
        Bytes frame = AnnexB({unit});
        const Divided d = DivideFrame(false, VRTP_CODEC_H264, frame, c.limit);
        if (c.chunks.empty()) {
            ASSERT_EQ(d.packets.size(), 1U);
            EXPECT_EQ(d.packets[0].payload, unit);
            continue;
        }
        ASSERT_EQ(d.packets.size(), c.chunks.size());
        for (size_t i = 0; i < c.chunks.size(); ++i) {
            const Delivered &p = d.packets[i];
            EXPECT_EQ(p.payload.size(), 2 + c.chunks[i]);
            // The limit applies to the data bytes of a fragment; the two header bytes come on top,
            // so a payload can reach limit + 2.
            EXPECT_LE(p.payload.size() - 2, c.limit);
            EXPECT_EQ(p.payload[0], 0x60 | 28);  // F and NRI kept, type 28
            const uint8_t se = p.payload[1] & 0xC0;
            // S on the first fragment, E on the last, neither in between.
            EXPECT_EQ(se, i == 0 ? 0x80 : (i + 1 == c.chunks.size() ? 0x40 : 0x00));
            EXPECT_EQ(p.payload[1] & 0x1F, 5);
            EXPECT_EQ(p.raw.marker, i + 1 == c.chunks.size() ? 1U : 0U);
            EXPECT_EQ(p.raw.firstPkt, i == 0 ? 1U : 0U);
            // The packet reports the type of the unit being carried, not the 28 in its indicator.
            EXPECT_EQ(p.raw.nalType, vrtp::NAL_TYPE_IDR);
        }
        const std::vector<Bytes> units = Reassemble264(d.packets);
        ASSERT_EQ(units.size(), 1U);
        EXPECT_EQ(units[0], unit);
    }
}

TEST_F(PacketizeTest, FragmentationUnitKeepsTheForbiddenBitInR)
{
    // F = 1 (as no encoder writes it): indicator keeps it, the FU header's R
    // position carries it.
    Bytes frame = AnnexB({Unit(0xC1, 40)});
    // The header 0xC1 is F = 1, NRI = 2, type 1.
    const Divided d = DivideFrame(false, VRTP_CODEC_H264, frame, 20);
    ASSERT_EQ(d.packets.size(), 2U);  // 39 data bytes: 20 + 19
    EXPECT_EQ(d.packets[0].payload[0], 0xC0 | 28);
    // 0xA1 in total: S, the bit copied from F, and type 1.
    EXPECT_EQ(d.packets[0].payload[1], 0x80 | 0x20 | 1);
    EXPECT_EQ(d.packets[0].raw.firstPkt, 1U);
}

TEST_F(PacketizeTest, H265FragmentationUnits)
{
    struct Case {
        uint32_t unitSize;
        uint32_t limit;
        std::vector<uint32_t> chunks;
    };
    // Two header bytes are left out of the data here, so n - 2 bytes remain. Units of 1351 and
    // 1352 bytes have 1349 and 1350, which would fit into one fragment and are therefore split
    // with one byte at the end; 1353 leaves 1351 = 1350 + 1.
    const Case cases[] = {
        {1350, 1350, {}},
        {1351, 1350, {1348, 1}},
        {1352, 1350, {1349, 1}},
        {1353, 1350, {1350, 1}},
        {3000, 1350, {1350, 1350, 298}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "unit " << c.unitSize);
        // IDR_W_RADL (19) with TemporalId 0 and a layer-id high bit of 0.
        const Bytes unit = Unit(19 << 1, c.unitSize, 0x01);
        // VPS, SPS and PPS are small enough to go as single packets, so the IDR unit's packets
        // start at index 3.
        Bytes frame = AnnexB({Unit(32 << 1, 24), Unit(33 << 1, 40), Unit(34 << 1, 8), unit});
        const Divided d = DivideFrame(false, VRTP_CODEC_H265, frame, c.limit);
        EXPECT_EQ(d.frame.frameType, 1U);
        EXPECT_EQ(d.frame.layerId, 3);
        const size_t n = c.chunks.empty() ? 1 : c.chunks.size();
        ASSERT_EQ(d.packets.size(), 3 + n);
        EXPECT_EQ(d.packets[0].raw.nalType, vrtp::NAL_TYPE_VPS);
        for (size_t i = 0; i < c.chunks.size(); ++i) {
            const Delivered &p = d.packets[3 + i];
            EXPECT_EQ(p.payload.size(), 3 + c.chunks[i]);
            EXPECT_EQ(p.payload[0], 49 << 1);
            EXPECT_EQ(p.payload[1], 0x01);
            const uint8_t se = p.payload[2] & 0xC0;
            EXPECT_EQ(se, i == 0 ? 0x80 : (i + 1 == c.chunks.size() ? 0x40 : 0x00));
            EXPECT_EQ(p.payload[2] & 0x3F, 19);
            // H.265 carries only the marking flag.
            EXPECT_EQ(p.raw.isMarkLtrf, 1);
            EXPECT_EQ(p.raw.useLtrf + p.raw.ltrfEnabled, 0);
        }
        const std::vector<Bytes> units = Reassemble265(d.packets);
        ASSERT_EQ(units.size(), 4U);
        EXPECT_EQ(units[3], unit);
        EXPECT_EQ(d.packets.back().raw.marker, 1U);
    }
    // The high layer-id bit and F stay in the payload header.
    Bytes frame = AnnexB({Unit(0x81 | (1 << 1), 50, 0x03)});
    // The header byte 0x83 has F and the high layer-id bit set around type 1. Of the 50 bytes 48
    // are data, split into 20 + 20 + 8.
    const Divided d = DivideFrame(false, VRTP_CODEC_H265, frame, 20);
    ASSERT_EQ(d.packets.size(), 3U);
    EXPECT_EQ(d.packets[0].payload[0], 0x81 | (49 << 1));
    EXPECT_EQ(d.packets[0].payload[1], 0x03);
    EXPECT_EQ(d.packets[0].payload[2], 0x80 | 1);
}

TEST_F(PacketizeTest, RandomFramesReassembleExactly)
{
    // A fixed seed makes each run produce the same frames, so a failing round can be repeated.
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        const bool h265 = round % 2 == 1;
        const uint32_t limit = 20 + rng() % 1400;
        std::vector<Bytes> units;
        const int count = 1 + static_cast<int>(rng() % 6);
        for (int i = 0; i < count; ++i) {
            const uint32_t size = 3 + rng() % 4000;
            Bytes u(size);
            for (uint8_t &b : u) {
                b = static_cast<uint8_t>(1 + rng() % 255);  // no start-code lookalikes
            }
            // Type 1 in both codecs: such a unit is sent rather than dropped, and it can't be
            // mistaken for a fragment when the units are put back together.
            u[0] = h265 ? static_cast<uint8_t>(1 << 1) : 0x41;
            units.push_back(u);
        }
        // Every third round uses four-byte start codes. As the codec alternates by round, both
        // codecs meet both forms.
        Bytes frame = AnnexB(units, round % 3 == 0);
        const Divided d = DivideFrame(false, h265 ? VRTP_CODEC_H265 : VRTP_CODEC_H264, frame, limit);
        const std::vector<Bytes> back = h265 ? Reassemble265(d.packets) : Reassemble264(d.packets);
        // Compares the whole list, so a lost, repeated, reordered or altered unit fails.
        ASSERT_EQ(back, units) << "round " << round << " limit " << limit;
        for (size_t i = 0; i < d.packets.size(); ++i) {
            EXPECT_LE(d.packets[i].payload.size(), limit + (h265 ? 3U : 2U));
            EXPECT_EQ(d.packets[i].raw.marker, i + 1 == d.packets.size() ? 1U : 0U);
            EXPECT_EQ(d.packets[i].raw.firstPkt, i == 0 ? 1U : 0U);
        }
    }
}

TEST_F(PacketizeTest, UnitsPastTheLimitTableUseTheDefaultLength)
{
    std::vector<Bytes> units;
    for (int i = 0; i < 130; ++i) {
        units.push_back(Unit(0x41, 30));
    }
    units.push_back(Unit(0x41, 100));  // unit 130, past the table
    Bytes frame = AnnexB(units);
    // Written out instead of calling DivideFrame, which would give the table and the default the
    // same limit.
    std::unique_ptr<vrtp::FrameDivide> divide = vrtp::FrameDivide::Create(false, VRTP_CODEC_H264);
    Collector collector;
    divide->RegisterDeliverCallback(&collector);
    VrtpFrameInfo info{};
    info.data = frame.data();
    info.length = static_cast<uint32_t>(frame.size());
    std::vector<NalInfo> found;
    ASSERT_EQ(divide->GetNalInfo(info, found), 0);
    ASSERT_EQ(found.size(), 131U);
    // The table allows 1350 bytes and the default 40. The 30-byte units fit under either, but the
    // last one would go out whole under the table's limit, so its fragments show that the default
    // was used.
    FrameFecInfo fec = Limits(1350);
    fec.defaultPktLen = 40;
    ASSERT_EQ(divide->Divide(info, found, fec), 0);
    // 130 single packets, then the 100-byte unit in fragments of 40.
    ASSERT_EQ(collector.packets.size(), 133U);
    EXPECT_EQ(collector.packets[130].payload.size(), 42U);
    // Of its 99 data bytes 80 went into the first two fragments; 19 are left, plus two header
    // bytes.
    EXPECT_EQ(collector.packets[132].payload.size(), 2U + 99 - 80);
}

TEST_F(PacketizeTest, EncryptedFramesUseTheOneByteHeader)
{
    struct Case {
        uint32_t size;
        uint32_t frameType;
        std::vector<uint8_t> headers;
    };
    // In these headers 0x80 marks the first packet and 0x40 the last of several, 0x10 is present
    // throughout, and the lowest bit is 0 for frame type 1 and 1 for type 3. A frame sent in one
    // packet has 0x80 without 0x40. With the limit of 1350, 3000 bytes become 1350 + 1350 + 300.
    const Case cases[] = {
        {1350, 1, {0x90}},
        {100, 3, {0x91}},
        {1351, 1, {0x90, 0x50}},
        {3000, 3, {0x91, 0x11, 0x51}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "size " << c.size);
        // Without this, the message from an earlier single-packet case would still be found and
        // the check on it below would be wrong for the longer frames.
        TestLog::Get().Clear();
        // Ciphertext: start-code lookalikes are not scanned.
        Bytes frame(c.size);
        for (uint32_t i = 0; i < c.size; ++i) {
            // Repeats 00 00 01, so a scan for start codes would cut the frame every three bytes.
            frame[i] = static_cast<uint8_t>(i % 3 == 2 ? 1 : 0);
        }
        // The frame type has to come from the caller, since the unit headers can't be read from
        // ciphertext.
        const Divided d = DivideFrame(true, VRTP_CODEC_H265, frame, 1350, c.frameType);
        ASSERT_EQ(d.packets.size(), c.headers.size());
        Bytes back;
        for (size_t i = 0; i < d.packets.size(); ++i) {
            const Delivered &p = d.packets[i];
            EXPECT_EQ(p.payload[0], c.headers[i]);
            EXPECT_LE(p.payload.size(), 1351U);
            back.insert(back.end(), p.payload.begin() + 1, p.payload.end());
            EXPECT_EQ(p.raw.marker, i + 1 == d.packets.size() ? 1U : 0U);
            EXPECT_EQ(p.raw.firstPkt, i == 0 ? 1U : 0U);
            EXPECT_EQ(p.raw.nalType, c.frameType == 1 ? vrtp::NAL_TYPE_IDR : vrtp::NAL_TYPE_SLICE);
            EXPECT_EQ(p.raw.isMarkLtrf + p.raw.useLtrf + p.raw.ltrfEnabled, 0);
            EXPECT_EQ(p.raw.isKeyFrame, c.frameType == 1 ? 1U : 0U);
        }
        // Payloads without their first byte must join to the original frame, with no byte
        // interpreted or removed.
        EXPECT_EQ(back, frame);
        // The message is expected exactly when the whole frame went into one packet.
        EXPECT_EQ(TestLog::Get().Contains("Not expected, ts 9000."), c.headers.size() == 1);
        EXPECT_EQ(d.frame.frameType, c.frameType);  // not changed
    }
}

TEST_F(PacketizeTest, DividerCreation)
{
    EXPECT_NE(dynamic_cast<vrtp::FrameDivideE2EE *>(vrtp::FrameDivide::Create(true, VRTP_CODEC_H264).get()),
              nullptr);
    // The encrypted divider doesn't depend on the codec, so even a value that is no known codec
    // gives one; without encryption an unknown codec gives null.
    EXPECT_NE(dynamic_cast<vrtp::FrameDivideE2EE *>(
                  vrtp::FrameDivide::Create(true, static_cast<VrtpCodecType>(7)).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<vrtp::FrameDivideH265 *>(vrtp::FrameDivide::Create(false, VRTP_CODEC_H265).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<vrtp::FrameDivideH264 *>(vrtp::FrameDivide::Create(false, VRTP_CODEC_H264).get()),
              nullptr);
    EXPECT_EQ(vrtp::FrameDivide::Create(false, static_cast<VrtpCodecType>(3)), nullptr);
    EXPECT_TRUE(TestLog::Get().Contains("enableE2EE 0, codecType 3"));
    EXPECT_EQ(vrtp::StreamParse::Create(static_cast<VrtpCodecType>(0)), nullptr);
    // Sequence numbers have 16 bits, so 0 directly follows 65535.
    EXPECT_TRUE(vrtp::VideoStreamInfo::IsSeqContinue(65535, 0));
    EXPECT_FALSE(vrtp::VideoStreamInfo::IsSeqContinue(5, 7));
    // A parameter set counts as key whatever its layer id, while a slice does so with layer id 3
    // but not with 2.
    EXPECT_TRUE(vrtp::VideoStreamInfo::IsKeyFrame(vrtp::NAL_TYPE_VPS, 0));
    EXPECT_TRUE(vrtp::VideoStreamInfo::IsKeyFrame(vrtp::NAL_TYPE_SLICE, 3));
    EXPECT_FALSE(vrtp::VideoStreamInfo::IsKeyFrame(vrtp::NAL_TYPE_SLICE, 2));
}

TEST_F(PacketizeTest, PayloadTypeRecognition)
{
    struct Case {
        bool h265;
        Bytes payload;
        uint32_t type;
    };
    // For aggregates and fragments the type comes from the carried unit. FU-A 0x7C is type 28, so
    // the low five bits of the next byte decide: 0x85 gives 5, IDR. In a STAP-A the first unit's
    // header follows the indicator and a two-byte size, at index 3; in an H.265 AP it follows two
    // header bytes and the size, at index 4.
    const Case cases[] = {
        {false, {0x65, 0x88}, vrtp::NAL_TYPE_IDR},
        {false, {0x41}, vrtp::NAL_TYPE_SLICE},
        {false, {0x06, 5}, vrtp::NAL_TYPE_SEI},
        {false, {0x7C, 0x85, 1}, vrtp::NAL_TYPE_IDR},       // FU-A of an IDR unit
        {false, {0x7C, 0x41}, vrtp::NAL_TYPE_SLICE},        // FU-A, end of a slice
        {false, {0x7C}, vrtp::NAL_TYPE_OTHER},              // FU-A without its header: type 28 unknown
        {false, {0x78, 0, 5, 0x67, 1}, vrtp::NAL_TYPE_SPS}, // STAP-A led by an SPS
        {false, {0x78, 0, 5}, vrtp::NAL_TYPE_OTHER},        // too short to see the first unit
        {false, {0x1E, 0}, vrtp::NAL_TYPE_30},
        {false, {0x09, 0x10}, vrtp::NAL_TYPE_OTHER},
        {false, {}, vrtp::NAL_TYPE_OTHER},
        {true, {19 << 1, 1, 0xAF}, vrtp::NAL_TYPE_IDR},
        {true, {1 << 1, 1, 0}, vrtp::NAL_TYPE_SLICE},
        {true, {49 << 1, 1, 0x80 | 19, 5}, vrtp::NAL_TYPE_IDR},  // FU
        {true, {49 << 1, 1, 0x40 | 1}, vrtp::NAL_TYPE_SLICE},
        {true, {48 << 1, 1, 0, 20, 32 << 1, 1}, vrtp::NAL_TYPE_VPS},  // AP led by a VPS
        {true, {33 << 1, 1}, vrtp::NAL_TYPE_SPS},
        {true, {34 << 1, 1}, vrtp::NAL_TYPE_PPS},
        {true, {39 << 1, 1}, vrtp::NAL_TYPE_SEI},
        {true, {20 << 1, 1}, vrtp::NAL_TYPE_OTHER},  // IDR_N_LP is not a key unit
        {true, {}, vrtp::NAL_TYPE_OTHER},
    };
    for (const Case &c : cases) {
        // Makes the empty case a definite null pointer, as data() of an empty vector may or may
        // not be null.
        const uint8_t *data = c.payload.empty() ? nullptr : c.payload.data();
        const auto length = static_cast<uint32_t>(c.payload.size());
        const uint32_t type = c.h265 ? vrtp::H265Info::ParseNalType(data, length)
                                     : vrtp::H264Info::ParseNalType(data, length);
        EXPECT_EQ(type, c.type) << (c.h265 ? "H.265 " : "H.264 ") << ::testing::PrintToString(c.payload);
    }
    EXPECT_TRUE(TestLog::Get().Contains("Empty data"));
    EXPECT_TRUE(TestLog::Get().Contains("Error Type 9, len 2"));
}

TEST_F(PacketizeTest, LayerIds)
{
    struct Case {
        bool h265;
        Bytes header;
        uint8_t layer;
    };
    // H.264 IDR, SPS and PPS units get 3; other units get their NRI, capped at 2. H.265 key units
    // and parameter sets get 3 whatever their TemporalId; other units get 2 minus TemporalId, not
    // below 0. The second header byte holds TemporalId plus one, so 2 means TemporalId 1 and layer
    // 1.
    const Case cases[] = {
        {false, {0x65}, 3}, {false, {0x67}, 3}, {false, {0x68}, 3}, {false, {0x61}, 3 - 1},  // NRI 3 -> 2
        {false, {0x41}, 2}, {false, {0x21}, 1}, {false, {0x01}, 0},
        {true, {1 << 1, 1}, 2},   // TemporalId 0
        {true, {1 << 1, 2}, 1},   // TemporalId 1
        {true, {1 << 1, 3}, 0},   // TemporalId 2
        {true, {1 << 1, 4}, 0},   // TemporalId 3
        {true, {19 << 1, 2}, 3}, {true, {33 << 1, 1}, 3},
    };
    for (const Case &c : cases) {
        const auto length = static_cast<uint32_t>(c.header.size());
        EXPECT_EQ(c.h265 ? vrtp::H265Info::AnalysisLayerId(c.header.data(), length, 0)
                         : vrtp::H264Info::AnalysisLayerId(c.header.data(), length, 0),
                  c.layer)
            << ::testing::PrintToString(c.header);
    }
    // TemporalId is in the second header byte, so a single byte can't be evaluated; the result is
    // then the lowest layer, 0.
    const uint8_t one[] = {1 << 1};
    EXPECT_EQ(vrtp::H265Info::AnalysisLayerId(one, 1, 0), 0);
    EXPECT_TRUE(TestLog::Get().Contains("No enough data."));
    EXPECT_EQ(vrtp::H264Info::AnalysisLayerId(one, 1, 1), 0);
    EXPECT_EQ(vrtp::H264Info::AnalysisLayerId(nullptr, 1, 0), 0);
}

TEST_F(PacketizeTest, EmulationPreventionAndBitReader)
{
    struct Ebsp {
        Bytes in;
        Bytes out;
    };
    // A 3 is removed when exactly two zeros precede it, also at the very end. After a removal the
    // count starts again, so in 00 00 03 03 the second 3 stays.
    const Ebsp ebsp[] = {
        {{0, 0, 3, 1}, {0, 0, 1}},
        {{0, 0, 3, 0, 0, 3}, {0, 0, 0, 0}},
        {{0, 3, 0, 0, 3, 3}, {0, 3, 0, 0, 3}},
        {{0, 0, 0, 3}, {0, 0, 0, 3}},  // three zeros: the count is past two
        {{5, 6}, {5, 6}},
    };
    for (const Ebsp &e : ebsp) {
        Bytes b = e.in;
        auto length = static_cast<int32_t>(b.size());
        // Works in place and shortens length through the reference; the vector has to be resized
        // by the caller.
        vrtp::EbspToRbsp(b.data(), length);
        b.resize(static_cast<size_t>(length));
        EXPECT_EQ(b, e.out) << ::testing::PrintToString(e.in);
    }

    // ue(v) codewords, short ones from the cache and long ones (more than
    // seven leading zeros) through the n-bit read.
    const uint32_t values[] = {0, 1, 2, 3, 7, 254, 255, 516, 30000, 65534};
    // 254 and 255 lie on either side of the switch: their codes 255 and 256 have seven and eight
    // leading zeros.
    BitWriter w;
    for (uint32_t value : values) {
        w.PutUe(value);
    }
    // A plain 101010 after the codewords shows that the reader stops exactly where the last
    // codeword ends.
    w.Put(0x2A, 6);
    Bytes bits = w.Bytes_();
    const size_t total = bits.size() * 8;
    vrtp::BitStream s{};
    vrtp::BsInit(s, bits.data(), static_cast<int32_t>(bits.size()));
    for (uint32_t e : values) {
        // 99 is not among the values, so an output left unwritten would be noticed.
        uint32_t v = 99;
        ASSERT_EQ(vrtp::UeV(s, v), 0);
        EXPECT_EQ(v, e);
    }
    uint32_t v = 0;
    ASSERT_EQ(vrtp::BsReadNBits(s, 6, v), 0);
    EXPECT_EQ(v, 0x2AU);
    EXPECT_EQ(s.consumed, w.Size());
    // Only the fill bits of the last byte are left.
    const auto left = static_cast<int32_t>(total - w.Size());
    // The codewords take 130 bits and the tail 6, together 17 full bytes. So left is 0 with these
    // values, and both reads ask for one bit past the end.
    EXPECT_EQ(vrtp::BsReadNBits(s, left + 1, v), -1);
    EXPECT_EQ(vrtp::BsReadNBits(s, 1, v), -1);
    // A codeword running past the end fails.
    Bytes cut = {0x00, 0x01};
    // Fifteen zeros and a one announce 15 more bits, but the buffer ends there.
    vrtp::BsInit(s, cut.data(), 2);
    EXPECT_EQ(vrtp::UeV(s, v), -1);

    Bytes words = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE};
    vrtp::BsInit(s, words.data(), static_cast<int32_t>(words.size()));
    ASSERT_EQ(vrtp::BsReadNBits(s, 4, v), 0);
    EXPECT_EQ(v, 0x1U);
    // Starts in the middle of a byte and so touches five bytes, the widest read there is here.
    ASSERT_EQ(vrtp::BsReadNBits(s, 32, v), 0);
    EXPECT_EQ(v, 0x23456789U);
    EXPECT_EQ(vrtp::BsRead1Bits(s), 1U);  // 0xA = 1010
    // 4 + 32 + 1 + 19 = 56 bits use up the seven bytes, so the next read must fail. The first bit
    // of 0xABCDE has already been taken, which leaves 0x2BCDE.
    ASSERT_EQ(vrtp::BsReadNBits(s, 19, v), 0);
    EXPECT_EQ(v, 0x1ABCDEU & 0x7FFFF);
    EXPECT_EQ(vrtp::BsReadNBits(s, 1, v), -1);
}

TEST_F(PacketizeTest, FirstSliceElement)
{
    auto h264 = vrtp::StreamParse::Create(VRTP_CODEC_H264);
    auto h265 = vrtp::StreamParse::Create(VRTP_CODEC_H265);
    ASSERT_TRUE(h264 && h265);
    // first_mb_in_slice values written as ue(v), then slice_type etc. as ones;
    // zeros that need emulation prevention get it.
    const uint32_t firstMbs[] = {0, 1, 98, 196, 395, 8159};
    for (uint32_t firstMb : firstMbs) {
        BitWriter w;
        w.PutUe(firstMb);
        // The ones also provide length: the codeword for 0 is a single bit and comes to five bytes
        // with them, while the four-byte slice below is refused although its first bit is a
        // complete codeword.
        w.Put(0xFFFFFFFF, 32);
        const Bytes slice = w.Bytes_();
        // A start value outside the list, so a parser that returns 0 without writing the result is
        // caught.
        uint32_t value = 12345;
        EXPECT_EQ(h264->ParseFirstMb(slice.data(), static_cast<int32_t>(slice.size()), value), 0);
        EXPECT_EQ(value, firstMb);
    }
    uint32_t value = 0;
    const Bytes shortSlice = {0x88, 0x84, 0x00, 0x33};
    EXPECT_EQ(h264->ParseFirstMb(shortSlice.data(), 4, value), -1);
    EXPECT_EQ(h264->ParseFirstMb(nullptr, 10, value), -1);
    // 00 00 03 inside the codeword: after its removal 16 leading zeros, of
    // which 15 are counted (the 16th is taken for the one), then 31 bits are
    // read: 15 zeros, that zero, the one and 14 zeros.
    const Bytes escaped = {0x00, 0x00, 0x03, 0x80, 0x00, 0x00, 0x03, 0x00, 0x00, 0x01};
    EXPECT_EQ(h264->ParseFirstMb(escaped.data(), static_cast<int32_t>(escaped.size()), value), 0);
    EXPECT_EQ(value, (1U << 14) - 1);
    // Only the head of a long slice is read.
    Bytes longSlice(4000, 0xFF);
    longSlice[0] = 0x01;
    longSlice[1] = 0x8B;  // 0000 0001 1000 1011: seven zeros, codeword 11000101
    EXPECT_EQ(h264->ParseFirstMb(longSlice.data(), 4000, value), 0);
    // The codeword 11000101 is 197, and ue(v) is one less.
    EXPECT_EQ(value, 196U);

    struct Case {
        Bytes slice;
        int32_t result;
        uint32_t value;
    };
    // For H.265 the element is one flag, the top bit of the first byte, so a single byte is
    // enough: 0x80 gives 1 and 0x7F gives 0.
    const Case cases265[] = {
        {{0x80}, 0, 1},
        {{0x7F, 0xFF}, 0, 0},
        {{}, -1, 0},
    };
    for (const Case &c : cases265) {
        // 7 is neither flag value, so an output that wasn't written fails the comparison.
        uint32_t bit = 7;
        EXPECT_EQ(h265->ParseFirstMb(c.slice.empty() ? nullptr : c.slice.data(),
                                     static_cast<int32_t>(c.slice.size()), bit),
                  c.result);
        if (c.result == 0) {
            EXPECT_EQ(bit, c.value);
        }
    }
    // The same slice that gave 196 for H.264 starts with 0x01, whose top bit is 0.
    EXPECT_EQ(h265->ParseFirstMb(longSlice.data(), 4000, value), 0);
    EXPECT_EQ(value, 0U);
}

}  // namespace
