// tshark as an independent dissector: the wanted fields of every frame of a
// pcap, read with "-T fields" (all occurrences of a field joined by ',').
#ifndef DODADA_TOOLS_CODEC_FIXTURE_TSHARK_FIELDS_H
#define DODADA_TOOLS_CODEC_FIXTURE_TSHARK_FIELDS_H

#include <map>
#include <string>
#include <vector>

namespace dodada_fixture {

using TsharkFrame = std::map<std::string, std::string>;

struct TsharkResult {
    int status = -1;         // tshark's exit code (-1: did not run to its end)
    std::string output;      // what it printed, one line a frame
    std::string error;       // its stderr
    std::vector<TsharkFrame> frames;  // every wanted field of every frame ("" when absent)
};

// Runs tshark on the pcap with a decode-as rule (such as
// "udp.port==5005,rtcp"); workDir takes its output files. Bounded to 60 s.
TsharkResult TsharkFields(const std::string &pcap, const std::string &decodeAs,
                          const std::vector<std::string> &fields, const std::string &workDir);

}  // namespace dodada_fixture

#endif
