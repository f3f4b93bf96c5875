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

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "common/tinyproxy_peer.h"
#include "test_pki.h"
#include "video_call.h"
#include "video_call_checks.h"

namespace {

using dodada_test::TinyproxyOptions;
using dodada_test::TinyproxyPeer;

// This call's point is its road (the proxy, one tunnel per link, the
// private media address), not its quality, which the clean calls of
// video_call_test measure: floors that tell a call carrying A's video from
// one that does not, and that hold on a loaded machine (runs beside other
// builds, load average 28 to 32: 84.6 to 98.6 % delivered at medians of 92
// to 382 ms, PSNR 42 to 44 dB). A's audio is checked by what B received
// and decoded of it rather than by its likeness to the speech: on such a
// machine B once joined 15 s late, after A's speech (correlation 0.02).
constexpr video_call_checks::Floors kThroughProxy{50.0, 32.0, 1000.0, 60, 0.0};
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

// The most audio bytes B's statistics reported receiving from user.
unsigned long long MostAudioBytes(const std::string &output, const std::string &user)
{
    unsigned long long most = 0;
    const std::string head = "remote audio stats " + user + ": ";
    for (size_t at = output.find(head); at != std::string::npos; at = output.find(head, at + head.size())) {
        const size_t bytes = output.find("received ", at);
        unsigned long long value = 0;
        if (bytes != std::string::npos && bytes < output.find('\n', at) &&
            std::sscanf(output.c_str() + bytes, "received %llu bytes", &value) == 1) {
            most = std::max(most, value);
        }
    }
    return most;
}

TEST(ProxyCall, TwoClientsTalkThroughAnHttpProxyOverWss)
{
    dodada_test::TempDir dir("pcall");
    video_call::Options options;
    ASSERT_TRUE(video_call_checks::PrepareCall(dir.Path(), &options)) << "espeak-ng and sox make the fixture";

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
    EXPECT_NE(r.call.b.output.find("notify RTC_NOTIFY_FIRST_REMOTE_AUDIO_DECODED"), std::string::npos);
    EXPECT_GT(MostAudioBytes(r.call.b.output, r.call.a.user), 0ULL) << "B received A's audio";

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
