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

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tambrel::audio {
namespace {

constexpr int kMinRate = 8000, kMaxRate = 384000;
constexpr int kMaxChannels = 32; // more than any file the mixer folds down to stereo
constexpr int64_t kCountingLimitSeconds = 2 * 3600;

// A cue's sound is opened on the window's thread, so opening is held to a budget of that
// thread's processor time (the file's own cost, whatever else the machine does): past the
// first, the file is refused; counting its length stops at the second (or, as it only
// refines the length, at its wall-clock limit, on a busy machine) and keeps the container's
// figure; the reopen after counting must end by the third. A read that waits on a slow medium
// is cut off by the wall-clock limit. Sanitizer builds run about ten times slower, and their
// budgets follow.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kSlowdown = 10;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr int kSlowdown = 10;
#else
constexpr int kSlowdown = 1;
#endif
#else
constexpr int kSlowdown = 1;
#endif
constexpr int kProbeBudgetMs = 50 * kSlowdown;
constexpr int kCountBudgetMs = 60 * kSlowdown;
constexpr int kReopenBudgetMs = 95 * kSlowdown;
constexpr auto kWaitLimit = std::chrono::milliseconds(1000 * kSlowdown);
constexpr auto kCountWaitLimit = std::chrono::milliseconds(70 * kSlowdown);
// Probing reads no more than this, nor further into the sound than this.
constexpr int kProbeBytes = 2'000'000;
constexpr int kProbeMicroseconds = 2'000'000;
constexpr int kMaxStreams = 64;
constexpr int kIoBufferBytes = 64 * 1024;
// The largest single allocation FFmpeg may make: a damaged header can make a demuxer ask for
// gigabytes and zero them (a metadata chunk that claims 4 GB in a file of 500 kB). Nothing a
// sound file rightly holds needs more.
constexpr size_t kMaxAllocation = 64u << 20;

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The calling thread's budget while a file opens; unarmed while it plays.
class Budget {
  public:
    void start(int limitMs) {
        cpuStart_ = threadCpuMs();
        wallStart_ = std::chrono::steady_clock::now();
        limitMs_ = limitMs;
        waitLimit_ = kWaitLimit;
        armed_ = true;
    }
    void extend(int limitMs, std::chrono::milliseconds waitLimit) {
        limitMs_ = limitMs;
        waitLimit_ = waitLimit;
    }
    void disarm() { armed_ = false; }
    bool spent() const {
        return armed_ && (threadCpuMs() - cpuStart_ > limitMs_ ||
                          std::chrono::steady_clock::now() - wallStart_ > waitLimit_);
    }

  private:
    double cpuStart_ = 0;
    std::chrono::steady_clock::time_point wallStart_;
    int limitMs_ = 0;
    std::chrono::milliseconds waitLimit_ = kWaitLimit;
    bool armed_ = false;
};

// A sound is read from the one named file: only these demuxers (the containers of the
// playable extensions), which read nothing else, may take it; a segment list or a
// concatenation script, whose demuxer opens further files or addresses itself, is refused.
constexpr const char* kSingleFileDemuxers =
    "wav,w64,aiff,mp3,ogg,flac,mov,aac,caf,asf,matroska,ac3,eac3,ape,wv,tta,au,voc,amr,amrnb,"
    "amrwb,mpeg,mpegts,loas,dts,dsf,mpc,mpc8,tak,shn";

// And should one of them try, it gets nothing.
int refuseOtherFiles(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}

// Two streams joined one after the other: a chained Ogg file ends on a page of another
// logical stream than it starts with. Looks at the first page and the last 64 kB only.
bool oggChained(int fd, int64_t size) {
    uint8_t head[27];
    if (::pread(fd, head, sizeof head, 0) != ssize_t(sizeof head) ||
        std::memcmp(head, "OggS", 4) != 0)
        return true; // not where a plain Ogg file starts: count to be sure
    const uint32_t firstSerial = AV_RL32(head + 14);
    const int64_t tailBytes = std::min<int64_t>(size, 64 * 1024);
    std::vector<uint8_t> tail(static_cast<size_t>(tailBytes));
    if (::pread(fd, tail.data(), tail.size(), size - tailBytes) != ssize_t(tail.size()))
        return true;
    for (size_t i = tail.size() >= 27 ? tail.size() - 26 : 0; i-- > 0;)
        if (std::memcmp(tail.data() + i, "OggS", 4) == 0 && tail[i + 4] == 0)
            return AV_RL32(tail.data() + i + 14) != firstSerial;
    return true;
}

// Joined FLAC files: a second stream marker with its stream information block. The search
// ends with the budget; a file too large to search in it is taken as one stream.
bool flacJoined(int fd, const Budget& budget) {
    constexpr size_t kChunk = 1 << 20, kMarker = 8;
    std::vector<uint8_t> buf(kChunk + kMarker);
    int64_t at = 4; // past the first marker
    size_t kept = 0;
    while (!budget.spent()) {
        const ssize_t n = ::pread(fd, buf.data() + kept, kChunk, at);
        if (n <= 0) return false;
        at += n;
        const size_t have = kept + size_t(n);
        for (const uint8_t* p = buf.data();
             (p = static_cast<const uint8_t*>(
                  memmem(p, size_t(buf.data() + have - p), "fLaC", 4))) != nullptr;
             ++p) {
            if (p + kMarker > buf.data() + have) break;
            // Block type 0 (stream information), last-block flag either way, 34 bytes long.
            if ((p[4] & 0x7f) == 0 && p[5] == 0 && p[6] == 0 && p[7] == 34) return true;
        }
        kept = std::min(have, kMarker - 1);
        std::memmove(buf.data(), buf.data() + have - kept, kept);
    }
    return false;
}

class FfmpegSource final : public Source {
  public:
    ~FfmpegSource() override { close(); }

    int open(const std::string& path, int rate) {
        path_ = path;
        rate_ = rate;
        static std::once_flag limited;
        std::call_once(limited, [] {
            av_log_set_level(AV_LOG_QUIET);
            av_max_alloc(kMaxAllocation);
        });
        budget_.start(kProbeBudgetMs);
        if (const int e = openDecoder(); e != Ok) return budget_.spent() ? ErrTimeout : e;
        if (std::strcmp(fmt_->iformat->name, "libopenmpt") == 0) return ErrFileFormat;
        AVStream* audioStream = fmt_->streams[stream_];
        const AVCodecParameters* par = audioStream->codecpar;
        // Real audio lives between these; a header outside them is damaged or hostile (a
        // 1 Hz rate would make the first second cost minutes and gigabytes to resample).
        if (par->sample_rate < kMinRate || par->sample_rate > kMaxRate ||
            par->ch_layout.nb_channels > kMaxChannels)
            return ErrFileFormat;
        info_.sourceRate = par->sample_rate;
        info_.sourceChannels = par->ch_layout.nb_channels;
        info_.eightBit = par->format == AV_SAMPLE_FMT_U8 || par->format == AV_SAMPLE_FMT_U8P ||
                         par->bits_per_coded_sample == 8 || par->bits_per_raw_sample == 8;
        budget_.extend(kCountBudgetMs, kCountWaitLimit);
        const int64_t frames = measureFrames();
        const bool late = budget_.spent();
        budget_.disarm(); // reads while playing take what they take, on the decoder's thread
        if (frames < 0) return late ? ErrTimeout : ErrFileFormat;
        total_ = frames;
        return Ok;
    }

    int64_t totalFrames() const override { return total_; }
    bool lengthIsExact() const override { return lengthIsExact_; }
    bool damaged() const override { return damaged_; }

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
        if (openDecoder() == Ok) return true;
        close();
        return false;
    }

  private:
    static int readInput(void* self, uint8_t* buf, int size) {
        auto& source = *static_cast<FfmpegSource*>(self);
        if (source.budget_.spent()) return AVERROR_EXIT;
        for (;;) {
            const ssize_t n = ::read(source.fd_, buf, size_t(size));
            if (n > 0) return int(n);
            if (n == 0) return AVERROR_EOF;
            if (errno != EINTR) return AVERROR(errno);
        }
    }
    static int64_t seekInput(void* self, int64_t offset, int whence) {
        const int fd = static_cast<FfmpegSource*>(self)->fd_;
        if (whence & AVSEEK_SIZE) {
            struct stat st {};
            return ::fstat(fd, &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
        }
        const off_t at = ::lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
        return at < 0 ? AVERROR(errno) : int64_t(at);
    }
    static int interrupted(void* self) { return static_cast<FfmpegSource*>(self)->budget_.spent(); }

    int openDecoder() {
        // Only a regular file is read: a pipe or a device would block or never end. Opened
        // without waiting and checked once open, so that nothing can put a pipe in its place
        // between the check and the open.
        fd_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0) return ErrFileOpen;
        struct stat st {};
        if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return ErrFileOpen;
        fileBytes_ = int64_t(st.st_size);
        auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferBytes));
        if (!buffer) return ErrMemory;
        io_ = avio_alloc_context(buffer, kIoBufferBytes, 0, this, readInput, nullptr, seekInput);
        if (!io_) {
            av_free(buffer);
            return ErrMemory;
        }
        fmt_ = avformat_alloc_context();
        if (!fmt_) return ErrMemory;
        fmt_->pb = io_;
        fmt_->io_open = refuseOtherFiles;
        fmt_->interrupt_callback = {interrupted, this};
        AVDictionary* options = nullptr;
        av_dict_set(&options, "format_whitelist", kSingleFileDemuxers, 0);
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        av_dict_set_int(&options, "probesize", kProbeBytes, 0);
        av_dict_set_int(&options, "analyzeduration", kProbeMicroseconds, 0);
        av_dict_set_int(&options, "max_streams", kMaxStreams, 0);
        const int opened = avformat_open_input(&fmt_, path_.c_str(), nullptr, &options);
        av_dict_free(&options);
        if (opened < 0) return ErrFileFormat;
        if (avformat_find_stream_info(fmt_, nullptr) < 0) return ErrFileFormat;
        const AVCodec* codec = nullptr;
        stream_ = av_find_best_stream(fmt_, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (stream_ < 0) return ErrFileFormat;
        if (!codec) return ErrCodec;
        dec_ = avcodec_alloc_context3(codec);
        if (!dec_) return ErrMemory;
        avcodec_parameters_to_context(dec_, fmt_->streams[stream_]->codecpar);
        if (avcodec_open2(dec_, codec, nullptr) < 0) return ErrCodec;
        packet_ = av_packet_alloc();
        frame_ = av_frame_alloc();
        if (!packet_ || !frame_) return ErrMemory;
        if (dec_->sample_rate <= 0 || dec_->ch_layout.nb_channels <= 0) return ErrFileFormat;
        if (!configureResampler(dec_->ch_layout, dec_->sample_fmt, dec_->sample_rate))
            return ErrCodec;
        pending_.clear();
        pendingPos_ = 0;
        inputDone_ = false;
        flushed_ = false;
        damaged_ = false;
        return Ok;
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
        if (io_) av_freep(&io_->buffer);
        avio_context_free(&io_);
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    // Whether the file may hold more than one stream joined one after the other, whose
    // length the container gives for the first alone.
    bool mayHoldJoins() const {
        const char* format = fmt_->iformat->name;
        if (std::strcmp(format, "ogg") == 0) return oggChained(fd_, fileBytes_);
        if (std::strcmp(format, "flac") == 0) return flacJoined(fd_, budget_);
        return false;
    }

    // Length of the audio stream in the engine's frames. A length that the container only
    // estimates from the bit rate (an MP3 without a header) is counted packet by packet; a
    // file of joined streams, whose container tells the first one's length, is decoded
    // through. -1 when there is no length.
    int64_t measureFrames() {
        AVStream* st = fmt_->streams[stream_];
        const AVRational perFrame{1, info_.sourceRate};
        const auto toEngine = [this](int64_t frames) {
            return av_rescale_rnd(frames, rate_, info_.sourceRate, AV_ROUND_NEAR_INF);
        };
        const bool joins = mayHoldJoins();
        // MP3 durations count the encoder's delay and padding, which decoding drops.
        const bool estimated = fmt_->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE ||
                               st->codecpar->codec_id == AV_CODEC_ID_MP3 || joins;
        lengthIsExact_ = true;
        if (st->duration != AV_NOPTS_VALUE && st->duration > 0 && !estimated)
            return toEngine(av_rescale_q(st->duration, st->time_base, perFrame));
        lengthIsExact_ = false;
        // Counting reads the whole file while the operator waits for the cue to load; a
        // file of more than two hours, or one that cannot be counted within the budget,
        // keeps the container's estimate (at worst its end is cut or padded).
        int64_t guess = -1;
        if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
            guess = av_rescale_q(st->duration, st->time_base, perFrame);
        else if (fmt_->duration != AV_NOPTS_VALUE && fmt_->duration > 0)
            guess = av_rescale_q(fmt_->duration, AV_TIME_BASE_Q, perFrame);
        if (guess > kCountingLimitSeconds * int64_t(info_.sourceRate)) return toEngine(guess);
        int64_t frames = joins ? countDecoded() : toEngine(countPackets());
        lengthIsExact_ = true;
        if (budget_.spent()) {
            if (guess < 0) return -1;
            frames = toEngine(guess);
            lengthIsExact_ = false;
        }
        budget_.start(kReopenBudgetMs - kCountBudgetMs);
        close();
        if (openDecoder() != Ok) return -1;
        return frames > 0 ? frames : 0;
    }

    // Source frames from the packets' durations, less what the decoder trims.
    int64_t countPackets() {
        AVStream* st = fmt_->streams[stream_];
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
        return av_rescale_q(sum, st->time_base, AVRational{1, info_.sourceRate}) - skip;
    }

    // The engine's frames that decoding the whole stream gives, each joined part at its own
    // rate. Packet durations miss what each part's decoder holds back or trims at its start.
    int64_t countDecoded() {
        int64_t frames = 0, run = 0;
        int runRate = 0;
        const auto endRun = [&] {
            if (runRate > 0) frames += av_rescale_rnd(run, rate_, runRate, AV_ROUND_NEAR_INF);
            run = 0;
        };
        bool input = true;
        for (;;) {
            const int r = avcodec_receive_frame(dec_, frame_);
            if (r == 0) {
                if (frame_->sample_rate != runRate) {
                    endRun();
                    runRate = frame_->sample_rate;
                }
                run += frame_->nb_samples;
                av_frame_unref(frame_);
                continue;
            }
            // The end, or a damaged packet after the last one; before it, decoding goes on.
            if (r == AVERROR_EOF || !input) break;
            if (av_read_frame(fmt_, packet_) < 0) {
                input = false;
                avcodec_send_packet(dec_, nullptr);
                continue;
            }
            if (packet_->stream_index == stream_) avcodec_send_packet(dec_, packet_);
            av_packet_unref(packet_);
        }
        endRun();
        return frames;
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
            if (r != AVERROR_EOF && r != AVERROR(EAGAIN)) damaged_ = true;
            if (r == AVERROR_EOF) {
                if (!flushed_ && swr_) {
                    flushed_ = true;
                    convert(nullptr, 0); // drain the resampler
                    continue;
                }
                return !pending_.empty();
            }
            if (inputDone_) return false;
            if (const int read = av_read_frame(fmt_, packet_); read < 0) {
                if (read != AVERROR_EOF) damaged_ = true;
                inputDone_ = true;
                avcodec_send_packet(dec_, nullptr);
                continue;
            }
            if (packet_->stream_index == stream_ && avcodec_send_packet(dec_, packet_) < 0)
                damaged_ = true;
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
    int fd_ = -1;
    int64_t fileBytes_ = 0;
    Budget budget_;
    AVIOContext* io_ = nullptr;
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
    bool lengthIsExact_ = false;
    bool damaged_ = false;
    std::vector<float> pending_;
    size_t pendingPos_ = 0;
    std::vector<float> convertBuffer_;
};

} // namespace

std::unique_ptr<Source> openStreamSource(const std::string& utf8Path, int rate, int& error) {
    auto source = std::make_unique<FfmpegSource>();
    error = source->open(utf8Path, rate);
    if (error != Ok) return nullptr;
    return source;
}

} // namespace tambrel::audio
