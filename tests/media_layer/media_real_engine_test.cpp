// The media layer over the real audio engine: two sessions of one process
// are two channels of the one engine. Session A sends what the WAV device
// captures; its send callback hands every packet to session B's
// MEDIA_RecvPacket, B's receive key being A's send key; B plays into the
// WAV device's output. Speech made at test time must come out of B's
// playout, found by cross-correlation after both were band limited; a text
// message A sends reaches B, the loudest-speaker reports name A with a
// volume that rises when A speaks, and both sessions' statistics carry
// their bit rates, A's its up-link counts and mean delays and B's the
// call's MOS.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "audio_align.h"
#include "common/temp_dir.h"
#include "media_audio_test_util.h"
#include "media_bus_env.h"
#include "media_event_sink.h"
#include "media_layer/common/media_api.h"
#include "media_layer/common/media_audio_stats_records.h"
#include "media_layer/common/media_msg.h"
#include "media_layer/engine/media_vme_ops.h"
#include "speech_fixture.h"
#include "wav_compare.h"

namespace {

using namespace std::chrono_literals;

constexpr int kRate = 44100;
// Both above 2^31: the engine takes every SSRC from 1 to 0xFFFFFFFE.
constexpr uint32_t kSsrcA = 0xF0001000U;
constexpr uint32_t kSsrcB = 0x80002000U;
constexpr MediaInitParam kAudioOnly{1, 0, "wav-device", 0};
// A's device captures silence until the speech is cued, after B's engine
// channel has taken this many of A's 20 ms packets: the speech is scored
// on the call as it runs, not on its start. B's jitter buffer takes the
// call's first packet as its delay reference; when the engine's threads
// are held up as the call starts (a loaded machine's run measured 202 ms;
// with both cores taken for 180 ms as the capture began, the device thread
// woke 181 ms late at its fourth buffer), every later packet looks early by
// the stall, and the buffer plays the stall's delay on until its target
// has come down and it compresses, 2.2 to 3.3 s later. Speech from the
// first captured sample was then played about 180 ms late for its first
// half, and the files' lag measured 180 to 193 ms.
constexpr uint64_t kSettlePackets = 175;

// A's wire: each packet A sends goes to B; counts the RTP packets handed on.
struct Wire {
    std::atomic<MediaSessionId> to{0};
    std::mutex mutex;
    std::condition_variable changed;
    uint64_t rtpDelivered = 0;
    uint64_t refused = 0;
    uint64_t foreignSsrc = 0;
};
Wire g_wire;

// The engine's packet entry, counted: what B's channel took and refused.
std::atomic<uint64_t> g_engineTook{0};
std::atomic<uint64_t> g_engineRefused{0};
int32_t CountingPacketRecv(int32_t channel, const uint8_t *packet, int32_t length, int32_t kind)
{
    const int32_t ret = MediaVmeDefault()->VME_PacketRecvEX(channel, packet, length, kind);
    ++(ret == 0 ? g_engineTook : g_engineRefused);
    return ret;
}

int32_t ForwardToB(MediaSessionId, MediaPacketType type, const uint8_t *packet, uint32_t length)
{
    const MediaSessionId to = g_wire.to.load();
    if (to == 0) {
        return -1;
    }
    const uint32_t ret = MEDIA_RecvPacket(to, type, packet, length);
    {
        std::lock_guard<std::mutex> lock(g_wire.mutex);
        if (type == MEDIA_PACKET_AUDIO_RTP &&
            (length < 12 || ((uint32_t{packet[8]} << 24) | (uint32_t{packet[9]} << 16) |
                             (uint32_t{packet[10]} << 8) | packet[11]) != kSsrcA)) {
            ++g_wire.foreignSsrc;
        }
        if (ret != 0) {
            ++g_wire.refused;
        } else if (type == MEDIA_PACKET_AUDIO_RTP) {
            ++g_wire.rtpDelivered;
        }
    }
    g_wire.changed.notify_all();
    return 0;
}

// What the raw-audio callbacks saw on the engine's threads, per session.
struct HookTally {
    std::mutex mutex;
    std::map<std::pair<MediaSessionId, char>, uint64_t> frames;  // (session, callback)
    uint64_t loudBeforeEncode = 0;  // frames at A with speech in them
    int32_t beforeEncodeRate = 0;
    bool lengthsMatch = true;  // PCM frames: data length = samples x 2
};
HookTally g_hooks;
std::atomic<MediaSessionId> g_speaker{0};

void TallyHook(char which, MediaSessionId session, const MediaRawFrame *frame)
{
    const MediaAudioFrame &a = frame->param.stAudioFrame;
    std::lock_guard<std::mutex> lock(g_hooks.mutex);
    ++g_hooks.frames[{session, which}];
    if (which != 'E' || a.pBuffer == nullptr) {
        return;
    }
    g_hooks.beforeEncodeRate = a.iSamplesPerSec;
    g_hooks.lengthsMatch = g_hooks.lengthsMatch && a.uiDataLen == static_cast<uint32_t>(a.iSamples) * 2U;
    const auto *pcm = reinterpret_cast<const int16_t *>(a.pBuffer);
    double energy = 0.0;
    for (int32_t i = 0; i < a.iSamples; ++i) {
        energy += static_cast<double>(pcm[i]) * pcm[i];
    }
    if (session == g_speaker.load() && a.iSamples > 0 && std::sqrt(energy / a.iSamples) > 300.0) {
        ++g_hooks.loudBeforeEncode;
    }
}

MediaAudioCaps HookCaps(bool on)
{
    MediaAudioCaps caps{};
    caps.uiParamMask = MEDIA_AUDIO_CAPS_CALLBACKS_MASK;
    MediaAudioCallbacks &cb = caps.stAudioCallbacks;
    cb.uiParamMask =
        MEDIA_AUDIO_CBK_AFTER_ENCODE_MASK | MEDIA_AUDIO_CBK_BEFORE_DECODE_MASK | MEDIA_AUDIO_CBK_BEFORE_ENCODE_MASK;
    if (on) {
        cb.pfnBeforeEncode = [](MediaSessionId s, MediaRawFrame *f) { TallyHook('E', s, f); };
        cb.pfnAfterEncode = [](MediaSessionId s, MediaRawFrame *f) { TallyHook('A', s, f); };
        cb.pfnBeforeDecode = [](MediaSessionId s, MediaRawFrame *f) { TallyHook('D', s, f); };
    }
    return caps;
}

TEST(MediaRealEngineTest, SpeechCapturedBySessionAIsPlayedBySessionB)
{
    dodada_test::TempDir dir("media_real_engine");
    const std::vector<int16_t> speech = dodada_fixture::MakeSpeech(
        dir.Path(), "The quick brown fox jumps over the lazy dog, then runs home before the rain.", kRate);
    ASSERT_GT(speech.size(), static_cast<size_t>(kRate)) << "espeak-ng and sox make the fixture";
    const std::string in = dir.Join("speech.wav");
    const std::string out = dir.Join("out.wav");
    const std::string times = dir.Join("times.txt");
    const std::string cue = dir.Join("cue");
    ASSERT_TRUE(dodada_fixture::WriteWavMono16(in, speech, kRate));
    ASSERT_EQ(setenv("DODADA_AUDIO_DEVICE", "wav", 1), 0);
    ASSERT_EQ(setenv("DODADA_AUDIO_IN", in.c_str(), 1), 0);
    ASSERT_EQ(setenv("DODADA_AUDIO_IN_CUE", cue.c_str(), 1), 0);
    ASSERT_EQ(setenv("DODADA_AUDIO_OUT", out.c_str(), 1), 0);
    ASSERT_EQ(setenv("DODADA_AUDIO_TIMES", times.c_str(), 1), 0);
    ASSERT_EQ(setenv("DODADA_AUDIO_PACE", "realtime", 1), 0);
    ASSERT_EQ(setenv("DODADA_AUDIO_RATE", std::to_string(kRate).c_str(), 1), 0);

    MediaVmeOps ops = *MediaVmeDefault();
    ops.VME_PacketRecvEX = &CountingPacketRecv;
    MediaVmeSetOps(&ops);
    ASSERT_EQ(MEDIA_Init(&kAudioOnly), 0U);
    media_test::EventSink events;
    MediaSessionId a = 0;
    MediaSessionId b = 0;
    ASSERT_EQ(MEDIA_CreateSession(&a), 0U);
    ASSERT_EQ(MEDIA_CreateSession(&b), 0U);
    g_wire.to.store(b);
    g_speaker.store(a);
    // Raw-audio callbacks before and after encoding and before decoding:
    // the stream updates hook them into the engine.
    const MediaAudioCaps hooksOn = HookCaps(true);
    ASSERT_EQ(MEDIA_SetAudioCaps(&hooksOn), 0U);

    MediaChanParam chanA = media_test::MakeAudioChan({.encrypted = 1, .ssrcStart = kSsrcA});
    chanA.pfnSendPktCb = &ForwardToB;
    MediaChanParam chanB = media_test::MakeAudioChan({.encrypted = 1, .ssrcStart = kSsrcB});
    chanB.stSrtpParam.stRecvKey = chanA.stSrtpParam.stSendKey;
    chanB.stSrtpParam.stSendKey = chanA.stSrtpParam.stRecvKey;
    chanB.pfnSendPktCb = [](MediaSessionId, MediaPacketType, const uint8_t *, uint32_t) { return 0; };
    ASSERT_EQ(MEDIA_OpenStream(b, &chanB), 0U);
    ASSERT_EQ(MEDIA_OpenStream(a, &chanA), 0U);
    // B's down stream's channel takes B's own up SSRC: B names one and sends nothing.
    MediaAudioStreamParam upB = media_test::MakeUp(kSsrcB, 0, 10);
    MediaStreamUpdateParam upBUpdate{MEDIA_STREAM_DIR_UP, MEDIA_STREAM_AUDIO, &upB};
    ASSERT_EQ(MEDIA_UpdateStream(b, &upBUpdate), 0U);
    MediaAudioDownStreamParam down = media_test::MakeDown(MEDIA_AUDIO_STREAM_OPEN, {{kSsrcA, 10}});
    MediaStreamUpdateParam downUpdate{MEDIA_STREAM_DIR_DOWN, MEDIA_STREAM_AUDIO, &down};
    ASSERT_EQ(MEDIA_UpdateStream(b, &downUpdate), 0U);
    ASSERT_EQ(MediaMsgDrain(MEDIA_MSG_THREAD_AUDIO, 5000), 0);
    MediaAudioStreamParam up = media_test::MakeUp(kSsrcA, 1, 9);
    MediaStreamUpdateParam upUpdate{MEDIA_STREAM_DIR_UP, MEDIA_STREAM_AUDIO, &up};
    ASSERT_EQ(MEDIA_UpdateStream(a, &upUpdate), 0U);
    // A text message rides in the header extension of A's packets.
    const std::string sei = "a note from session A";
    ASSERT_EQ(MEDIA_AudioSendAudioSEIMsg(reinterpret_cast<const uint8_t *>(sei.data()),
                                         static_cast<uint32_t>(sei.size()), 1),
              0U);

    // 20 ms packets: the settling, the speech and one second after it.
    const uint64_t wanted = kSettlePackets + speech.size() * 50 / kRate + 50;
    const auto timeout = std::chrono::milliseconds(1000 * speech.size() / kRate) + 20s;
    bool settled = false;
    bool arrived = false;
    uint64_t refused = 0;
    {
        std::unique_lock<std::mutex> lock(g_wire.mutex);
        settled = g_wire.changed.wait_for(lock, timeout, [&] { return g_wire.rtpDelivered >= kSettlePackets; });
    }
    // The loudest-speaker reports so far came while A's device captured
    // silence.
    const size_t volumeReportsBeforeSpeech = events.Of(RTC_MEDIA_NTF_A_USERID_VOLUME).size();
    if (settled) {
        std::ofstream(cue) << "\n";
    }
    {
        std::unique_lock<std::mutex> lock(g_wire.mutex);
        arrived = settled && g_wire.changed.wait_for(lock, timeout, [&] { return g_wire.rtpDelivered >= wanted; });
        refused = g_wire.refused;
    }
    // Two-second statistics of both sessions while the call ran.
    (void)events.WaitFor(RTC_MEDIA_NTF_A_UISTATS, 4, 5s);
    g_wire.to.store(0);
    const MediaAudioCaps hooksOff = HookCaps(false);
    EXPECT_EQ(MEDIA_SetAudioCaps(&hooksOff), 0U);
    EXPECT_EQ(MEDIA_CloseStream(a, MEDIA_STREAM_AUDIO), 0U);
    EXPECT_EQ(MEDIA_CloseStream(b, MEDIA_STREAM_AUDIO), 0U);
    (void)MediaMsgDrain(MEDIA_MSG_THREAD_AUDIO, 5000);
    EXPECT_EQ(MEDIA_DeleteSession(a), 0U);
    EXPECT_EQ(MEDIA_DeleteSession(b), 0U);
    ASSERT_EQ(MEDIA_Uninit(), 0U);
    MediaVmeSetOps(MediaVmeDefault());
    ASSERT_TRUE(settled) << "RTP packets handed from A to B before the cue: " << g_wire.rtpDelivered << " of "
                         << kSettlePackets;
    ASSERT_TRUE(arrived) << "RTP packets handed from A to B: " << g_wire.rtpDelivered << " of " << wanted;
    EXPECT_EQ(refused, 0U) << "B refused packets A sent";
    EXPECT_EQ(g_wire.foreignSsrc, 0U) << "A's RTP carries A's own SSRC";
    EXPECT_EQ(g_engineRefused.load(), 0U) << "B's engine channel refused packets";
    EXPECT_GT(g_engineTook.load(), wanted / 2) << "A's packets reach B's engine channel";

    {
        // A's encoder input carries the speech, A's encoded packets and B's
        // received ones pass their hooks; B sends nothing.
        std::lock_guard<std::mutex> lock(g_hooks.mutex);
        const uint64_t speechFrames = speech.size() * 100 / kRate;
        auto count = [](MediaSessionId session, char which) { return g_hooks.frames[std::make_pair(session, which)]; };
        std::printf("[ media ] hooks: %llu frames before encoding (%llu loud), %llu after, %llu before decoding\n",
                    static_cast<unsigned long long>(count(a, 'E')),
                    static_cast<unsigned long long>(g_hooks.loudBeforeEncode),
                    static_cast<unsigned long long>(count(a, 'A')), static_cast<unsigned long long>(count(b, 'D')));
        EXPECT_GE(count(a, 'E'), speechFrames) << "every 10 ms of the call passes before encoding";
        EXPECT_GT(g_hooks.loudBeforeEncode, speechFrames / 4) << "and it is the speech";
        EXPECT_GT(g_hooks.beforeEncodeRate, 0);
        EXPECT_TRUE(g_hooks.lengthsMatch);
        EXPECT_GE(count(a, 'A'), wanted / 2) << "a 20 ms packet after encoding";
        EXPECT_GE(count(b, 'D'), wanted / 2) << "each received packet before decoding";
        EXPECT_EQ(count(b, 'E') + count(a, 'D'), 0U);
    }

    // The loudest-speaker reports (every 200 ms) name A, whose up channel
    // and B's down channel both carry A's user number: quiet before the
    // speech, loud while it plays (the engine's 0..100 scale of the level
    // A's packets carry). Measured: 0 in every report before it but the
    // first, which once held 20 (the level of the first frames the window
    // saw), and a peak of 78 during it.
    {
        const auto volumes = events.Of(RTC_MEDIA_NTF_A_USERID_VOLUME);
        uint32_t quiet = 0;
        uint32_t loud = 0;
        size_t namingA = 0;
        for (size_t i = 0; i < volumes.size(); ++i) {
            const auto info = volumes[i].As<MediaUserVolumeInfo>();
            for (uint32_t k = 0; k < info.ucTtlUserCnt && k < MEDIA_USER_VOLUME_ENTRIES; ++k) {
                if (info.stUserIdEnergy[k].ulUserNo != 9) {
                    continue;
                }
                ++namingA;
                if (i == 0) {
                    continue;
                }
                uint32_t &peak = i < volumeReportsBeforeSpeech ? quiet : loud;
                peak = std::max<uint32_t>(peak, info.stUserIdEnergy[k].ucEnergy);
            }
        }
        std::printf("[ media ] %zu volume reports (%zu before the speech), %zu entries of A: peak %u before the "
                    "speech, %u during it\n",
                    volumes.size(), volumeReportsBeforeSpeech, namingA, quiet, loud);
        EXPECT_GT(volumeReportsBeforeSpeech, 1U);
        EXPECT_GT(volumes.size(), volumeReportsBeforeSpeech);
        EXPECT_LE(quiet, 10U);
        EXPECT_GE(loud, 40U);
    }

    const auto seiReceived = events.Of(MEDIA_EVENT_A_SEI_RECEIVED);
    ASSERT_EQ(seiReceived.size(), 1U) << "the message is raised once at B";
    const auto seiInfo = seiReceived[0].As<MediaSeiRecvInfo>();
    EXPECT_EQ(seiInfo.ulUserNo, 9U) << "with A's user number";
    EXPECT_EQ(std::string(seiInfo.message), sei);

    // The highest figures any report of each session carried: A sends, B
    // receives and rates the call.
    uint32_t sendKbit = 0;
    uint32_t totalSendKbit = 0;
    uint32_t recvKbit = 0;
    uint32_t totalRecvKbit = 0;
    float mos = 0.0F;
    // A's up-link over each two-second report: its frames and packets, and
    // the mean delays the media layer works out of the engine's totals.
    std::vector<EncDotDataStatistics> upLink;
    for (const auto &e : events.Of(RTC_MEDIA_NTF_A_UISTATS)) {
        const auto r = e.As<AudioDotdataStatistics>();
        if (e.sessionId == a && r.uiCount == 1) {
            sendKbit = std::max(sendKbit, r.stEncDotDataStatistics.uiSrcAudioBitRate);
            totalSendKbit = std::max(totalSendKbit, r.uiTotalSendBitRate);
            upLink.push_back(r.stEncDotDataStatistics);
        }
        if (e.sessionId == b && r.uiDecCount >= 1) {
            recvKbit = std::max(recvKbit, r.stDecDotdataStatistics[0].uiDstAudioBitRate);
            totalRecvKbit = std::max(totalRecvKbit, r.uiTotalRecvBitRate);
            mos = std::max(mos, r.stDecDotdataStatistics[0].fMos);
        }
    }
    std::printf("[ media ] send %u kbit/s, receive %u kbit/s, MOS %.2f\n", sendKbit, recvKbit, mos);
    // Opus at 16 kHz in 20 ms packets with 54 (sent) and 42 plus the RTP
    // header (received) bytes of headers counted: measured 57 kbit/s both
    // ways and a MOS of 3.78. Without the engine's statistics the rates
    // read 0; the bounds keep wide margins.
    EXPECT_GT(sendKbit, 8U);
    EXPECT_LT(sendKbit, 200U);
    EXPECT_EQ(totalSendKbit, sendKbit);
    EXPECT_GT(recvKbit, 8U);
    EXPECT_LT(recvKbit, 200U);
    EXPECT_EQ(totalRecvKbit, recvKbit);
    EXPECT_GT(mos, 2.5F);
    EXPECT_LE(mos, 5.0F);

    // Measured on the WAV device at its real pace, the machine loaded
    // (load average 28), over the reports after the first: 202 frames and
    // 101 packets in two seconds, a frame every 9 ms (2000 / 202), 15 to
    // 16 ms from capture to the encoder, 0 to 1 ms of processing, 1 ms from
    // the encoder to the network. The bounds leave room for a stalled
    // machine; each mean must be there.
    ASSERT_GE(upLink.size(), 2U);
    for (size_t i = 1; i < upLink.size(); ++i) {
        const EncDotDataStatistics &u = upLink[i];
        SCOPED_TRACE(i);
        std::printf("[ media ] A's up-link: %u frames every %u ms, capture to encoder %u ms (max %u), processing "
                    "%u ms (max %u); %u packets, encoder to network %u ms (max %u)\n",
                    u.uiUpCaptureCnt, u.uiUpCaptureMeanInterval, u.uiPreSendMeanDelay, u.uiPreSendMaxDelay,
                    u.uiUpVqeMeanDelay, u.uiUpVqeMaxDelay, u.uiUpEncSendPktCnt, u.uiUpEncSendMeanDelay,
                    u.uiUpEncSendMaxDelay);
        EXPECT_GT(u.uiUpCaptureCnt, 100U);
        EXPECT_LT(u.uiUpCaptureCnt, 300U);
        EXPECT_GE(u.uiUpCaptureMeanInterval, 6U);
        EXPECT_LE(u.uiUpCaptureMeanInterval, 20U);
        EXPECT_GT(u.uiUpEncSendPktCnt, 50U);
        EXPECT_LT(u.uiUpEncSendPktCnt, 150U);
        EXPECT_GT(u.uiPreSendMeanDelay, 0U);
        EXPECT_LT(u.uiPreSendMeanDelay, 200U);
        EXPECT_LT(u.uiUpVqeMeanDelay, 100U);
        EXPECT_LT(u.uiUpEncSendMeanDelay, 100U);
    }

    ASSERT_GT(dodada_fixture::ReadWavMono16(out).size(), speech.size());
    // B's playout starts when B's down stream does and A's input when the
    // cue came: the recording is put on the input's time base by the
    // device's first-buffer times, so the lag found is the mouth-to-ear
    // delay.
    const wav_compare::Comparison compared = wav_compare::Compare(in, out, times, times);
    ASSERT_TRUE(compared.ok) << compared.error;
    ASSERT_TRUE(compared.haveDelay);
    wav_compare::FirstFrameTimes first;
    ASSERT_TRUE(wav_compare::ReadFirstFrameTimes(times, &first));
    const double delayMs = compared.delayMs;
    ASSERT_NE(first.inputNs, 0U) << "the device noted when the cued input began";
    std::printf("[ media ] delay %.1f ms (capture began %.1f ms and the speech %.1f ms after playout), mean "
                "correlation %.3f, rtp handed on %llu\n",
                delayMs, (static_cast<double>(first.captureNs) - static_cast<double>(first.renderNs)) / 1e6,
                (static_cast<double>(first.inputNs) - static_cast<double>(first.renderNs)) / 1e6,
                compared.correlation, static_cast<unsigned long long>(g_wire.rtpDelivered));
    audio_align::PrintSegments("[ media ]", compared.alignment);
    // Measured: mean correlation 0.932 and a lag of 61.8 ms between the
    // files in five runs (the engine alone, channel to channel, measures
    // 0.957 at 81.8 ms with 30 ms of jitter); speech played with its
    // timestamps read at the wrong clock measured 0.19 at 362 ms, silence
    // or unrelated audio about 0. On the capture's time base: 0.940 at
    // 60.0 ms with capture 21.8 ms after playout; with the test's two cores
    // loaded, capture began 173 to 217 ms after playout, the files' lag was
    // 232 to 281 ms and the delay 59 to 65 ms. Cued after the settling, on
    // the input's time base: 0.940 at 60.6 to 61.9 ms; with both cores held
    // for 180 ms as the capture began, 84 to 92 ms (uncued, speaking from
    // the first sample: 180 to 193 ms). The thresholds keep a margin of 0.1
    // on the correlation and about 90 ms on the delay.
    EXPECT_GT(compared.correlation, 0.83);
    EXPECT_GT(delayMs, 0.0);
    EXPECT_LT(delayMs, 150.0);
}

}  // namespace

