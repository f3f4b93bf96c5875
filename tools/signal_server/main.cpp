// Standalone loopback signalling server: listens on 127.0.0.1, hosts rooms
// with an in-process media relay (JOIN_ROOM answered with the relay's
// address, clients added to and removed from the relay), answers the other
// requests and sends NOTIFY_CONFIG after each handshake, until its standard
// input closes. Every join and leave is printed with the room's user
// count; at the end, the most users each room had at once.
//   signal_server [--port N] [--tls] [--cert PATH --key PATH] [--no-notify-config] [--answer-delay MS]
//                 [--loss PERCENT] [--jitter MS] [--seed N] [--drop-video] [--video-size WxH]
//                 [--cap-up USER:KBPS] [--link-up USER:LINK] [--link-down USER:LINK]
//                 [--hostile SEED] [--public-ip ADDR] [--private-ip ADDR]
// --loss and --jitter make the relay impair, seeded, what every client
// receives; each client's relay counters are printed when it leaves.
// --drop-video makes a broken relay that forwards no video (for tests).
// --video-size is the size every publisher is asked to send (640x360).
// --cap-up caps what the relay takes in from USER at KBPS kbit/s (RTP and
// RTCP packets) behind a drop-tail buffer of 20000 bytes, as a narrow link
// queues (800 ms at 200 kbit/s): an uplink whose delay grows before it
// drops, which the user's rate control must find; its uplink bytes per
// second are printed when it leaves.
// --link-up and --link-down pass USER's uplink or downlink through a
// bottleneck link (tools/impairment/bottleneck_link.h): LINK is
// "const:KBPS", "rates:KBPS@SECONDS,..." or a trace file, each optionally
// followed by ",buffer=BYTES" (150000) and ",delay=MS" (20); a downlink
// link also carries --loss and --jitter. The link's figures of each
// second (capacity, offered, dropped, queue delay) are printed when the
// user leaves. Either may be given for several users.
// --hostile makes a hostile server: once a client has joined (the join is
// answered for real), it gets a seeded feed of mutated messages (oversized
// strings, long keys, wrong types, missing members, deep nesting, huge
// arrays, unknown ids, floods, fragmented frames) and mutated answers to its
// requests; each message is described on standard error.
// --public-ip and --private-ip are the media server's addresses the join
// answer gives (127.0.0.1 and none by default); the relay listens on
// 127.0.0.1 only, so "--public-ip 127.0.0.3 --private-ip 127.0.0.1" makes a
// server whose media only a client sending to the private address (media
// through its proxy) reaches.
// At the end, the peer address of every signalling connection is printed
// ("signalling connection N from ADDR, user USER"): connections through a
// proxy come from the proxy's address.
// With --tls a test CA and server certificate are made at start and the CA
// certificate is printed, for clients to trust; --cert and --key (PEM files)
// give the server's certificate chain and key instead (and imply --tls).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "hostile_peer.h"
#include "media_relay.h"
#include "room_host.h"
#include "signal_server.h"
#include "test_pki.h"

