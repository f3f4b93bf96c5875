// Standalone loopback signalling server: listens on 127.0.0.1, hosts rooms
// with an in-process media relay (JOIN_ROOM answered with the relay's
// address, clients added to and removed from the relay), answers the other
// requests and sends NOTIFY_CONFIG after each handshake, until SIGINT or
// SIGTERM (or, with --stop-at-eof, until its standard input closes: the
// tests and scripts hold a pipe to it). Every join and leave is printed with
// the room's user count; at the end, the most users each room had at once.
// The options are the table in main (printed by --help); a bad argument is
// named on standard error with exit status 2.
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
// --attack USER:START:SECONDS:RATE makes the relay attack what USER
// receives: RATE hostile datagrams a second for SECONDS seconds, from
// START seconds after the first video the relay delivered to USER
// (tools/media_relay/relay_attack.h), seeded by --seed; the datagrams
// sent and the relay times of the first and last are printed when USER
// leaves.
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
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "cli_options.h"
#include "hostile_peer.h"
#include "media_relay.h"
#include "room_host.h"
#include "signal_server.h"
#include "stop_wait.h"
#include "test_pki.h"

namespace {

// The largest picture side --video-size takes.
constexpr unsigned kMaxVideoSide = 4096;
// The longest --answer-delay (ms) and --jitter (ms).
constexpr uint64_t kMaxDelayMs = 600000;
// The largest --cap-up rate (kbit/s).
constexpr uint64_t kMaxCapKbps = 10000000;

}  // namespace

