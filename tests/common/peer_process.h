// Test helpers for the peer programs the tests start (dnsmasq, tinyproxy):
// a port free on a loopback address, and the program started in the
// background with its output in files.
#ifndef DODADA_TESTS_COMMON_PEER_PROCESS_H
#define DODADA_TESTS_COMMON_PEER_PROCESS_H

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace dodada_test {

// A port free on ip right now, for sockets of the type (SOCK_DGRAM or
// SOCK_STREAM); 0 when none could be had.
uint16_t FreeLoopbackPort(int type, const std::string &ip);

// Starts args[0] (looked up in PATH) with args, its standard input from
// /dev/null, its standard output to outPath and its errors to errPath (one
// file when the two paths are equal). The process id, or -1.
pid_t SpawnPeer(const std::vector<std::string> &args, const std::string &outPath, const std::string &errPath);

}  // namespace dodada_test

#endif
