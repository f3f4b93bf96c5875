/*
 * Tests the engine's SRTP sessions against plain libsrtp2 sessions that use the same key, so each
 * side checks the other's packets. The fixture holds its own reference to the library, replaces
 * the engine clock with a counter that the tests move by hand, and deletes the sessions it created
 * before the engine lets the library go. On top of the packet format, the MKI and the argument
 * checks, the later tests cover recovery: the search for a lost rollover counter (ROC), its limit
 * in time, and the replacement of a session whose stream is locked out. Those depend on elapsed
 * time, so the place where a test advances the clock is part of what it checks.
 */
#include <gtest/gtest.h>
#include <srtp2/srtp.h>

#include <cstring>
#include <memory>
#include <vector>

#include "audio_engine/os/vme_os.h"
#include "audio_engine/srtp/vme_srtp.h"
#include "audio_engine/srtp/vme_srtp_profile.h"
#include "support/rtc_srtp_lib.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kSsrc = 0x11223344;

// A 16-byte AES master key followed by a 14-byte salt, as AES-CM-128 takes them. The engine
// settings and the plain sessions both read it, so SetUp must fill it before any session is
// created.
uint8_t g_key[30];

// SSRC 0 leaves a receive session open to any stream; another value binds it to that one.
VME_SRTP_SETTING_STRU Setting(uint32_t ssrc = 0)
{
    return VME_srtp_ProfileSetting(g_key, ssrc);
}

// A plain libsrtp2 session set up as the relay sets its own up.
struct PlainSession {
    explicit PlainSession(bool outbound)
    {
        srtp_policy_t policy;
        // libsrtp reads the whole policy, including the next pointer that chains further policies.
        // Zeroing makes this the only entry and leaves the optional fields at their defaults.
        std::memset(&policy, 0, sizeof(policy));
        srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtp);
        srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtcp);
        // A wildcard policy lets one session serve several SSRCs: a separate stream is set up from
        // the template when a new SSRC first appears.
        policy.ssrc.type = outbound ? ssrc_any_outbound : ssrc_any_inbound;
        policy.key = g_key;
        EXPECT_EQ(srtp_create(&session, &policy), srtp_err_status_ok);
    }
    ~PlainSession() { srtp_dealloc(session); }
    // The destructor frees the handle, so a copy would free the same session twice.
    PlainSession(const PlainSession &) = delete;
    PlainSession &operator=(const PlainSession &) = delete;
    srtp_t session = nullptr;
};

// The packet depends on nothing but the arguments, so a test can build the expected plaintext
// again instead of keeping it. The payload varies with the sequence number: byte 12 is 12 * 7 + 1
// = 85 for packet 1 and 86 for packet 2.
Bytes Rtp(uint16_t seq, uint32_t ssrc = kSsrc, size_t payload = 160)
{
    Bytes p(12 + payload);
    p[0] = 0x80;
    p[1] = 112;
    p[2] = static_cast<uint8_t>(seq >> 8);
    p[3] = static_cast<uint8_t>(seq);
    const uint32_t ts = seq * 320u;
    p[4] = static_cast<uint8_t>(ts >> 24);
    p[5] = static_cast<uint8_t>(ts >> 16);
    p[6] = static_cast<uint8_t>(ts >> 8);
    p[7] = static_cast<uint8_t>(ts);
    p[8] = static_cast<uint8_t>(ssrc >> 24);
    p[9] = static_cast<uint8_t>(ssrc >> 16);
    p[10] = static_cast<uint8_t>(ssrc >> 8);
    p[11] = static_cast<uint8_t>(ssrc);
    for (size_t i = 12; i < p.size(); ++i) {
        p[i] = static_cast<uint8_t>(i * 7 + seq);
    }
    return p;
}

Bytes Rtcp(uint32_t ssrc = kSsrc)
{
    // A receiver report without blocks: V=2, PT=201, length 1.
    return Bytes{0x80, 201, 0, 1, static_cast<uint8_t>(ssrc >> 24), static_cast<uint8_t>(ssrc >> 16),
                 static_cast<uint8_t>(ssrc >> 8), static_cast<uint8_t>(ssrc)};
}