namespace {

// A short WAV played through MEDIA_AudioFilePlay into the real engine's
// playout (the WAV device, fast, nothing kept) ends with the local-play
// notification naming its index.
TEST(MediaRealEngineFileTest, PlayedWavEndsWithTheLocalPlayNotification)
{
    dodada_test::TempDir dir("media_real_file");
    constexpr int kFileRate = 16000;
    std::vector<int16_t> tone(kFileRate * 3 / 10);
    for (size_t i = 0; i < tone.size(); ++i) {
        tone[i] = static_cast<int16_t>(8000.0 * std::sin(2.0 * 3.14159265358979 * 440.0 * i / kFileRate));
    }
    const std::string clip = dir.Join("clip.wav");
    ASSERT_TRUE(dodada_fixture::WriteWavMono16(clip, tone, kFileRate));
    ASSERT_EQ(setenv("DODADA_AUDIO_DEVICE", "wav", 1), 0);
    ASSERT_EQ(unsetenv("DODADA_AUDIO_IN"), 0);
    ASSERT_EQ(unsetenv("DODADA_AUDIO_IN_CUE"), 0);
    ASSERT_EQ(unsetenv("DODADA_AUDIO_OUT"), 0);
    ASSERT_EQ(unsetenv("DODADA_AUDIO_TIMES"), 0);
    ASSERT_EQ(setenv("DODADA_AUDIO_PACE", "fast", 1), 0);

    MediaVmeSetOps(MediaVmeDefault());
    ASSERT_EQ(MEDIA_Init(&kAudioOnly), 0U);
    media_test::EventSink events;
    MediaSessionId session = 0;
    ASSERT_EQ(MEDIA_CreateSession(&session), 0U);
    MediaChanParam chan = media_test::MakeAudioChan({.ssrcStart = kSsrcA});
    chan.pfnSendPktCb = [](MediaSessionId, MediaPacketType, const uint8_t *, uint32_t) { return 0; };
    ASSERT_EQ(MEDIA_OpenStream(session, &chan), 0U);
    // The sending channel of the up stream brings the device stream the
    // file is rendered on.
    MediaAudioStreamParam up = media_test::MakeUp(kSsrcA, 1, 9);
    MediaStreamUpdateParam upUpdate{MEDIA_STREAM_DIR_UP, MEDIA_STREAM_AUDIO, &up};
    ASSERT_EQ(MEDIA_UpdateStream(session, &upUpdate), 0U);
    ASSERT_EQ(MediaMsgDrain(MEDIA_MSG_THREAD_AUDIO, 5000), 0);

    MediaAudioFilePlayParam play{};
    play.operType = MEDIA_FILE_PLAY_START;
    play.iPlayIndex = -1;
    play.iLoop = 1;
    play.fVolumeScaling = 1.0F;
    std::snprintf(play.fileName, sizeof(play.fileName), "%s", clip.c_str());
    ASSERT_EQ(MEDIA_AudioFilePlay(&play), 0U);
    EXPECT_GE(play.iPlayIndex, 0);
    EXPECT_LE(play.iPlayIndex, 4);
    const bool ended = events.WaitFor(RTC_MEDIA_NTF_A_FILE_LOCAL_PLAY_NOTIFY, 1, 10s);

    EXPECT_EQ(MEDIA_CloseStream(session, MEDIA_STREAM_AUDIO), 0U);
    (void)MediaMsgDrain(MEDIA_MSG_THREAD_AUDIO, 5000);
    EXPECT_EQ(MEDIA_DeleteSession(session), 0U);
    ASSERT_EQ(MEDIA_Uninit(), 0U);
    ASSERT_TRUE(ended) << "the file's end was notified";
    const auto notified = events.Of(RTC_MEDIA_NTF_A_FILE_LOCAL_PLAY_NOTIFY);
    ASSERT_EQ(notified.size(), 1U);
    EXPECT_EQ(notified[0].As<int32_t>(), play.iPlayIndex);
}

}  // namespace
