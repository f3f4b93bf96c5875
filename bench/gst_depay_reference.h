// The receive-side reference of the RTP benchmarks: RTP packets of an H.264
// stream pushed through GStreamer in process (appsrc ! rtpjitterbuffer !
// rtph264depay ! appsink), the depayloaded access units pulled as they come
// and after the end of the stream.
#ifndef DODADA_BENCH_GST_DEPAY_REFERENCE_H
#define DODADA_BENCH_GST_DEPAY_REFERENCE_H

#include <benchmark/benchmark.h>
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <cstdint>
#include <vector>

namespace dodada_bench {

// Each iteration runs a fresh pipeline of that description (an appsrc named
// "src" to an appsink named "sink") over frames (the buffers of each frame,
// frameMs apart in presentation time). The samples out of the last
// iteration, or 0 with the state skipped when the pipeline fails.
inline size_t RunGstPipeline(benchmark::State &state, const char *description,
                             const std::vector<std::vector<std::vector<uint8_t>>> &frames, int frameMs)
{
    size_t out = 0;
    for (auto _ : state) {
        GError *error = nullptr;
        GstElement *pipeline = gst_parse_launch(description, &error);
        if (pipeline == nullptr) {
            state.SkipWithError("GStreamer pipeline failed");
            g_clear_error(&error);
            return 0;
        }
        GstElement *src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
        GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        out = 0;
        for (size_t i = 0; i < frames.size(); ++i) {
            for (const std::vector<uint8_t> &d : frames[i]) {
                GstBuffer *buffer = gst_buffer_new_memdup(d.data(), d.size());
                GST_BUFFER_PTS(buffer) = static_cast<GstClockTime>(i) * frameMs * GST_MSECOND;
                (void)gst_app_src_push_buffer(GST_APP_SRC(src), buffer);
            }
            while (GstSample *sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 0)) {
                ++out;
                gst_sample_unref(sample);
            }
        }
        (void)gst_app_src_end_of_stream(GST_APP_SRC(src));
        while (GstSample *sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), GST_SECOND)) {
            ++out;
            gst_sample_unref(sample);
        }
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(src);
        gst_object_unref(sink);
        gst_object_unref(pipeline);
    }
    return out;
}

// RTP packets of an H.264 stream through GStreamer's jitter buffer and
// depayloader; the access units out.
inline size_t RunGstH264Depay(benchmark::State &state, const std::vector<std::vector<std::vector<uint8_t>>> &frames,
                              int frameMs)
{
    return RunGstPipeline(state,
                          "appsrc name=src format=time is-live=false "
                          "caps=application/x-rtp,media=video,clock-rate=90000,encoding-name=H264,payload=96 "
                          "! rtpjitterbuffer latency=0 mode=none ! rtph264depay ! appsink name=sink sync=false",
                          frames, frameMs);
}

}  // namespace dodada_bench

#endif
