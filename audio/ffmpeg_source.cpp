// Streams decoded by FFmpeg and resampled to the engine's rate.
#include "audio_engine.h"
#include "sources.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace tambrel::audio {
namespace {

constexpr int kMinRate = 8000, kMaxRate = 384000;
constexpr int kMaxChannels = 32; // more than any file the mixer folds down to stereo
constexpr int64_t kCountingLimitSeconds = 2 * 3600;

class FfmpegSource final : public Source {
  public:
    ~FfmpegSource() override { close(); }

    int open(const std::string& path, int rate) {
        path_ = path;
        rate_ = rate;
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return kErrFileOpen;
        av_log_set_level(AV_LOG_QUIET);
        if (const int e = openDecoder(); e != kOk) return e;
        if (std::strcmp(fmt_->iformat->name, "libopenmpt") == 0) return kErrFileFormat;
        AVStream* st_ = fmt_->streams[stream_];
        const AVCodecParameters* par = st_->codecpar;
        // Real audio lives between these; a header outside them is damaged or hostile (a
        // 1 Hz rate would make the first second cost minutes and gigabytes to resample).
        if (par->sample_rate < kMinRate || par->sample_rate > kMaxRate ||
            par->ch_layout.nb_channels > kMaxChannels)
            return kErrFileFormat;
        info_.sourceRate = par->sample_rate;
        info_.sourceChannels = par->ch_layout.nb_channels;
        info_.eightBit = par->format == AV_SAMPLE_FMT_U8 || par->format == AV_SAMPLE_FMT_U8P ||
                         par->bits_per_coded_sample == 8 || par->bits_per_raw_sample == 8;
        const int64_t srcFrames = measureSourceFrames();
        if (srcFrames < 0) return kErrFileFormat;
        total_ = av_rescale_rnd(srcFrames, rate_, info_.sourceRate, AV_ROUND_NEAR_INF);
        return kOk;
    }

    int64_t totalFrames() const override { return total_; }

    size_t read(float* out, size_t frames) override {
        size_t done = 0;
        while (done < frames) {
            if (pendingPos_ < pending_.size() / 2) {
                const size_t n = std::min(frames - done, pending_.size() / 2 - pendingPos_);
                std::memcpy(out + 2 * done, pending_.data() + 2 * pendingPos_,
                            n * 2 * sizeof(float));
                pendingPos_ += n;
                done += n;
                continue;
            }
            if (!decodeMore()) break;
        }
        return done;
    }

    // Reopens the file by its path; false (and every later read gives nothing) when the
    // file has gone meanwhile.
    bool rewind() override {
        close();
        if (openDecoder() == kOk) return true;
        close();
        return false;
    }