int main(int argc, char **argv)
{
    signal_server::SignalServer::Options options;
    signal_server::Scenario scenario;
    impairment::Settings impair;
    uint64_t seed = 1;
    std::string certPath;
    std::string keyPath;
    bool dropVideo = false;
    unsigned videoWidth = signal_server::RoomHost::kVideoWidth;
    unsigned videoHeight = signal_server::RoomHost::kVideoHeight;
    std::string capUser;
    unsigned long capKbps = 0;
    bool hostile = false;
    uint64_t hostileSeed = 0;
    std::string publicIp = "127.0.0.1";
    std::string privateIp;
    // USER:LINK of --link-up and --link-down, applied once the other
    // options are read.
    std::vector<std::pair<std::string, impairment::LinkSettings>> linksUp;
    std::vector<std::pair<std::string, impairment::LinkSettings>> linksDown;
    const auto readLink = [&](const char *option, const char *value,
                              std::vector<std::pair<std::string, impairment::LinkSettings>> *into) {
        const std::string text = value;
        const size_t colon = text.find(':');
        impairment::LinkSettings link;
        std::string error;
        if (colon == std::string::npos || colon == 0) {
            fprintf(stderr, "%s takes USER:LINK, not %s\n", option, value);
            return false;
        }
        if (!impairment::ParseLinkSpec(text.substr(colon + 1), &link, &error)) {
            fprintf(stderr, "%s %s: %s\n", option, value, error.c_str());
            return false;
        }
        into->emplace_back(text.substr(0, colon), link);
        return true;
    };
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (arg == "--port" && i + 1 < argc) {
            options.port = atoi(argv[++i]);
        } else if (arg == "--tls") {
            options.tls = true;
        } else if (arg == "--cert" && i + 1 < argc) {
            certPath = argv[++i];
        } else if (arg == "--key" && i + 1 < argc) {
            keyPath = argv[++i];
        } else if (arg == "--no-notify-config") {
            scenario.notifyConfig = false;
        } else if (arg == "--answer-delay" && i + 1 < argc) {
            scenario.answerDelayMs = atoi(argv[++i]);
        } else if (arg == "--loss" && i + 1 < argc) {
            impair.lossRate = atof(argv[++i]) / 100.0;
        } else if (arg == "--jitter" && i + 1 < argc) {
            impair.jitterMs = static_cast<uint32_t>(strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--seed" && i + 1 < argc) {
            seed = strtoull(argv[++i], nullptr, 10);
        } else if (arg == "--drop-video") {
            dropVideo = true;
        } else if (arg == "--video-size" && i + 1 < argc &&
                   sscanf(argv[i + 1], "%ux%u", &videoWidth, &videoHeight) == 2 && videoWidth > 0 &&
                   videoHeight > 0) {
            ++i;
        } else if (arg == "--public-ip" && i + 1 < argc) {
            publicIp = argv[++i];
        } else if (arg == "--private-ip" && i + 1 < argc) {
            privateIp = argv[++i];
        } else if (arg == "--cap-up" && i + 1 < argc && std::strchr(argv[i + 1], ':') != nullptr &&
                   std::strchr(argv[i + 1], ':') != argv[i + 1]) {
            const std::string value = argv[++i];
            const size_t colon = value.rfind(':');
            char *end = nullptr;
            capUser = value.substr(0, colon);
            capKbps = strtoul(value.c_str() + colon + 1, &end, 10);
            if (end == value.c_str() + colon + 1 || *end != '\0' || capKbps == 0 || capKbps > 10000000) {
                fprintf(stderr, "--cap-up takes USER:KBPS (1 to 10000000)\n");
                return 2;
            }
        } else if ((arg == "--link-up" || arg == "--link-down") && i + 1 < argc) {
            if (!readLink(arg.c_str(), argv[i + 1], arg == "--link-up" ? &linksUp : &linksDown)) {
                return 2;
            }
            ++i;
        } else if (arg == "--hostile" && i + 1 < argc) {
            hostile = true;
            hostileSeed = strtoull(argv[++i], nullptr, 10);
        } else {
            fprintf(stderr,
                    "usage: %s [--port N] [--tls] [--cert PATH --key PATH] [--no-notify-config] [--answer-delay MS] "
                    "[--loss PERCENT] "
                    "[--jitter MS] [--seed N] [--drop-video] [--video-size WxH] [--cap-up USER:KBPS] "
                    "[--link-up USER:LINK] [--link-down USER:LINK] "
                    "[--hostile SEED] [--public-ip ADDR] [--private-ip ADDR]\n",
                    argv[0]);
            return 2;
        }
    }
    if (!certPath.empty() || !keyPath.empty()) {
        std::ifstream cert(certPath);
        std::ifstream key(keyPath);
        std::stringstream certText;
        std::stringstream keyText;
        certText << cert.rdbuf();
        keyText << key.rdbuf();
        options.tls = true;
        options.certPem = certText.str();
        options.keyPem = keyText.str();
        if (options.certPem.empty() || options.keyPem.empty()) {
            fprintf(stderr, "cannot read the certificate or the key\n");
            return 1;
        }
    } else if (options.tls) {
        test_pki::TestPki pki;
        if (!test_pki::MakeTestPki(&pki)) {
            fprintf(stderr, "cannot make the test certificates\n");
            return 1;
        }
        options.certPem = pki.serverCertPem;
        options.keyPem = pki.serverKeyPem;
        printf("%s", pki.caCertPem.c_str());
    }
    media_relay::MediaRelay relay;
    std::string error;
    if (!relay.Start(&error)) {
        fprintf(stderr, "media relay: %s\n", error.c_str());
        return 1;
    }
    if (!impairment::Valid(impair)) {
        fprintf(stderr, "impairment out of range\n");
        return 2;
    }
    relay.SetDropVideo(dropVideo);
    if (dropVideo) {
        printf("relay drops all video\n");
    }
    signal_server::RoomHost rooms(&relay);
    rooms.SetVideoSize(videoWidth, videoHeight);
    rooms.SetServerAddresses(publicIp, privateIp);
    if (!privateIp.empty()) {
        printf("media server: public address %s, private address %s\n", publicIp.c_str(), privateIp.c_str());
    }
    if (impair.Active()) {
        rooms.SetDownImpairment(impair, seed);
        printf("relay impairs toward each client: %.1f %% loss, %u ms jitter, seed %llu\n", impair.lossRate * 100.0,
               impair.jitterMs, static_cast<unsigned long long>(seed));
    }
    if (capKbps != 0) {
        const impairment::Settings cap = impairment::CappedLink(static_cast<uint64_t>(capKbps) * 1000u);
        rooms.SetUpImpairment(capUser, cap, seed);
        printf("relay caps the uplink of %s at %lu kbit/s (a queue of %u ms)\n", capUser.c_str(), capKbps,
               cap.queueLimitMs);
    }
    for (const auto &[user, link] : linksUp) {
        impairment::Settings up;
        up.link = link;
        rooms.SetUpImpairment(user, up, seed);
        printf("relay passes the uplink of %s through a bottleneck link (buffer %llu bytes, base delay %u ms)\n",
               user.c_str(), static_cast<unsigned long long>(link.bufferBytes), link.baseDelayMs);
    }
    for (const auto &[user, link] : linksDown) {
        impairment::Settings down = impair;
        down.link = link;
        rooms.SetDownImpairmentOf(user, down, seed + 1000);
        printf("relay passes the downlink of %s through a bottleneck link (buffer %llu bytes, base delay %u ms)\n",
               user.c_str(), static_cast<unsigned long long>(link.bufferBytes), link.baseDelayMs);
    }
    signal_server::SignalServer server(options);
    server.SetScenario(scenario);
    server.SetRoomHost(&rooms);
    if (!server.Start()) {
        fprintf(stderr, "cannot listen\n");
        return 1;
    }
    printf("media relay on 127.0.0.1:%u\n", relay.Port());
    printf("listening on %s\n", server.Url().c_str());
    signal_server::HostileFeed feed(hostileSeed);
    // The newest connection once a client has joined.
    signal_server::HostilePeer peer(
        &server, &feed, [&] { return rooms.Changes().empty() ? 0 : server.LastConnection(); },
        signal_server::HostilePeer::Options{});
    if (hostile) {
        peer.SetLog([](const std::string &what) { fprintf(stderr, "hostile %s\n", what.c_str()); });
        peer.Start(scenario);
        printf("hostile feed, seed %llu\n", static_cast<unsigned long long>(hostileSeed));
    }
    fflush(stdout);
    int c;
    while ((c = getchar()) != EOF) {
    }
    peer.Stop();
    server.Stop();
    server.SetRoomHost(nullptr);
    relay.Stop();
    std::set<std::string> seen;
    for (const std::string &change : rooms.Changes()) {
        const std::string room = change.substr(1, change.find('/') - 1);
        if (seen.insert(room).second) {
            printf("room %s: at most %zu users at once\n", room.c_str(), rooms.MostMembers(room));
        }
    }
    for (const signal_server::HandshakeRecord &handshake : server.Handshakes()) {
        printf("signalling connection %d from %s, user %s\n", handshake.conn, handshake.peer.c_str(),
               handshake.Get("userid").c_str());
    }
    printf("frames received: %zu\n", server.Frames().size());
    return 0;
}