// Protects with a plain session into a 2000-byte buffer.
Bytes PlainProtect(srtp_t session, const Bytes &packet, bool rtcp = false)
{
    // srtp_protect writes the trailer behind the packet in the same buffer, so there must be room
    // past the plain length; the result is then cut to the length reported back.
    Bytes buffer(kVmeSrtpPacketMax);
    std::memcpy(buffer.data(), packet.data(), packet.size());
    int len = static_cast<int>(packet.size());
    EXPECT_EQ(rtcp ? srtp_protect_rtcp(session, buffer.data(), &len) : srtp_protect(session, buffer.data(), &len),
              srtp_err_status_ok);
    buffer.resize(static_cast<size_t>(len));
    return buffer;
}

// Moved only by the tests and not reset between them, so the tests rely on differences and not on
// absolute times.
uint32_t g_tick = 1000;
uint32_t TestTick()
{
    return g_tick;
}

class VmeSrtp : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (size_t i = 0; i < sizeof(g_key); ++i) {
            g_key[i] = static_cast<uint8_t>(0x40 + i);
        }
        // The fixture's own reference keeps the library up for the plain sessions even when a test
        // shuts down the engine's side.
        ASSERT_EQ(RtcSrtpLibAcquire(), 0);
        VME_OS_SetTickHook(TestTick);
    }
    void TearDown() override
    {
        // Sessions are released through the engine's function table, which VME_srtp_DeinitLib
        // empties, so they have to go first. The fixture's own library reference goes last.
        for (VME_SRTP_SESSION_STRU *s : sessions_) {
            VME_srtp_DeleteSession(s);
        }
        VME_srtp_DeinitLib();
        VME_OS_SetTickHook(nullptr);
        RtcSrtpLibRelease();
    }
    // The session is recorded for TearDown, so a test must not delete it itself.
    VME_SRTP_SESSION_STRU *Create(int32_t direction, const VME_SRTP_SETTING_STRU &setting)
    {
        VME_SRTP_SESSION_STRU *s = nullptr;
        EXPECT_EQ(VME_srtp_CreatSession(&s, direction, &setting), VME_SRTP_OK);
        sessions_.push_back(s);
        return s;
    }
    // Engine protection of a packet in a 2000-byte buffer.
    static uint32_t Protect(VME_SRTP_SESSION_STRU *s, Bytes &packet, int32_t type = VME_SRTP_PACKET_RTP)
    {
        // The session works on a full-size copy. The caller's packet is replaced on success and
        // stays as it was on failure, so the same bytes can be offered again.
        Bytes buffer(kVmeSrtpPacketMax);
        std::memcpy(buffer.data(), packet.data(), packet.size());
        int32_t len = static_cast<int32_t>(packet.size());
        const uint32_t ret = VME_srtp_Protect(s, type, buffer.data(), &len);
        if (ret == VME_SRTP_OK) {
            buffer.resize(static_cast<size_t>(len));
            packet = buffer;
        }
        return ret;
    }
    // The argument remembered is a ROC known from earlier; the search for a lost counter also
    // looks around it.
    static uint32_t Unprotect(VME_SRTP_SESSION_STRU *s, Bytes &packet, int32_t type = VME_SRTP_PACKET_RTP,
                              uint32_t remembered = 0)
    {
        Bytes buffer(kVmeSrtpPacketMax);
        std::memcpy(buffer.data(), packet.data(), packet.size());
        int32_t len = static_cast<int32_t>(packet.size());
        const uint32_t ret = VME_srtp_Unprotect(s, type, buffer.data(), &len, remembered);
        if (ret == VME_SRTP_OK) {
            buffer.resize(static_cast<size_t>(len));
            packet = buffer;
        }
        return ret;
    }
    std::vector<VME_SRTP_SESSION_STRU *> sessions_;
};

