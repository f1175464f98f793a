// FFmpeg's entry points that the movie player calls, looked up in FFmpeg's
// libraries when the first movie is opened.
//
// FFmpeg's libraries bring about a hundred others with them (codecs,
// network and image libraries); linked to the program, every start of it
// or of a renderer plug-in would load and relocate them all, movie or not.
// Loaded here on first use, a program that plays no movie never maps them.
//
// What always holds: the table is filled once, under a once-flag, and
// never changes after; a table that failed to load has `loaded` false and
// no entry point is called through it.
#pragma once

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace gfx {

// Each entry point the player uses, by its FFmpeg name.
#define ZANT_FFMPEG_CALLS(X)                                                                                          \
    X(av_channel_layout_default)                                                                                      \
    X(av_dict_free)                                                                                                   \
    X(av_dict_set)                                                                                                    \
    X(av_find_best_stream)                                                                                            \
    X(av_frame_alloc)                                                                                                 \
    X(av_frame_free)                                                                                                  \
    X(av_frame_unref)                                                                                                 \
    X(av_log_set_level)                                                                                               \
    X(av_packet_alloc)                                                                                                \
    X(av_packet_free)                                                                                                 \
    X(av_packet_unref)                                                                                                \
    X(av_read_frame)                                                                                                  \
    X(avcodec_alloc_context3)                                                                                         \
    X(avcodec_find_decoder)                                                                                           \
    X(avcodec_flush_buffers)                                                                                          \
    X(avcodec_free_context)                                                                                           \
    X(avcodec_open2)                                                                                                  \
    X(avcodec_parameters_to_context)                                                                                  \
    X(avcodec_receive_frame)                                                                                          \
    X(avcodec_send_packet)                                                                                            \
    X(avformat_close_input)                                                                                           \
    X(avformat_find_stream_info)                                                                                      \
    X(avformat_open_input)                                                                                            \
    X(avformat_seek_file)                                                                                             \
    X(swr_alloc_set_opts2)                                                                                            \
    X(swr_convert)                                                                                                    \
    X(swr_free)                                                                                                       \
    X(swr_get_out_samples)                                                                                            \
    X(swr_init)                                                                                                       \
    X(sws_freeContext)                                                                                                \
    X(sws_getCachedContext)                                                                                           \
    X(sws_scale)

struct FfmpegCalls {
    bool loaded = false;
    std::string failure;  // why it did not load: a library or entry point missing
#define ZANT_FFMPEG_CALL_MEMBER(name) decltype(&::name) name = nullptr;
    ZANT_FFMPEG_CALLS(ZANT_FFMPEG_CALL_MEMBER)
#undef ZANT_FFMPEG_CALL_MEMBER
};

// The table, loading FFmpeg's libraries the first time (the libraries of
// the major versions this was built against, libavformat.so.N and so on).
const FfmpegCalls& Ffmpeg();

} // namespace gfx
