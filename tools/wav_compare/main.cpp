// wav_compare SENT.wav PLAYED.wav [SENDER-TIMES RECEIVER-TIMES]
// Prints the normalised correlation, the lag and, with both devices'
// first-buffer times, the mouth-to-ear delay, then each quarter second's own lag and
// correlation (where a call lost or stretched its audio). Exit 0 when compared, 1 when
// a file cannot be used, 2 on a bad command line.
#include <cstdio>

#include "wav_compare.h"

int main(int argc, char **argv)
{
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: wav_compare SENT.wav PLAYED.wav [SENDER-TIMES RECEIVER-TIMES]\n");
        return 2;
    }
    const wav_compare::Comparison c =
        wav_compare::Compare(argv[1], argv[2], argc == 5 ? argv[3] : "", argc == 5 ? argv[4] : "");
    if (!c.ok) {
        std::fprintf(stderr, "wav_compare: %s\n", c.error.c_str());
        return 1;
    }
    std::printf("correlation %.3f\n", c.correlation);
    if (c.haveDelay) {
        std::printf("delay %.1f ms\n", c.delayMs);
    } else {
        std::printf("lag %.1f ms\n", c.lagMs);
    }
    audio_align::PrintSegments("", c.alignment);
    return 0;
}