TEST_F(VmeSrtp, EngineAndPlainLibraryInteroperate)
{
    VME_SRTP_SESSION_STRU *send = Create(VME_SRTP_DIR_SEND, Setting());
    VME_SRTP_SESSION_STRU *recv = Create(VME_SRTP_DIR_RECV, Setting());
    PlainSession relayIn(false);
    PlainSession relayOut(true);
    for (uint16_t seq = 1; seq <= 5; ++seq) {
        const Bytes plain = Rtp(seq);
        Bytes wire = plain;
        ASSERT_EQ(Protect(send, wire), VME_SRTP_OK);
        EXPECT_EQ(wire.size(), plain.size() + 10);
        // Compares the first 28 payload bytes: the header stays readable in SRTP, so just the part
        // from byte 12 on has to differ.
        EXPECT_NE(Bytes(wire.begin() + 12, wire.begin() + 40), Bytes(plain.begin() + 12, plain.begin() + 40));
        int len = static_cast<int>(wire.size());
        ASSERT_EQ(srtp_unprotect(relayIn.session, wire.data(), &len), srtp_err_status_ok);
        EXPECT_EQ(Bytes(wire.begin(), wire.begin() + len), plain);

        Bytes back = PlainProtect(relayOut.session, plain);
        ASSERT_EQ(Unprotect(recv, back), VME_SRTP_OK);
        EXPECT_EQ(back, plain);
    }
    // RTCP both ways: 4-byte E/index word and 10-byte tag.
    const Bytes report = Rtcp();
    Bytes wire = report;
    ASSERT_EQ(Protect(send, wire, VME_SRTP_PACKET_RTCP), VME_SRTP_OK);
    EXPECT_EQ(wire.size(), report.size() + 14);
    int len = static_cast<int>(wire.size());
    ASSERT_EQ(srtp_unprotect_rtcp(relayIn.session, wire.data(), &len), srtp_err_status_ok);
    EXPECT_EQ(Bytes(wire.begin(), wire.begin() + len), report);
    Bytes back = PlainProtect(relayOut.session, report, true);
    ASSERT_EQ(Unprotect(recv, back, VME_SRTP_PACKET_RTCP), VME_SRTP_OK);
    EXPECT_EQ(back, report);

    // A tampered packet fails and leaves the caller's length alone.
    Bytes tampered = PlainProtect(relayOut.session, Rtp(6));
    // Byte 20 lies in the encrypted payload, which the authentication tag covers, so one flipped
    // bit is enough for refusal.
    tampered[20] ^= 1;
    EXPECT_EQ(Unprotect(recv, tampered), VME_SRTP_FAILED);
}

