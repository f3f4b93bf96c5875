#include "mb_type_counts.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "child_process.h"

namespace dodada_fixture {

namespace {

// One map cell: the type symbol and the partition symbol.
void Count(MbTypeCounts *c, char type, char partition)
{
    switch (type) {
    case 'i':
        c->intraNxN++;
        return;
    case 'I':
        c->intra16x16++;
        return;
    case 'P':
        c->pcm++;
        return;
    case 'S':
        c->skip++;
        return;
    case '>':
        break;
    default:
        c->other++;
        return;
    }
    switch (partition) {
    case '+':
        c->p8x8++;
        break;
    case '-':
        c->p16x8++;
        break;
    case '|':
        c->p8x16++;
        break;
    case ' ':
        c->p16x16++;
        break;
    default:
        c->other++;
        break;
    }
}

}  // namespace

std::vector<MbTypeCounts> MbTypesWithFfmpeg(const std::string &dir, const std::vector<uint8_t> &stream, int mbs,
                                            int frames)
{
    const std::string in = dir + "/mbtype_in.264";
    const std::string log = dir + "/mbtype_log.txt";
    {
        std::ofstream f(in, std::ios::binary);
        f.write(reinterpret_cast<const char *>(stream.data()), static_cast<std::streamsize>(stream.size()));
        if (!f) {
            return {};
        }
    }
    const int code = RunBounded({"ffmpeg", "-hide_banner", "-nostdin", "-threads", "1", "-debug", "mb_type",
                                 "-loglevel", "debug", "-f", "h264", "-i", in, "-f", "null", "-"},
                                60000, "", log);
    std::ifstream f(log);
    std::vector<MbTypeCounts> all;
    std::string line;
    int pending = 0;  // map cells still to read for the current picture
    while (std::getline(f, line)) {
        if (line.find("New frame, type:") != std::string::npos) {
            all.emplace_back();
            pending = mbs;
            continue;
        }
        if (pending == 0) {
            continue;
        }
        const size_t start = line.find("] ");
        if (start == std::string::npos) {
            pending = 0;  // the map ended early
            continue;
        }
        // Cells of three characters: type, partition, interlacing.
        for (size_t i = start + 2; i + 1 < line.size() && pending > 0; i += 3) {
            Count(&all.back(), line[i], line[i + 1]);
            --pending;
        }
    }
    std::remove(in.c_str());
    std::remove(log.c_str());
    if (code != 0 || static_cast<int>(all.size()) < frames) {
        return {};
    }
    // The program probes the stream with a decoder of its own first: the
    // last maps belong to the decoding proper.
    return std::vector<MbTypeCounts>(all.end() - frames, all.end());
}

}  // namespace dodada_fixture
