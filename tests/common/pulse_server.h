// Test peer: a PulseAudio server in user mode, started by the test in a
// temporary folder of its own (runtime folder, home, socket, log), with the
// native protocol on a Unix socket open to any local client and the null
// sinks asked for. It never exits when idle. While the object lives the
// process's PULSE_SERVER names it, so every client of the process (the
// engine's included) talks to it; the variable's old value comes back at
// the end. Started servers fail a test, never skip it: Ok() says whether it
// answers.
#ifndef DODADA_TESTS_COMMON_PULSE_SERVER_H
#define DODADA_TESTS_COMMON_PULSE_SERVER_H

#include <sys/types.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/temp_dir.h"

namespace dodada_test {

// A null sink the server starts with: its name and properties (as
// module-null-sink's sink_properties takes them, e.g.
// "device.form_factor=headphone"; may be empty).
struct NullSink {
    std::string name;
    std::string properties;
};

class PulseServer {
public:
    explicit PulseServer(const std::vector<NullSink> &sinks);
    ~PulseServer();
    PulseServer(const PulseServer &) = delete;
    PulseServer &operator=(const PulseServer &) = delete;

    // Whether the server answers (pactl info succeeded within the wait).
    bool Ok() const { return ok_; }
    // "unix:<socket>".
    std::string Address() const;
    // Runs pactl against this server; its output, and *status its exit
    // status (-1 when it did not run to the end).
    std::string Pactl(const std::string &arguments, int *status = nullptr) const;
    // The first column after the index of `pactl list short <kind>`
    // ("sinks", "sources", "sink-inputs" ...), in the server's order.
    std::vector<std::string> ShortNames(const std::string &kind) const;
    // Stops the server (SIGTERM, then SIGKILL after a bounded wait).
    void Stop();
    // Starts it again on the same socket with the same sinks; Ok() after.
    bool Restart();
    // What the server logged.
    std::string Log() const;

private:
    bool Start();
    static void RaiseThreads(pid_t pid);

    TempDir dir_;
    std::vector<NullSink> sinks_;
    std::string oldAddress_;
    bool hadAddress_ = false;
    pid_t pid_ = -1;
    bool ok_ = false;
};

// The engine's audio backend (DODADA_AUDIO_DEVICE) set while the object
// lives; the variable's old value, or its absence, comes back at the end.
class ScopedAudioBackend {
public:
    explicit ScopedAudioBackend(const char *backend)
    {
        const char *old = std::getenv("DODADA_AUDIO_DEVICE");
        had_ = old != nullptr;
        old_ = had_ ? old : "";
        ok_ = setenv("DODADA_AUDIO_DEVICE", backend, 1) == 0;
    }
    ~ScopedAudioBackend()
    {
        if (had_) {
            (void)setenv("DODADA_AUDIO_DEVICE", old_.c_str(), 1);
        } else {
            (void)unsetenv("DODADA_AUDIO_DEVICE");
        }
    }
    ScopedAudioBackend(const ScopedAudioBackend &) = delete;
    ScopedAudioBackend &operator=(const ScopedAudioBackend &) = delete;
    bool Ok() const { return ok_; }

private:
    bool had_ = false;
    bool ok_ = false;
    std::string old_;
};

// Two null sinks the device-list tests tell apart by their descriptions.
inline std::vector<NullSink> TwoSpeakers()
{
    return {{"dodada_a", "device.description=SpeakerA"}, {"dodada_b", "device.description=SpeakerB"}};
}

// Runs a shell command line (with /bin/sh), bounded by timeoutSeconds
// (coreutils timeout); its standard output, and *status its exit status.
std::string RunCommand(const std::string &command, int *status = nullptr, int timeoutSeconds = 20);

}  // namespace dodada_test

#endif