int main(int argc, char **argv)
{
    // Before any thread starts: every thread then leaves SIGINT and SIGTERM
    // to the wait at the end.
    cli::StopWait stopWait;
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
    bool stopAtEof = false;
    std::string attackUser;
    media_relay::AttackSettings attack;
    // USER:LINK of --link-up and --link-down, applied once the other
    // options are read.
    std::vector<std::pair<std::string, impairment::LinkSettings>> linksUp;
    std::vector<std::pair<std::string, impairment::LinkSettings>> linksDown;
    const auto link = [](std::vector<std::pair<std::string, impairment::LinkSettings>> *into) {
        return [into](const std::string &value, std::string *why) {
            const size_t colon = value.find(':');
            impairment::LinkSettings settings;
            if (colon == std::string::npos || colon == 0) {
                *why = "not USER:LINK (a user id, a colon and const:KBPS, rates:KBPS@SECONDS,... or a trace file)";
                return false;
            }
            if (!impairment::ParseLinkDescription(value.substr(colon + 1), &settings, why)) {
                return false;
            }
            into->emplace_back(value.substr(0, colon), settings);
            return true;
        };
    };
    const auto flag = [](bool *to) {
        return [to](const std::string &, std::string *) {
            *to = true;
            return true;
        };
    };
    const auto text = [](std::string *to) {
        return [to](const std::string &value, std::string *) {
            *to = value;
            return true;
        };
    };
    const auto whole = [](uint64_t min, uint64_t max, auto *to) {
        return [min, max, to](const std::string &value, std::string *why) {
            uint64_t parsed = 0;
            if (!cli::ParseUnsigned(value, min, max, &parsed, why)) {
                return false;
            }
            *to = static_cast<std::remove_pointer_t<decltype(to)>>(parsed);
            return true;
        };
    };
    const auto ipv4 = [](std::string *to) {
        return [to](const std::string &value, std::string *why) {
            if (!cli::ParseIpv4(value, why)) {
                return false;
            }
            *to = value;
            return true;
        };
    };
    const std::vector<cli::Option> table = {
        {"--port", "N", "port to listen on, 1 to 65535 (0, the default: one the system chooses)",
         whole(0, 65535, &options.port)},
        {"--stop-at-eof", "", "stop when standard input closes (tests and scripts), not only at SIGINT or SIGTERM",
         flag(&stopAtEof)},
        {"--tls", "", "wss with a test CA and certificate made at start (the CA is printed)", flag(&options.tls)},
        {"--cert", "PATH", "the server's certificate chain (PEM; implies --tls, needs --key)", text(&certPath)},
        {"--key", "PATH", "the server's private key (PEM)", text(&keyPath)},
        {"--no-notify-config", "", "send no NOTIFY_CONFIG after the handshake",
         [&](const std::string &, std::string *) {
             scenario.notifyConfig = false;
             return true;
         }},
        {"--answer-delay", "MS", "answer each request MS ms late (0 to 600000)",
         whole(0, kMaxDelayMs, &scenario.answerDelayMs)},
        {"--loss", "PERCENT", "the relay drops PERCENT % of what each client receives (0 to 100)",
         [&](const std::string &value, std::string *why) {
             double percent = 0;
             if (!cli::ParseDecimal(value, 0, 100, &percent, why)) {
                 return false;
             }
             impair.lossRate = percent / 100.0;
             return true;
         }},
        {"--jitter", "MS", "the relay delays what each client receives by 0 to MS ms (0 to 600000)",
         whole(0, kMaxDelayMs, &impair.jitterMs)},
        {"--seed", "N", "the seed of --loss, --jitter and --cap-up (1 by default)", whole(0, UINT64_MAX, &seed)},
        {"--drop-video", "", "a broken relay that forwards no video", flag(&dropVideo)},
        {"--video-size", "WxH", "the size every publisher is asked to send (640x360 by default)",
         [&](const std::string &value, std::string *why) {
             return cli::ParseSize(value, kMaxVideoSide, &videoWidth, &videoHeight, why);
         }},
        {"--cap-up", "USER:KBPS", "cap what the relay takes in from USER at KBPS kbit/s (1 to 10000000)",
         [&](const std::string &value, std::string *why) {
             const size_t colon = value.rfind(':');
             uint64_t kbps = 0;
             std::string ignored;
             if (colon == std::string::npos || colon == 0 ||
                 !cli::ParseUnsigned(value.substr(colon + 1), 1, kMaxCapKbps, &kbps, &ignored)) {
                 *why = "not USER:KBPS (a user id, a colon and kbit/s from 1 to 10000000)";
                 return false;
             }
             capUser = value.substr(0, colon);
             capKbps = static_cast<unsigned long>(kbps);
             return true;
         }},
        {"--link-up", "USER:LINK",
         "pass USER's uplink through a bottleneck link (const:KBPS, rates:KBPS@SECONDS,... or a trace file; "
         "then ,buffer=BYTES ,delay=MS)",
         link(&linksUp)},
        {"--link-down", "USER:LINK", "the same for what the relay sends USER (with --loss and --jitter on top)",
         link(&linksDown)},
        {"--attack", "USER:START:SECONDS:RATE",
         "attack what USER receives: RATE hostile datagrams a second (1 to 100000) for SECONDS (1 to 3600), from "
         "START seconds (0 to 3600) after its first video",
         [&](const std::string &value, std::string *why) {
             const size_t third = value.rfind(':');
             const size_t second = third == std::string::npos || third == 0 ? std::string::npos
                                                                               : value.rfind(':', third - 1);
             const size_t first = second == std::string::npos || second == 0 ? std::string::npos
                                                                                : value.rfind(':', second - 1);
             uint64_t start = 0;
             uint64_t seconds = 0;
             uint64_t rate = 0;
             std::string ignored;
             if (first == std::string::npos || first == 0 ||
                 !cli::ParseUnsigned(value.substr(first + 1, second - first - 1), 0, 3600, &start, &ignored) ||
                 !cli::ParseUnsigned(value.substr(second + 1, third - second - 1), 1, 3600, &seconds, &ignored) ||
                 !cli::ParseUnsigned(value.substr(third + 1), 1, 100000, &rate, &ignored)) {
                 *why = "not USER:START:SECONDS:RATE (a user id, then seconds from 0 to 3600, seconds from 1 to "
                        "3600 and datagrams a second from 1 to 100000)";
                 return false;
             }
             attackUser = value.substr(0, first);
             attack.startMs = static_cast<uint32_t>(start * 1000);
             attack.durationMs = static_cast<uint32_t>(seconds * 1000);
             attack.perSecond = static_cast<uint32_t>(rate);
             return true;
         }},
        {"--hostile", "SEED", "a hostile server: a seeded feed of mutated messages to each joined client",
         [&](const std::string &value, std::string *why) {
             hostile = true;
             return cli::ParseUnsigned(value, 0, UINT64_MAX, &hostileSeed, why);
         }},
        {"--public-ip", "ADDR", "the media server's public IPv4 address in the join answer (127.0.0.1)",
         ipv4(&publicIp)},
        {"--private-ip", "ADDR", "the media server's private IPv4 address in the join answer (none)",
         ipv4(&privateIp)},
    };
    std::string error;
    switch (cli::Parse(table, argc, argv, &error)) {
        case cli::Parsed::kHelp:
            printf("%s", cli::Usage(argv[0],
                                    "A loopback signalling server with a media relay on 127.0.0.1. It prints "
                                    "\"listening on ws://127.0.0.1:PORT\"\n(wss with --tls): the URL a client "
                                    "joins rooms at. It runs until SIGINT or SIGTERM\n(Ctrl-C), or with "
                                    "--stop-at-eof until its standard input closes.",
                                    table, "")
                             .c_str());
            return 0;
        case cli::Parsed::kBad:
            fprintf(stderr, "%s: %s (--help lists the options)\n", argv[0], error.c_str());
            return 2;
        case cli::Parsed::kRun:
            break;
    }
    if (certPath.empty() != keyPath.empty()) {
        fprintf(stderr, "%s: %s needs %s as well\n", argv[0], certPath.empty() ? "--key" : "--cert",
                certPath.empty() ? "--cert" : "--key");
        return 2;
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
            const bool cert = options.certPem.empty();
            fprintf(stderr, "%s: %s %s: cannot read it, or it is empty\n", argv[0], cert ? "--cert" : "--key",
                    cert ? certPath.c_str() : keyPath.c_str());
            return 2;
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
    for (const auto &[user, settings] : linksUp) {
        impairment::Settings up;
        up.link = settings;
        rooms.SetUpImpairment(user, up, seed);
        printf("relay passes the uplink of %s through a bottleneck link (buffer %llu bytes, base delay %u ms)\n",
               user.c_str(), static_cast<unsigned long long>(settings.bufferBytes), settings.baseDelayMs);
    }
    for (const auto &[user, settings] : linksDown) {
        impairment::Settings down = impair;
        down.link = settings;
        rooms.SetDownImpairmentOf(user, down, seed + 1000);
        printf("relay passes the downlink of %s through a bottleneck link (buffer %llu bytes, base delay %u ms)\n",
               user.c_str(), static_cast<unsigned long long>(settings.bufferBytes), settings.baseDelayMs);
    }
    if (attack.Active()) {
        attack.seed = seed;
        rooms.SetAttack(attackUser, attack);
        printf("relay attacks what %s receives: %u datagrams a second for %u ms from %u ms after its first video\n",
               attackUser.c_str(), attack.perSecond, attack.durationMs, attack.startMs);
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
    // The user who joined last, only while joined: a client that lost its
    // link is fed again once its rejoin is answered (a connection still
    // rejoining, or one gone, gets nothing), and the feed goes on where it
    // was, so that a long attack reaches every kind of mutation.
    signal_server::HostilePeer peer(&server, &feed, [&] { return rooms.NewestMember(); },
                                    signal_server::HostilePeer::Options{});
    if (hostile) {
        peer.SetLog([](const std::string &what) { fprintf(stderr, "hostile %s\n", what.c_str()); });
        peer.Start(scenario);
        printf("hostile feed, seed %llu\n", static_cast<unsigned long long>(hostileSeed));
    }
    printf("%s\n", stopAtEof ? "stops when its standard input closes, or at SIGINT or SIGTERM"
                              : "stops at SIGINT or SIGTERM (Ctrl-C)");
    fflush(stdout);
    cli::StopWait::Input input;
    input.read = stopAtEof;
    input.stopAtEnd = stopAtEof;
    const std::string stoppedBy = stopWait.Wait(input);
    printf("stopping (%s)\n", stoppedBy.c_str());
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