  private:
    int openDecoder() {
        // Local files only: the whitelist also binds every file or address that a format
        // opens on its own (segment playlists, concatenation scripts), so a sound file can
        // never make the program reach out to the network or to another file.
        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        const int opened = avformat_open_input(&fmt_, path_.c_str(), nullptr, &options);
        av_dict_free(&options);
        if (opened < 0) return kErrFileFormat;
        if (avformat_find_stream_info(fmt_, nullptr) < 0) return kErrFileFormat;
        const AVCodec* codec = nullptr;
        stream_ = av_find_best_stream(fmt_, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (stream_ < 0) return kErrFileFormat;
        if (!codec) return kErrCodec;
        dec_ = avcodec_alloc_context3(codec);
        if (!dec_) return kErrMemory;
        avcodec_parameters_to_context(dec_, fmt_->streams[stream_]->codecpar);
        if (avcodec_open2(dec_, codec, nullptr) < 0) return kErrCodec;
        packet_ = av_packet_alloc();
        frame_ = av_frame_alloc();
        if (!packet_ || !frame_) return kErrMemory;
        if (dec_->sample_rate <= 0 || dec_->ch_layout.nb_channels <= 0) return kErrFileFormat;
        if (!configureResampler(dec_->ch_layout, dec_->sample_fmt, dec_->sample_rate))
            return kErrCodec;
        pending_.clear();
        pendingPos_ = 0;
        inputDone_ = false;
        flushed_ = false;
        return kOk;
    }

    // The conversion from what the decoder gives to the engine's float stereo at its rate.
    // Mono stays mono through the resampler and is copied to both sides afterwards, so that
    // it keeps its level; everything else is mixed down to stereo.
    bool configureResampler(const AVChannelLayout& layout, AVSampleFormat format, int rate) {
        swr_free(&swr_);
        av_channel_layout_uninit(&inLayout_);
        if (rate < kMinRate || rate > kMaxRate || layout.nb_channels <= 0 ||
            layout.nb_channels > kMaxChannels)
            return false;
        srcChannels_ = layout.nb_channels;
        AVChannelLayout outLayout;
        av_channel_layout_default(&outLayout, srcChannels_ == 1 ? 1 : 2);
        outChannels_ = outLayout.nb_channels;
        if (swr_alloc_set_opts2(&swr_, &outLayout, AV_SAMPLE_FMT_FLT, rate_,
                                const_cast<AVChannelLayout*>(&layout), format, rate, 0,
                                nullptr) < 0 ||
            swr_init(swr_) < 0) {
            swr_free(&swr_);
            return false;
        }
        av_channel_layout_copy(&inLayout_, &layout);
        inFormat_ = format;
        inRate_ = rate;
        return true;
    }

    // A stream may change its layout or rate between frames (two recordings joined): the
    // conversion is drained and built again for the frame's own.
    bool resamplerFits(const AVFrame& frame) {
        if (swr_ && frame.sample_rate == inRate_ && frame.format == inFormat_ &&
            av_channel_layout_compare(&frame.ch_layout, &inLayout_) == 0)
            return true;
        if (swr_) convert(nullptr, 0);
        return configureResampler(frame.ch_layout, AVSampleFormat(frame.format), frame.sample_rate);
    }

    void close() {
        swr_free(&swr_);
        av_channel_layout_uninit(&inLayout_);
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        avcodec_free_context(&dec_);
        avformat_close_input(&fmt_);
    }

    // Length of the audio stream in source frames. A length that the container only
    // estimates from the bit rate (an MP3 without a header) is counted packet by packet.
    int64_t measureSourceFrames() {
        AVStream* st = fmt_->streams[stream_];
        const AVRational perFrame{1, info_.sourceRate};
        // MP3 durations count the encoder's delay and padding, which decoding drops.
        const bool estimated = fmt_->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE ||
                               st->codecpar->codec_id == AV_CODEC_ID_MP3;
        if (st->duration != AV_NOPTS_VALUE && st->duration > 0 && !estimated)
            return av_rescale_q(st->duration, st->time_base, perFrame);
        // Counting reads the whole file while the operator waits for the cue to load; a
        // file of more than two hours keeps the container's estimate (at worst its end is cut
        // or padded by a few frames).
        int64_t guess = -1;
        if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
            guess = av_rescale_q(st->duration, st->time_base, perFrame);
        else if (fmt_->duration != AV_NOPTS_VALUE && fmt_->duration > 0)
            guess = av_rescale_q(fmt_->duration, AV_TIME_BASE_Q, perFrame);
        if (guess > kCountingLimitSeconds * int64_t(info_.sourceRate)) return guess;
        int64_t sum = 0;
        int64_t skip = 0;
        bool first = true;
        while (av_read_frame(fmt_, packet_) >= 0) {
            if (packet_->stream_index == stream_) {
                sum += packet_->duration;
                size_t size = 0;
                if (const uint8_t* side =
                        av_packet_get_side_data(packet_, AV_PKT_DATA_SKIP_SAMPLES, &size);
                    side && size >= 8) {
                    const int64_t start = first ? int64_t(AV_RL32(side)) : 0;
                    skip += start + int64_t(AV_RL32(side + 4));
                }
                first = false;
            }
            av_packet_unref(packet_);
        }
        const int64_t frames = av_rescale_q(sum, st->time_base, perFrame) - skip;
        close();
        if (openDecoder() != kOk) return -1;
        return frames > 0 ? frames : 0;
    }

    // Decodes the next packet's worth of audio into `pending_`; false at the end.
    bool decodeMore() {
        pending_.clear();
        pendingPos_ = 0;
        if (!fmt_ || !dec_) return false;
        while (pending_.empty()) {
            const int r = avcodec_receive_frame(dec_, frame_);
            if (r == 0) {
                // A frame the conversion cannot take is left out, never fed to it.
                if (resamplerFits(*frame_))
                    convert(const_cast<const uint8_t**>(frame_->extended_data), frame_->nb_samples);
                av_frame_unref(frame_);
                continue;
            }
            if (r == AVERROR_EOF) {
                if (!flushed_ && swr_) {
                    flushed_ = true;
                    convert(nullptr, 0); // drain the resampler
                    continue;
                }
                return !pending_.empty();
            }
            if (inputDone_) return false;
            if (av_read_frame(fmt_, packet_) < 0) {
                inputDone_ = true;
                avcodec_send_packet(dec_, nullptr);
                continue;
            }
            if (packet_->stream_index == stream_) avcodec_send_packet(dec_, packet_);
            av_packet_unref(packet_);
        }
        return true;
    }

    void convert(const uint8_t** in, int samples) {
        if (!swr_) return;
        const int maxOut = swr_get_out_samples(swr_, samples);
        if (maxOut <= 0) return;
        convertBuffer_.resize(size_t(maxOut) * size_t(outChannels_));
        uint8_t* outPtr = reinterpret_cast<uint8_t*>(convertBuffer_.data());
        const int got = swr_convert(swr_, &outPtr, maxOut, in, samples);
        if (got <= 0) return;
        const size_t base = pending_.size();
        pending_.resize(base + size_t(got) * 2);
        for (int i = 0; i < got; ++i) {
            const float l = convertBuffer_[size_t(i) * size_t(outChannels_)];
            const float r = outChannels_ == 1 ? l : convertBuffer_[size_t(i) * 2 + 1];
            pending_[base + size_t(i) * 2] = l;
            pending_[base + size_t(i) * 2 + 1] = r;
        }
    }

    std::string path_;
    int rate_ = 44100;
    AVFormatContext* fmt_ = nullptr;
    AVCodecContext* dec_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    SwrContext* swr_ = nullptr;
    AVChannelLayout inLayout_{}; // what the conversion takes
    AVSampleFormat inFormat_ = AV_SAMPLE_FMT_NONE;
    int inRate_ = 0;
    int stream_ = -1;
    int srcChannels_ = 0;
    int outChannels_ = 2;
    int64_t total_ = 0;
    bool inputDone_ = false;
    bool flushed_ = false;
    std::vector<float> pending_;
    size_t pendingPos_ = 0;
    std::vector<float> convertBuffer_;
};

} // namespace

std::unique_ptr<Source> openStreamSource(const std::string& utf8Path, int rate, int& error) {
    auto source = std::make_unique<FfmpegSource>();
    error = source->open(utf8Path, rate);
    if (error != kOk) return nullptr;
    return source;
}

} // namespace tambrel::audio