TEST_F(VmeSrtp, LibraryIsReachedOnlyThroughTheTable)
{
    int32_t status = -1;
    VME_srtp_GetLibStatus(&status);
    EXPECT_EQ(status, 0);
    const uint32_t usersBefore = RtcSrtpLibUsers();
    VME_SRTP_SESSION_STRU *send = Create(VME_SRTP_DIR_SEND, Setting());
    VME_srtp_GetLibStatus(&status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(RtcSrtpLibUsers(), usersBefore + 1) << "one reference for the engine";

    // Static because the replacement must convert to a plain function pointer, and a lambda
    // converts only when it captures nothing.
    static int protects = 0;
    static srtp_err_status_t (*realProtect)(srtp_t, void *, int *) = nullptr;
    // The real entry is saved before the table is changed; the wrapper calls it, so the packet is
    // still protected while the calls are counted.
    realProtect = VME_srtp_FuncTable()->protect;
    VME_srtp_FuncTable()->protect = [](srtp_t s, void *p, int *l) {
        ++protects;
        return realProtect(s, p, l);
    };
    Bytes packet = Rtp(1);
    ASSERT_EQ(Protect(send, packet), VME_SRTP_OK);
    EXPECT_EQ(protects, 1);

    VME_srtp_DeinitLib();
    EXPECT_EQ(RtcSrtpLibUsers(), usersBefore) << "shutdown drops only the engine's reference";
    // Shutdown clears the entry that the test replaced as well, so the wrapper does not outlive
    // this point.
    EXPECT_EQ(VME_srtp_FuncTable()->protect, nullptr);
    Bytes more = Rtp(2);
    EXPECT_EQ(Protect(send, more), VME_SRTP_FAILED) << "no table, no call";
    // Started again (as a new session would), so the tear-down can release
    // the session through the table.
    ASSERT_EQ(VME_srtp_init_lib(), VME_SRTP_OK);
}

TEST_F(VmeSrtp, ReceiveSessionBoundToItsSsrc)
{
    VME_SRTP_SESSION_STRU *bound = Create(VME_SRTP_DIR_RECV, Setting(kSsrc));
    VME_SRTP_SESSION_STRU *any = Create(VME_SRTP_DIR_RECV, Setting(0));
    PlainSession sender(true);
    Bytes ours = PlainProtect(sender.session, Rtp(1, kSsrc));
    Bytes other = PlainProtect(sender.session, Rtp(1, 0x55667788));
    // A successful Unprotect overwrites its packet with the plaintext, so the second session needs
    // its own protected copies.
    Bytes ours2 = ours;
    Bytes other2 = other;
    EXPECT_EQ(Unprotect(bound, ours), VME_SRTP_OK);
    EXPECT_NE(Unprotect(bound, other), VME_SRTP_OK);
    EXPECT_EQ(Unprotect(any, ours2), VME_SRTP_OK);
    EXPECT_EQ(Unprotect(any, other2), VME_SRTP_OK);
}

TEST_F(VmeSrtp, MkiStandsBeforeTheTag)
{
    VME_SRTP_SESSION_STRU *plainSend = Create(VME_SRTP_DIR_SEND, Setting());
    VME_SRTP_SESSION_STRU *mkiSend = Create(VME_SRTP_DIR_SEND, Setting());
    VME_SRTP_SESSION_STRU *mkiRecv = Create(VME_SRTP_DIR_RECV, Setting());
    const VME_SRTP_MKI_STRU mki{4, {0xA1, 0xB2, 0xC3, 0xD4}};
    ASSERT_EQ(VME_srtp_EnableMKI(mkiSend, &mki), VME_SRTP_OK);
    ASSERT_EQ(VME_srtp_EnableMKI(mkiRecv, &mki), VME_SRTP_OK);
    const VME_SRTP_MKI_STRU tooLong{17, {}};
    // The refused MKI must not disturb the one set before: packets from mkiSend still grow by 4
    // bytes below.
    EXPECT_EQ(VME_srtp_EnableMKI(mkiSend, &tooLong), VME_SRTP_INVALID);

    const Bytes plain = Rtp(9);
    Bytes without = plain;
    Bytes with = plain;
    ASSERT_EQ(Protect(plainSend, without), VME_SRTP_OK);
    ASSERT_EQ(Protect(mkiSend, with), VME_SRTP_OK);
    // n is 12 + 160 + 10 = 182. With the MKI the packet has 186 bytes: 0 to 171 are header and
    // body, 172 to 175 the MKI, 176 to 185 the tag.
    const size_t n = without.size();
    ASSERT_EQ(with.size(), n + 4);
    // Same keys and sequence: body, then the MKI, then the same tag.
    EXPECT_EQ(Bytes(with.begin(), with.begin() + static_cast<long>(n - 10)),
              Bytes(without.begin(), without.begin() + static_cast<long>(n - 10)));
    EXPECT_EQ(Bytes(with.begin() + static_cast<long>(n - 10), with.begin() + static_cast<long>(n - 6)),
              Bytes(mki.aucMki, mki.aucMki + 4));
    // The tags can be equal because SRTP does not authenticate the MKI field.
    EXPECT_EQ(Bytes(with.end() - 10, with.end()), Bytes(without.end() - 10, without.end()));
    ASSERT_EQ(Unprotect(mkiRecv, with), VME_SRTP_OK);
    EXPECT_EQ(with, plain);

    // RTCP: the MKI follows the E/index word.
    const Bytes report = Rtcp();
    Bytes rtcp = report;
    ASSERT_EQ(Protect(mkiSend, rtcp, VME_SRTP_PACKET_RTCP), VME_SRTP_OK);
    EXPECT_EQ(rtcp.size(), report.size() + 4 + 4 + 10);
    // Of the 26 bytes, 0 to 7 are the report, 8 to 11 the E/index word, 12 to 15 the MKI and 16 to
    // 25 the tag.
    EXPECT_EQ(Bytes(rtcp.end() - 14, rtcp.end() - 10), Bytes(mki.aucMki, mki.aucMki + 4));
    ASSERT_EQ(Unprotect(mkiRecv, rtcp, VME_SRTP_PACKET_RTCP), VME_SRTP_OK);
    EXPECT_EQ(rtcp, report);

    // 10 bytes are fewer than the 4 + 10 of the trailer, so there is no place where an MKI could
    // be cut out.
    Bytes tiny(10, 0);
    EXPECT_EQ(Unprotect(mkiRecv, tiny), VME_SRTP_INVALID) << "shorter than MKI and tag";
    VME_srtp_DisableMKI(mkiSend);
    Bytes again = Rtp(10);
    ASSERT_EQ(Protect(mkiSend, again), VME_SRTP_OK);
    EXPECT_EQ(again.size(), Rtp(10).size() + 10);
}

TEST_F(VmeSrtp, PacketsNearTheBufferEndAreRefused)
{
    VME_SRTP_SESSION_STRU *send = Create(VME_SRTP_DIR_SEND, Setting());
    const VME_SRTP_MKI_STRU mki{4, {1, 2, 3, 4}};
    ASSERT_EQ(VME_srtp_EnableMKI(send, &mki), VME_SRTP_OK);
    // 1990 bytes and the 14-byte trailer make 2004, more than the 2000-byte buffer holds. The
    // second packet ends at 1964 and fits. The exact limit between the two is not fixed by this
    // test.
    Bytes big = Rtp(1, kSsrc, 1990 - 12);
    EXPECT_EQ(Protect(send, big), VME_SRTP_FAILED);
    EXPECT_EQ(big.size(), 1990u) << "nothing written";
    Bytes fits = Rtp(2, kSsrc, 1950 - 12);
    EXPECT_EQ(Protect(send, fits), VME_SRTP_OK);
    EXPECT_EQ(fits.size(), 1950u + 14);
}

TEST_F(VmeSrtp, ArgumentChecks)
{
    VME_SRTP_SESSION_STRU *s = nullptr;
    const VME_SRTP_SETTING_STRU setting = Setting();
    EXPECT_EQ(VME_srtp_CreatSession(&s, 3, &setting), VME_SRTP_INVALID);
    EXPECT_EQ(VME_srtp_CreatSession(nullptr, 1, &setting), VME_SRTP_INVALID);
    VME_SRTP_SETTING_STRU bad = Setting();
    bad.iCipherKeyLen = 16;
    EXPECT_EQ(VME_srtp_CreatSession(&s, 1, &bad), VME_SRTP_INVALID);
    // None of the refused calls may write a handle, so a caller can still test it for null.
    EXPECT_EQ(s, nullptr);
    void *handle = nullptr;
    EXPECT_EQ(VME_srtp_OpsCreate(1, &setting, 8, 0, &handle), VME_SRTP_INVALID) << "wrong record size";
    int32_t len = 20;
    uint8_t buffer[20] = {};
    EXPECT_EQ(VME_srtp_Protect(nullptr, 0, buffer, &len), VME_SRTP_INVALID);
    uint32_t roc = 7;
    EXPECT_EQ(VME_srtp_GetRoc(nullptr, kSsrc, &roc), VME_SRTP_INVALID);
    VME_SRTP_SESSION_STRU *recv = Create(VME_SRTP_DIR_RECV, Setting());
    EXPECT_EQ(VME_srtp_GetRoc(recv, kSsrc, &roc), VME_SRTP_FAILED) << "no stream before a packet";
    // The 7 set above has to be gone although neither call succeeded: a caller that ignores the
    // result reads 0 and not an old value.
    EXPECT_EQ(roc, 0u);
    // A protected report needs at least 8 bytes of header, 4 of index word and 10 of tag, so 8
    // bytes cannot be one.
    Bytes rtcpShort(8, 0x80);
    EXPECT_EQ(Unprotect(recv, rtcpShort, VME_SRTP_PACKET_RTCP), VME_SRTP_INVALID);
    Bytes packet = Rtp(1);
    EXPECT_EQ(Unprotect(recv, packet, 5), VME_SRTP_INVALID);
}

// A sender whose ROC moved on (lost wrap): the receiver finds it within the
// window around its own or the remembered ROC.
class VmeSrtpRoc : public VmeSrtp {
protected:
    // Protects seq with the sender's stream at the given ROC.
    Bytes SendAt(PlainSession &sender, uint32_t roc, uint16_t seq)
    {
        // libsrtp can set the ROC only of a stream that the session already has, so the sender
        // must have protected at least one packet before SendAt is used.
        EXPECT_EQ(srtp_set_stream_roc(sender.session, kSsrc, roc), srtp_err_status_ok);
        return PlainProtect(sender.session, Rtp(seq));
    }
};

TEST_F(VmeSrtpRoc, RecoversWithinFortyAndKeepsTheFoundRoc)
{
    VME_SRTP_SESSION_STRU *recv = Create(VME_SRTP_DIR_RECV, Setting());
    PlainSession sender(true);
    Bytes first = PlainProtect(sender.session, Rtp(100));
    ASSERT_EQ(Unprotect(recv, first), VME_SRTP_OK);

    static int sets = 0;
    static srtp_err_status_t (*realSet)(srtp_t, uint32_t, uint32_t) = nullptr;
    // Saved before the replacement so that each candidate ROC is still applied while it is
    // counted.
    realSet = VME_srtp_FuncTable()->setStreamRoc;
    VME_srtp_FuncTable()->setStreamRoc = [](srtp_t s, uint32_t ssrc, uint32_t roc) {
        ++sets;
        return realSet(s, ssrc, roc);
    };
    Bytes jumped = SendAt(sender, 30, 101);
    ASSERT_EQ(Unprotect(recv, jumped), VME_SRTP_OK);
    EXPECT_EQ(jumped, Rtp(101));
    // The receiver stands at ROC 0, and 0 - 40 would fall below zero, so the search begins at 0.
    // Trying 0, 1 and so on up to 30 makes 31 calls.
    EXPECT_EQ(sets, 31) << "candidates from 0 (ROC below 40) up to 30";
    uint32_t roc = 0;
    ASSERT_EQ(VME_srtp_GetRoc(recv, kSsrc, &roc), VME_SRTP_OK);
    EXPECT_EQ(roc, 30u);
    // The next packet needs no search.
    const uint32_t searches = VME_srtp_Counters().rocSearches;
    // Moves well past the search gap, so the unchanged counter shows that no search was needed and
    // not that one was held back.
    g_tick += 1000;
    Bytes next = PlainProtect(sender.session, Rtp(102));
    ASSERT_EQ(Unprotect(recv, next), VME_SRTP_OK);
    EXPECT_EQ(VME_srtp_Counters().rocSearches, searches);
}

TEST_F(VmeSrtpRoc, RememberedRocWidensTheSearch)
{
    VME_SRTP_SESSION_STRU *recv = Create(VME_SRTP_DIR_RECV, Setting());
    PlainSession sender(true);
    Bytes first = PlainProtect(sender.session, Rtp(100));
    ASSERT_EQ(Unprotect(recv, first), VME_SRTP_OK);
    Bytes far = SendAt(sender, 130, 101);
    Bytes far2 = far;
    EXPECT_EQ(Unprotect(recv, far), VME_SRTP_FAILED) << "130 is beyond 0 + 40";
    // The failed packet has used up the search for this gap. Without the step in time, the second
    // try would be refused before the remembered ROC could help; with it, 60 to 140 is searched
    // and 130 is found.
    g_tick += kVmeSrtpRocSearchGapMs;
    ASSERT_EQ(Unprotect(recv, far2, VME_SRTP_PACKET_RTP, 100), VME_SRTP_OK) << "within 100 +- 40";
    EXPECT_EQ(far2, Rtp(101));
}

TEST_F(VmeSrtpRoc, ForgedPacketsCostOneSearchPerGapAndTheStreamSurvives)
{
    VME_SRTP_SESSION_STRU *recv = Create(VME_SRTP_DIR_RECV, Setting());
    PlainSession sender(true);
    // A stream at ROC 5 near its next wrap (found by one search).
    Bytes start = PlainProtect(sender.session, Rtp(65498));
    ASSERT_EQ(Unprotect(recv, start), VME_SRTP_OK);
    Bytes first = SendAt(sender, 5, 65500);
    ASSERT_EQ(Unprotect(recv, first), VME_SRTP_OK);
    uint32_t roc = 0;
    ASSERT_EQ(VME_srtp_GetRoc(recv, kSsrc, &roc), VME_SRTP_OK);
    ASSERT_EQ(roc, 5u);

    const uint32_t before = VME_srtp_Counters().rocSearches;
    // Separates the forged packets from the search that found ROC 5, which would otherwise hold
    // back the first one counted here.
    g_tick += 1000;
    for (uint16_t seq = 65501; seq <= 65520; ++seq) {
        Bytes forged = PlainProtect(sender.session, Rtp(seq));
        // Changing the last byte damages the tag alone, so such a packet fails at every candidate
        // ROC and costs a full search.
        forged[forged.size() - 1] ^= 0x5A;  // a bad tag
        EXPECT_EQ(Unprotect(recv, forged), VME_SRTP_FAILED);
    }
    // The clock stands still during the 20 forged packets, so they all fall into one gap.
    EXPECT_EQ(VME_srtp_Counters().rocSearches, before + 1) << "one search per 100 ms";
    g_tick += kVmeSrtpRocSearchGapMs;
    Bytes forged = PlainProtect(sender.session, Rtp(65521));
    forged[forged.size() - 1] ^= 0x5A;
    EXPECT_EQ(Unprotect(recv, forged), VME_SRTP_FAILED);
    EXPECT_EQ(VME_srtp_Counters().rocSearches, before + 2);

    // Valid packets go on across the wrap into ROC 6.
    for (uint32_t seq = 65522; seq < 65536 + 40; ++seq) {
        // 54 packets: 65522 to 65535 are the last 14 of ROC 5, and 0 to 39 belong to ROC 6. They
        // pass only if the failed searches put the stream's own ROC back after their trials.
        Bytes valid = PlainProtect(sender.session, Rtp(static_cast<uint16_t>(seq)));
        ASSERT_EQ(Unprotect(recv, valid), VME_SRTP_OK) << "seq " << (seq & 0xFFFF);
    }
    ASSERT_EQ(VME_srtp_GetRoc(recv, kSsrc, &roc), VME_SRTP_OK);
    EXPECT_EQ(roc, 6u);
}

// A stream that RFC 3711's replay check locks out for good comes back:
// after a burst of validly protected packets with far-off sequence numbers
// (window and ROC far ahead), or after its sender started its numbering
// over, every real packet fails; once 64 failed in a row and none passed for
// a second, a fresh session takes the stream (a session open to any SSRC
// stays open to the others), and every real packet passes again. Replays
// are still refused: the latest packet, and (after a burst) a packet from
// before the lock-out.
TEST_F(VmeSrtpRoc, LockedOutStreamResynchronises)
{
    struct Case {
        const char *name;
        bool restart;
        uint32_t boundSsrc;
    };
    for (const Case &c : {Case{"burst, any ssrc", false, 0}, Case{"burst, bound ssrc", false, kSsrc},
                          Case{"sender starts over", true, 0}}) {
        SCOPED_TRACE(c.name);
        VME_SRTP_SESSION_STRU *recv = Create(VME_SRTP_DIR_RECV, Setting(c.boundSsrc));
        auto sender = std::make_unique<PlainSession>(true);
        // The restart case starts high on purpose. After ten packets the receiver stands at 30009,
        // and the new sender's 5 is 30004 behind. That is less than half of the 16-bit range, so
        // it counts as an old packet and not as a wrap.
        uint16_t seq = c.restart ? 30000 : 100;
        Bytes passed;
        for (int i = 0; i < 10; ++i, g_tick += 20) {
            passed = PlainProtect(sender->session, Rtp(seq++));
            Bytes copy = passed;
            ASSERT_EQ(Unprotect(recv, copy), VME_SRTP_OK);
        }
        if (c.restart) {
            sender = std::make_unique<PlainSession>(true);
            seq = 5;
        } else {
            // A separate session with the same key, so that the real sender's counter does not
            // move with the burst.
            PlainSession burst(true);
            uint16_t far = seq;
            for (int i = 0; i < 40; ++i, g_tick += 20) {
                // Each step stays below 32768, so the receiver takes it as a jump forward. From
                // 109, forty steps of 30000 lead to about 1.2 million, which is ROC 18, while the
                // real sender goes on at 110 in ROC 0.
                far = static_cast<uint16_t>(far + 30000);
                Bytes packet = PlainProtect(burst.session, Rtp(far));
                ASSERT_EQ(Unprotect(recv, packet), VME_SRTP_OK) << "validly protected";
            }
        }
        const VME_SRTP_COUNTERS before = VME_srtp_Counters();
        // 20 ms apart: the 64th failure comes 1280 ms after the last pass.
        int firstTaken = -1;
        Bytes last;
        for (int i = 0; i < 120; ++i) {
            g_tick += 20;
            // last keeps the protected form, since the copy is overwritten when it passes; the
            // replay check after the loop needs the original bytes.
            last = PlainProtect(sender->session, Rtp(seq++));
            Bytes copy = last;
            const bool ok = Unprotect(recv, copy) == VME_SRTP_OK;
            if (ok && firstTaken < 0) {
                firstTaken = i;
                EXPECT_EQ(copy, Rtp(static_cast<uint16_t>(seq - 1)));
            }
            if (firstTaken >= 0) {
                EXPECT_TRUE(ok) << i;
            }
        }
        // Index 63 is the 64th packet. Its own failure completes the count, and the fresh session
        // then takes that same packet. At 20 ms a packet the required second is over earlier, so
        // here the count decides.
        EXPECT_EQ(firstTaken, 63);
        EXPECT_EQ(VME_srtp_Counters().resyncs, before.resyncs + 1);
        // One try is enough: the packets before the 64th must not start any.
        EXPECT_EQ(VME_srtp_Counters().resyncTries, before.resyncTries + 1);
        EXPECT_EQ(Unprotect(recv, last), VME_SRTP_FAILED) << "a replay of the latest packet";
        if (!c.restart) {
            EXPECT_EQ(Unprotect(recv, passed), VME_SRTP_FAILED) << "a packet from before the lock-out";
        }
        if (c.boundSsrc == 0) {
            PlainSession other(true);
            Bytes packet = PlainProtect(other.session, Rtp(1, kSsrc + 1));
            EXPECT_EQ(Unprotect(recv, packet), VME_SRTP_OK) << "another SSRC still opens a stream";
        }
    }
}

// Forged packets never resynchronise a stream, however long they come, and
// while its real packets pass, old replays never start a try.
TEST_F(VmeSrtpRoc, ForgedAndReplayedPacketsNeverResynchronise)
{
    VME_SRTP_SESSION_STRU *recv = Create(VME_SRTP_DIR_RECV, Setting());
    PlainSession sender(true);
    std::vector<Bytes> real;
    uint16_t seq = 1000;
    for (int i = 0; i < 100; ++i, g_tick += 20) {
        // The protected originals are kept because they are sent again as replays at the end.
        real.push_back(PlainProtect(sender.session, Rtp(seq++)));
        Bytes copy = real.back();
        ASSERT_EQ(Unprotect(recv, copy), VME_SRTP_OK);
    }
    const VME_SRTP_COUNTERS before = VME_srtp_Counters();
    // 200 packets at 20 ms last 4 seconds, which satisfies both conditions for a try, 64 failures
    // in a row and one second without a pass. The forged tags must then fail in the fresh session
    // too.
    for (int i = 0; i < 200; ++i, g_tick += 20) {
        Bytes forged = PlainProtect(sender.session, Rtp(seq++));
        forged.back() ^= 0x5A;
        EXPECT_EQ(Unprotect(recv, forged), VME_SRTP_FAILED);
    }
    EXPECT_GE(VME_srtp_Counters().resyncTries, before.resyncTries + 1) << "tried, in vain";
    EXPECT_EQ(VME_srtp_Counters().resyncs, before.resyncs);
    Bytes next = PlainProtect(sender.session, Rtp(seq++));
    ASSERT_EQ(Unprotect(recv, next), VME_SRTP_OK) << "the stream's state is the old one";
    const uint32_t tries = VME_srtp_Counters().resyncTries;
    // The 100 replays exceed the limit of 64 failures, but the clock does not move after the real
    // packet above, so the required second without a pass is missing and no try starts.
    for (Bytes replay : real) {
        EXPECT_EQ(Unprotect(recv, replay), VME_SRTP_FAILED);
    }
    next = PlainProtect(sender.session, Rtp(seq++));
    EXPECT_EQ(Unprotect(recv, next), VME_SRTP_OK);
    EXPECT_EQ(VME_srtp_Counters().resyncTries, tries) << "a real packet passed just before";
}

}  // namespace
