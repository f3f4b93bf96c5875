// h264_encode: Y4M in, Annex B out with the own H.264 encoder; the
// reconstruction as Y4M on request. Control fields as options.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "h264_encode.h"

namespace {

void Usage()
{
    std::fprintf(stderr,
                 "usage: h264_encode [--profile 66|77|100] [--qp N] [--quality 0..2] [--threads N]\n"
                 "                   [--slice-bytes N] [--key-interval N] [--force-idr] [--svc] [--dct8x8 0|1]\n"
                 "                   [--recon out.y4m] in.y4m out.264\n");
}

}  // namespace

// Returns 2 for a usage error, 1 for unreadable input, a failed create or control call, a failed
// write or at least one failed frame, and 0 otherwise.
int main(int argc, char **argv)
{
    uint32_t profile = 66;
    uint32_t qp = 26;
    h264_tool::EncodeOptions o;
    std::string recon;
    int quality = 1;
    int sliceBytes = 0;
    int keyInterval = 1;
    // -1 means the option was not given, so the bDct8x8 value from DefaultCtrl stays.
    int dct8x8 = -1;
    bool svc = false;
    int i = 1;
    // Options have to come before the two paths: the scan stops at the first argument that does
    // not begin with two dashes.
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; i++) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--force-idr") {
            o.forceIdr = true;
        } else if (a == "--svc") {
            svc = true;
        } else if (!hasValue) {
            // The two switches are matched above this test because they take no value. Each option
            // below reads its value with ++i, so one that ends the command line is turned away
            // here.
            Usage();
            return 2;
        } else if (a == "--profile") {
            profile = static_cast<uint32_t>(std::atoi(argv[++i]));
        } else if (a == "--qp") {
            qp = static_cast<uint32_t>(std::atoi(argv[++i]));
        } else if (a == "--quality") {
            quality = std::atoi(argv[++i]);
        } else if (a == "--threads") {
            o.threads = std::atoi(argv[++i]);
        } else if (a == "--slice-bytes") {
            sliceBytes = std::atoi(argv[++i]);
        } else if (a == "--key-interval") {
            keyInterval = std::atoi(argv[++i]);
        } else if (a == "--dct8x8") {
            dct8x8 = std::atoi(argv[++i]);
        } else if (a == "--recon") {
            recon = argv[++i];
        } else {
            Usage();
            return 2;
        }
    }
    if (argc - i != 2) {
        Usage();
        return 2;
    }
    std::vector<uint8_t> frames;
    // Reading comes before the control record because it fills in o.width and o.height, which
    // DefaultCtrl takes.
    if (!h264_tool::ReadY4m(argv[i], &o.width, &o.height, &frames)) {
        std::fprintf(stderr, "cannot read %s as 4:2:0 Y4M\n", argv[i]);
        return 1;
    }
    o.ctrl = h264_tool::DefaultCtrl(o.width, o.height, profile, qp);
    o.ctrl.eQuality = static_cast<uint32_t>(quality);
    o.ctrl.iSliceBytes = sliceBytes;
    o.ctrl.iKeyInterval = keyInterval;
    if (svc) {
        o.ctrl.svc_extension_flag = 1;
        o.ctrl.temporallayer_num = 2;
        o.ctrl.iSmallPFrame_num = 1;
    }
    if (dct8x8 >= 0) {
        o.ctrl.bDct8x8 = static_cast<uint32_t>(dct8x8);
    }
    const h264_tool::EncodeResult r = h264_tool::EncodeClip(frames, o);
    for (const std::string &line : r.errors) {
        std::fprintf(stderr, "%s", line.c_str());
    }
    // Without a created and configured encoder there is nothing to write, so this returns before
    // the output file is opened and an existing one keeps its content.
    if (r.createCode != 0 || r.controlCode != 0) {
        std::fprintf(stderr, "create 0x%X control 0x%X\n", r.createCode, r.controlCode);
        return 1;
    }
    int failed = 0;
    for (uint32_t code : r.frameCodes) {
        failed += code != 0 ? 1 : 0;
    }
    // The stream is written even when some frames failed; the failures show up in the summary line
    // and the exit code.
    std::ofstream out(argv[i + 1], std::ios::binary);
    out.write(reinterpret_cast<const char *>(r.stream.data()), static_cast<std::streamsize>(r.stream.size()));
    // The reconstruction is written only when --recon named a file and the stream went out without
    // an error.
    if (!out || (!recon.empty() && !h264_tool::WriteY4m(recon, o.width, o.height, r.recon))) {
        std::fprintf(stderr, "cannot write the output\n");
        return 1;
    }
    std::fprintf(stderr, "%zu frames, %zu bytes, %d failed\n", r.frameCodes.size(), r.stream.size(), failed);
    return failed == 0 ? 0 : 1;
}
