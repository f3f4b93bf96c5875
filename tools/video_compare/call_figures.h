// The video figures of one call between two processes: what the receiver
// rendered (one or more Y4M files, in the order the renderer wrote them)
// against the sender's camera clip, with the times both sides noted
// (video_engine/common/video_times.h: the sender's "capture N", picture N of
// the clip modulo its length; the receiver's "render_<stream> N", the N-th
// picture it wrote of that stream).
//
// Each rendered picture is matched by the frame number drawn into it to the
// latest capture of that clip picture at or before the render time; its
// capture-to-render delay is the difference. The measured window runs from
// the first capture that was rendered to the last capture at least tailMs
// before the end of the call for the receiver: the sender's last capture or
// the receiver's last render, whichever came first (pictures still in
// flight when either stopped are not counted as lost; a receiver that
// stops rendering before it leaves hides that stall); delivered counts the
// captures of the window rendered at least once. Rendered pictures that
// show a capture shown before are repeated (the renderer held a picture:
// a freeze); the longest freeze is the longest time between the first
// showings of two captures of the window that follow each other in render
// order. A picture rendered at another size is scaled to the clip's size
// to read its number: it counts for the delay, delivery and freezes, not
// for PSNR and SSIM, which are those of every matched rendered picture of
// the clip's size against its clip picture (video_compare.h; 0 when there
// is none).
#ifndef DODADA_TOOLS_VIDEO_COMPARE_CALL_FIGURES_H
#define DODADA_TOOLS_VIDEO_COMPARE_CALL_FIGURES_H

#include <cstdint>
#include <string>
#include <vector>

namespace dodada_video_compare {

struct CallFigures {
    uint32_t captured = 0;      // captures the sender noted
    uint32_t rendered = 0;      // pictures the receiver wrote
    uint32_t otherSize = 0;     // rendered at a size other than the clip's (no PSNR or SSIM)
    uint32_t unmatched = 0;     // without a readable number of the clip
    uint32_t windowFrames = 0;  // captures in the measured window
    uint32_t delivered = 0;     // of them rendered at least once
    std::vector<uint32_t> missing;  // the captures of the window never rendered
    double deliveredPercent = 0;
    uint32_t repeated = 0;      // rendered pictures that show a capture again
    double longestFreezeMs = 0;
    double meanPsnr = 0;        // all samples; each picture capped at kPsnrCap
    double minPsnr = 0;
    double meanSsimY = 0;
    std::vector<double> delaysMs;  // capture to render, per first showing, in render order
    std::vector<double> delayAtMs;  // when each of those was rendered, from the sender's first capture
    double delayMedianMs = 0;
    double delayP95Ms = 0;
    double firstRenderMs = 0;  // from the sender's first capture to the first rendered picture
    // Every rendered picture in render order: its render time (ns, the
    // times files' clock), whether it had the clip's size, and its
    // capture-to-render delay when it was that capture's first showing (ms;
    // -1 otherwise).
    struct Picture {
        uint64_t renderNs = 0;
        bool clipSize = false;
        double delayMs = -1;
    };
    std::vector<Picture> pictures;
};

// Reads "what N T" lines of a times file into a list indexed by N (missing
// indices are 0). False with a message when the file cannot be read or has
// no such line.
bool ReadVideoTimes(const std::string &path, const std::string &what, std::vector<uint64_t> &ns, std::string &error);

// The name of the receiver's render times of the rendered files: the
// renderer keys them by stream as it names the files ("render_<stream>"
// for "render_<stream>_<n>.y4m"), "render" for files named otherwise.
std::string RenderTimesName(const std::vector<std::string> &renderedPaths);

// False with a message when a file cannot be used, nothing was rendered or
// captured, or the receiver noted fewer render times than it wrote pictures.
bool CompareCall(const std::string &referencePath, const std::vector<std::string> &renderedPaths,
                 const std::string &senderTimesPath, const std::string &receiverTimesPath, uint32_t tailMs,
                 CallFigures &figures, std::string &error);

// The lines the video_call program prints for the figures.
std::string FormatCallFigures(const CallFigures &figures);

}  // namespace dodada_video_compare

#endif
