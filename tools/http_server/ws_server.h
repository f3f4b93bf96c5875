// Loopback WebSocket server (ws or wss) on libwebsockets for the tests:
// listens on 127.0.0.1 (a port the system chooses, or a given one) with
// the subprotocol "wss", records each handshake and every text message it
// receives, answers "ping" with "pong" unless told to stay silent, and on
// request sends a message in fragments or closes every connection.
#ifndef DODADA_TOOLS_WS_SERVER_H
#define DODADA_TOOLS_WS_SERVER_H

#include <memory>
#include <string>
#include <vector>

namespace http_server {

struct WsServerOptions {
    bool tls = false;
    std::string certPem;  // server certificate and key (tls)
    std::string keyPem;
    int port = 0;         // 0: any free port
    bool answerPing = true;
};

// One accepted handshake.
struct WsHandshake {
    std::string path;
    std::string host;
    std::string origin;
    std::string protocol;
};

class WsServer {
public:
    explicit WsServer(WsServerOptions options = {});
    ~WsServer();
    WsServer(const WsServer &) = delete;
    WsServer &operator=(const WsServer &) = delete;

    bool Start();
    void Stop();
    int Port() const;
    // "ws://127.0.0.1:port" or "wss://localhost:port".
    std::string BaseUrl() const;

    // Whether "ping" gets "pong" from now on (silent otherwise).
    void SetAnswerPing(bool answer);
    // Sends one text message in the given fragments to every connection.
    void SendFragments(const std::vector<std::string> &fragments);
    // Sends a close frame on every connection.
    void CloseAll();

    std::vector<WsHandshake> Handshakes() const;
    // Text messages received (pings included), in arrival order.
    std::vector<std::string> Messages() const;
    size_t Count(const std::string &message) const;
    // Connections closed so far.
    int Closed() const;
    // Waits until pred-like conditions hold; false after timeoutMs.
    bool WaitForHandshakes(size_t count, int timeoutMs) const;
    bool WaitForMessage(const std::string &message, size_t count, int timeoutMs) const;
    bool WaitForClosed(int count, int timeoutMs) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace http_server

#endif
