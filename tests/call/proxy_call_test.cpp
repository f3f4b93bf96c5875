// Two demo processes join one room through an HTTP proxy and talk: the
// loopback signalling server runs wss with a certificate from a CA made
// here (the clients trust it through SSL_CERT_FILE), tinyproxy runs on
// 127.0.0.1 with Basic authorisation, CONNECT allowed to the server's port
// only and its outgoing connections made from 127.0.0.2, and each demo is
// handed the proxy (VL_RTC_SetNetProxy, switched on) with the password in
// its environment. A publishes its camera and microphone, B watches and
// listens (tools/video_call). The signalling goes through one tunnel per
// client and the server sees both links come from the proxy; the media
// reach the relay only at the server's private address (the public one the
// join answer gives, 127.0.0.3, has nothing behind it), which the clients
// use because their media go through the proxy.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "common/tinyproxy_peer.h"
#include "speech_fixture.h"
#include "test_pki.h"
#include "video_call.h"
#include "video_call_checks.h"

namespace {

using dodada_test::TinyproxyOptions;
using dodada_test::TinyproxyPeer;

constexpr int kRate = 44100;
constexpr double kLeadSeconds = 5.0;
constexpr double kTailSeconds = 0.5;
constexpr uint32_t kStayMs = 16000;
constexpr uint32_t kSenderFirstStayMs = 22000;
// This call's point is its road (the proxy, one tunnel per link, the
// private media address), not its quality, which the clean calls of
// video_call_test measure: floors that tell a call carrying A's audio and
// video from one that does not, and that hold on a loaded machine (two
// runs beside other builds, load average 28: 98.6 % delivered at a median
// of 97 ms, 84.6 % at 382 ms; PSNR 43 dB, audio correlation 0.54 and 0.65).
constexpr video_call_checks::Floors kThroughProxy{50.0, 32.0, 1000.0, 60, 0.35};
constexpr char kUser[] = "call-proxy-user";
constexpr char kPassword[] = "cp-7Hd3-secret";

// The signalling connections the server printed, by peer address.
std::vector<std::string> ConnectionPeers(const std::string &serverOutput)
{
    std::vector<std::string> peers;
    std::istringstream lines(serverOutput);
    std::string line;
    const std::string head = "signalling connection ";
    while (std::getline(lines, line)) {
        const size_t from = line.find(" from ");
        if (line.rfind(head, 0) == 0 && from != std::string::npos) {
            const size_t begin = from + 6;
            peers.push_back(line.substr(begin, line.find(',', begin) - begin));
        }
    }
    return peers;
}

TEST(ProxyCall, TwoClientsTalkThroughAnHttpProxyOverWss)
{
    dodada_test::TempDir dir("pcall");
    std::vector<int16_t> speech =
        dodada_fixture::MakeSpeech(dir.Path(), "The quick brown fox jumps over the lazy dog.", kRate);
    ASSERT_GT(speech.size(), static_cast<size_t>(kRate)) << "espeak-ng and sox make the fixture";
    speech.insert(speech.begin(), static_cast<size_t>(kLeadSeconds * kRate), 0);
    speech.insert(speech.end(), static_cast<size_t>(kTailSeconds * kRate), 0);
    const std::string in = dir.Join("speech.wav");
    ASSERT_TRUE(dodada_fixture::WriteWavMono16(in, speech, kRate));

    test_pki::TestPki pki;
    ASSERT_TRUE(test_pki::MakeTestPki(&pki));
    const std::string ca = dir.Join("ca.pem");
    const std::string cert = dir.Join("server.pem");
    const std::string key = dir.Join("server.key");
    ASSERT_TRUE(dodada_test::WriteFileText(ca, pki.caCertPem));
    ASSERT_TRUE(dodada_test::WriteFileText(cert, pki.serverCertPem));
    ASSERT_TRUE(dodada_test::WriteFileText(key, pki.serverKeyPem));

    std::unique_ptr<TinyproxyPeer> proxy;
    int serverPort = 0;
    video_call::Options options;
    options.call.server = CALL_SIGNAL_SERVER;
    options.call.demo = CALL_DEMO;
    options.call.work = dir.Path();
    options.call.speech = in;
    options.call.rate = kRate;
    options.call.stayMs = kStayMs;
    options.call.senderStayMs = kSenderFirstStayMs;
    options.call.timeoutMs = 150000;
    options.width = 320;
    options.height = 180;
    options.call.serverArgs = {"--cert", cert, "--key", key, "--public-ip", "127.0.0.3", "--private-ip", "127.0.0.1"};
    options.call.clientExtras = [&](const std::string &url) {
        audio_call::ClientExtras extras;
        serverPort = std::atoi(url.substr(url.rfind(':') + 1).c_str());
        TinyproxyOptions proxyOptions;
        proxyOptions.user = kUser;
        proxyOptions.password = kPassword;
        proxyOptions.connectPorts = {serverPort};
        proxy = std::make_unique<TinyproxyPeer>(proxyOptions);
        if (url.rfind("wss://", 0) != 0 || !proxy->Ready()) {
            extras.ok = false;
            extras.error = "no wss server or no proxy: " + url;
            return extras;
        }
        extras.args = {"--proxy", "127.0.0.1:" + std::to_string(proxy->Port()), "--proxy-user", kUser};
        extras.env = {{"SSL_CERT_FILE", ca}, {"DODADA_DEMO_PROXY_PASSWORD", kPassword}};
        return extras;
    };
    const video_call::Result r = video_call::Run(options);
    ASSERT_TRUE(r.call.ok) << r.call.error << "\n" << r.call.serverOutput;
    std::printf("[ proxy call ]\n%s", video_call::FormatFigures(r).c_str());

    const std::vector<std::string> faults = video_call_checks::Faults(r, kThroughProxy);
    std::string all;
    for (const std::string &f : faults) {
        all += f + "\n";
    }
    EXPECT_TRUE(faults.empty()) << all << r.call.a.output << "\n" << r.call.b.output;
    EXPECT_NE(r.call.b.output.find("first remote video of " + r.call.a.user), std::string::npos);

    // One tunnel per signalling link, to the server's port, and the server
    // saw both links come from the proxy.
    ASSERT_NE(proxy, nullptr);
    const std::string target = "127.0.0.1:" + std::to_string(serverPort);
    EXPECT_EQ(proxy->ConnectTargets(), (std::vector<std::string>{target, target})) << proxy->Log();
    EXPECT_EQ(proxy->TunnelsOpened(), 2U);
    const std::vector<std::string> peers = ConnectionPeers(r.call.serverOutput);
    EXPECT_EQ(peers, (std::vector<std::string>{TinyproxyPeer::kOutgoing, TinyproxyPeer::kOutgoing}))
        << r.call.serverOutput;
    // The media went to the private address: the public one reaches nothing.
    EXPECT_NE(r.call.serverOutput.find("media server: public address 127.0.0.3, private address 127.0.0.1"),
              std::string::npos);
    // The password stayed out of both clients' output and logs.
    for (const std::string &output : {r.call.a.output, r.call.b.output}) {
        EXPECT_EQ(output.find(kPassword), std::string::npos);
    }
    for (const char *logs : {"/logs-alice", "/logs-bob"}) {
        std::string found;
        for (const auto &entry : std::filesystem::recursive_directory_iterator(dir.Path() + logs)) {
            if (entry.is_regular_file() &&
                dodada_test::ReadFileText(entry.path().string()).find(kPassword) != std::string::npos) {
                found += entry.path().string() + " ";
            }
        }
        EXPECT_TRUE(found.empty()) << "the password is written in " << found;
    }
}

}  // namespace
