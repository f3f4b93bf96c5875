// One engine carrying a WAV file from channel A to channel B: A (capture
// and RTCP) sends Opus at 16 kHz with SRTP; its send transport hands each
// packet to a seeded impairment stage and the packets that survive reach B
// (receive only) through VME_PacketRecvEX when the stage releases them; B
// plays into the output WAV. The WAV device paces in real time: the
// receiver's jitter buffer measures arrivals on the wall clock.
#ifndef DODADA_TOOLS_ENGINE_LOOPBACK_H
#define DODADA_TOOLS_ENGINE_LOOPBACK_H

#include <cstdint>
#include <string>
#include <vector>

namespace engine_loopback {

struct Options {
    std::string in;          // 16-bit mono WAV at 44100 or 48000 Hz
    std::string out;         // written at the input's rate
    double lossPercent = 0;  // independent loss
    // Bursty loss (Gilbert-Elliott): chance per packet that a burst starts
    // and the mean packets lost in a row once it has.
    double burstStartPercent = 0;
    double burstMeanLength = 0;
    // Network adaptation on both channels (preset mode 3); B's RTCP then
    // travels back to A (which also listens) without impairment.
    bool adaptation = false;
    uint32_t jitterMs = 0;   // extra delay drawn evenly from 0..jitterMs
    uint64_t seed = 1;
    double tailSeconds = 1.0;  // run on after the input's end
    bool delayMonitor = false;  // switch the engine's delay monitor on
};

struct Report {
    bool ok = false;
    std::string error;
    uint64_t rtpSent = 0;
    uint64_t rtpDelivered = 0;
    uint64_t rtpLost = 0;
    uint64_t redPackets = 0;  // RTP packets A sent in another format than plain Opus (redundant audio)
    int32_t maxRedLevel = 0;  // highest redundancy level A's settings showed
    uint32_t jbLost = 0;      // packets B's jitter buffer never got
    uint32_t plcFrames = 0;   // frames B concealed
    // The channel statistics read at the end of the input: B's received
    // packets, network loss (packets, mean percent) and receive jitter
    // (ms), and the packets A counted as sent.
    bool statsRead = false;
    uint32_t recvPackets = 0;
    uint32_t recvLost = 0;
    uint32_t recvLossPercent = 0;
    uint32_t recvJitterMs = 0;
    uint32_t sentPackets = 0;
    // A's send codec (kbit/s, ms per packet), the longest wait from capture
    // to the encoder and from encoding to the network (ms).
    uint32_t sentRateKbps = 0;
    uint32_t sentPacketMs = 0;
    uint32_t captureToEncoderMaxMs = 0;
    uint32_t encoderToNetworkMaxMs = 0;
    // A's running counts: up-link frames with their capture-to-encoder and
    // processing delay totals (ms), capture faults, packets from the
    // encoder to the network with their delay total (ms); B's source
    // changes.
    uint32_t upFrames = 0;
    uint32_t upPreSendTotalMs = 0;
    uint32_t upProcessTotalMs = 0;
    uint32_t captureFaults = 0;
    uint32_t encSendPackets = 0;
    uint32_t encSendTotalMs = 0;
    uint32_t sourceChanges = 0;
    // B's average network and total delay (ms) over the packets decoded
    // since the call began, their number, and the query's result.
    int32_t adjustResult = -1;
    int32_t adjustNetMs = 0;
    int32_t adjustTotalMs = 0;
    int32_t adjustCount = 0;
    // With the delay monitor on: how often each stage 1..12 matched the
    // marked frame (index 0 unused) and the last delays of the twelve
    // stages (ms).
    uint32_t delayMatches[13] = {};
    uint32_t stageDelays[12] = {};
    // The 72-byte call summaries of A and B written when they were
    // deleted (empty when none was kept).
    std::vector<uint8_t> senderSummary;
    std::vector<uint8_t> receiverSummary;
};

// Options from the command line; false with a message on a bad one.
bool ParseArgs(int argc, char **argv, Options *options, std::string *error);

Report Run(const Options &options);

}  // namespace engine_loopback

#endif
