// Loopback signalling server: a WebSocket server on 127.0.0.1 that speaks
// the signalling protocol far enough for the client's tests, can be scripted
// per test case (refusals, redirects, delayed or dropped answers, late or
// missing NOTIFY_CONFIG, pushes, close codes, fragmented frames, rewritten
// answers) and records every handshake, frame and close it sees. All
// accessors are thread-safe.
#ifndef DODADA_TOOLS_SIGNAL_SERVER_H
#define DODADA_TOOLS_SIGNAL_SERVER_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "signal_messages.h"

namespace signal_server {

class RoomHost;

// One WebSocket upgrade request as the server saw it.
struct HandshakeRecord {
    int conn = 0;                               // connection number, from 1
    std::string peer;                           // the client's address as the server saw it
    std::string uri;                            // path
    std::string query;                          // query arguments joined by '&'
    std::map<std::string, std::string> headers; // known signalling headers, by lower-case name
    bool Has(const std::string &name) const { return headers.count(name) != 0; }
    std::string Get(const std::string &name) const
    {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

// One complete text message received from a client.
struct FrameRecord {
    int conn = 0;
    std::string text;
    std::string type;       // "type" member, empty when absent or not JSON
    std::string requestId;  // "requestId" member
    int64_t atUs = 0;       // receipt time, steady clock in microseconds
};

// How the server behaves; replaced as a whole by SetScenario.
struct Scenario {
    // Refusal of every upgrade: status 0 accepts.
    int refuseStatus = 0;
    std::vector<std::pair<std::string, std::string>> refuseHeaders;  // e.g. {"Pragma", "..."}
    // The first `redirects` upgrades are answered with redirectStatus and a
    // Location of redirectLocation (empty: this server, same path).
    int redirects = 0;
    int redirectStatus = 302;
    std::string redirectLocation;
    // "Date" header of the 101 answer: empty gives the current time,
    // "-" gives no header, anything else is sent as it stands.
    std::string dateHeader;
    // NOTIFY_CONFIG after establishment, after a delay.
    bool notifyConfig = true;
    int notifyConfigDelayMs = 0;
    // Answers to requests (every received message whose type is not RESPONSE).
    bool answerRequests = true;
    int answerDelayMs = 0;
    std::set<std::string> dropTypes;   // request types never answered
    int answerResultCode = 0;
    // Answers by request type ("JOIN_ROOM", "PING", ...); a type without an
    // entry gets answerResultCode, "success" and an empty body. Only request
    // types are answered (not RESPONSE, not the client's watch reply).
    std::map<std::string, Answer> answers;
    // Configuration members of NOTIFY_CONFIG (raw JSON text); empty gives
    // the usual values.
    std::string notifyConfigMembers;
    // Rewrites each answer (given the request's type and the answer's
    // text) before it is queued; empty: answers go as built.
    std::function<std::string(const std::string &type, const std::string &answer)> answerFilter;
};

class SignalServer {
public:
    struct Options {
        bool tls = false;
        std::string certPem;   // server certificate chain (PEM), for tls
        std::string keyPem;    // server private key (PEM), for tls
        int port = 0;          // 0: chosen by the system
    };

    explicit SignalServer(Options options);
    ~SignalServer();
    SignalServer(const SignalServer &) = delete;
    SignalServer &operator=(const SignalServer &) = delete;

    // Starts the server thread; false when the server cannot listen.
    bool Start();
    // Stops the server thread, closing every connection.
    void Stop();
    // The port the server listens on (after Start).
    int Port() const;
    // "ws://127.0.0.1:<port>" or "wss://...".
    std::string Url() const;

    void SetScenario(const Scenario &scenario);
    // Hands every request and every ended connection to a host of rooms,
    // whose answers replace the scenario's (null: none). The host must
    // outlive the server or be removed first.
    void SetRoomHost(RoomHost *host);

    // Sends a text message to a connection (0: the newest one) after a
    // delay, in fragments of fragmentSize bytes (0: one frame).
    void Push(int conn, const std::string &text, size_t fragmentSize = 0, int delayMs = 0);
    // Closes a connection with a close frame (status and reason) after a
    // delay; code 0 sends a close frame without status.
    void Close(int conn, int code, const std::string &reason = "", int delayMs = 0);

    std::vector<HandshakeRecord> Handshakes() const;
    std::vector<FrameRecord> Frames() const;
    // Close statuses of the close frames clients sent (0: no status).
    std::vector<int> ClientCloseCodes() const;
    // Connections established and connections ended so far.
    int Established() const;
    int Disconnected() const;
    // Newest established connection, or 0.
    int LastConnection() const;
    // Messages and closes queued for a connection (0: the newest one) and
    // not yet written: what a sender waits on before queuing more.
    size_t Backlog(int conn) const;

    // Polls pred until it holds or timeoutMs has passed.
    static bool WaitFor(const std::function<bool()> &pred, int timeoutMs);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace signal_server

#endif
