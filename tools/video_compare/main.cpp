// video_compare REFERENCE.y4m RECEIVED.y4m [--csv FILE]
// Matches every received picture to a reference picture by the frame number
// drawn into it and prints (see video_compare.h for the counting):
//   size WxH
//   frames reference N received M
//   matched A missing B repeated C out_of_order D unmatched E reference_unreadable F
//   psnr_y mean X min X        (dB over matched and repeated pictures, "inf"
//   psnr_u mean X min X         for identical planes; means cap each picture
//   psnr_v mean X min X         at 100 dB)
//   psnr mean X min X           (all samples of a picture together)
//   ssim_y mean X
// --csv writes one line per received picture. Exit 0 when compared, 1 when a
// file cannot be used, 2 on a bad command line.
// video_compare --call REFERENCE.y4m SENDER_TIMES RECEIVER_TIMES RENDERED.y4m...
// prints the figures of a call between two processes (call_figures.h, with
// a tail of 1 s).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "call_figures.h"
#include "video_compare.h"

int main(int argc, char **argv)
{
    if (argc >= 6 && std::strcmp(argv[1], "--call") == 0) {
        dodada_video_compare::CallFigures figures;
        std::string error;
        const std::vector<std::string> rendered(argv + 5, argv + argc);
        if (!dodada_video_compare::CompareCall(argv[2], rendered, argv[3], argv[4], 1000, figures, error)) {
            std::fprintf(stderr, "video_compare: %s\n", error.c_str());
            return 1;
        }
        std::fputs(dodada_video_compare::FormatCallFigures(figures).c_str(), stdout);
        return 0;
    }
    std::string csvPath;
    if (argc == 5 && std::strcmp(argv[3], "--csv") == 0) {
        csvPath = argv[4];
    } else if (argc != 3) {
        std::fprintf(stderr, "usage: video_compare REFERENCE.y4m RECEIVED.y4m [--csv FILE]\n");
        return 2;
    }
    dodada_video_compare::CompareResult result;
    std::string error;
    if (!dodada_video_compare::CompareY4mFiles(argv[1], argv[2], result, error)) {
        std::fprintf(stderr, "video_compare: %s\n", error.c_str());
        return 1;
    }
    std::fputs(dodada_video_compare::FormatSummary(result).c_str(), stdout);
    if (!csvPath.empty()) {
        const std::string csv = dodada_video_compare::FormatCsv(result);
        FILE *file = std::fopen(csvPath.c_str(), "wb");
        const bool written = file != nullptr && std::fwrite(csv.data(), 1, csv.size(), file) == csv.size();
        if (file == nullptr || std::fclose(file) != 0 || !written) {
            std::fprintf(stderr, "video_compare: %s: cannot be written\n", csvPath.c_str());
            return 1;
        }
    }
    return 0;
}
