#pragma once
// Tambrel's audio library: output devices, streams decoded from files, module music, a
// real-time mixer with attribute glides, per-channel peaking EQ and reverb effects, and
// notifications for the end of a channel and the end of a glide.
//
// Handles are 32-bit; 0 means failure and a freed handle is never valid again. A call that
// can fail says so in what it returns: a Status, or a Result with its value (a handle, say),
// each with the ErrorCode of the failure; calls that answer a number answer -1 (and a
// question false) for a handle they do not know.
//
// Levels: a channel's volume runs 0..1 and its pan -1 (left) .. +1 (right). Pan is a
// balance: at pan p < 0 the left side keeps the volume and the right side gets
// volume * (1 + p); at p > 0 the right keeps it and the left gets volume * (1 - p).
// The master level runs 0..100, where 100 is full level (the gain is level / 100).
//
// Outputs: the mix goes to the outputs of a layout (output_layout.h), each a mono channel or a
// stereo pair, their channels one after another in each of the mix's frames; until told
// otherwise, one stereo pair. Each channel plays to one output (output 0 at first), each
// output has a level that its channels follow, and the master level and the limiting apply
// to them all (each output is limited on its own, a pair's sides together).
#include "output_layout.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tambrel::audio {

using Handle = uint32_t;

enum ErrorCode : int {
    Ok = 0,
    ErrMemory = 1,       // out of memory, or too many channels
    ErrFileOpen = 2,     // the file could not be opened
    ErrDriver = 3,       // the device driver could not be opened
    ErrHandle = 5,       // no such channel (unknown or freed handle)
    ErrInit = 8,         // the output has not been initialised
    ErrStart = 9,        // the output has not been started
    ErrAlready = 14,     // already initialised
    ErrIllegalType = 19, // an unknown effect or notification type
    ErrIllegalParam = 20,
    ErrDevice = 23,   // no such device
    ErrNotAvail = 37, // the operation is not available for this handle
    ErrTimeout = 40,  // the file took longer to open than a cue may keep the caller waiting
    ErrFormat = 6,    // the device does not take the engine's rate
    ErrFileFormat = 41,
    ErrCodec = 44,
    ErrUnknown = -1,
};

// The outcome of a call that gives nothing else back: Ok, or why it failed.
class Status {
  public:
    Status(ErrorCode error = Ok) : error_(error) {}
    bool ok() const { return error_ == Ok; }
    explicit operator bool() const { return ok(); }
    ErrorCode error() const { return error_; }

  private:
    ErrorCode error_;
};

// The outcome of a call that makes something: its value (a handle), or why it failed, with
// the value a failure gives (0 for a handle).
template <typename T> class Result {
  public:
    Result(T value) : value_(value) {}
    Result(ErrorCode error) = delete; // a failure names its value too
    Result(ErrorCode error, T failed) : value_(failed), error_(error) {}
    bool ok() const { return error_ == Ok; }
    explicit operator bool() const { return ok(); }
    T value() const { return value_; }
    ErrorCode error() const { return error_; }

  private:
    T value_;
    ErrorCode error_ = Ok;
};

enum class ChannelState { Stopped = 0, Playing = 1, Paused = 3 };
enum class Attribute { Volume = 2, Pan = 3 };
enum class GlideCurve { Linear, Logarithmic };
enum class EffectType { PeakingEq = 7, Reverb = 8 };
// Muted: the channel gave samples that are no numbers (or far past full scale), and is
// silent from then on; told once per channel.
enum class SyncType { End = 2, GlideDone = 5, Muted = 9 };

enum class Setting {
    BufferMs = 0,           // decoder read-ahead per channel
    UpdatePeriodMs = 1,     // mixing period of the "No sound" device
    FloatProcessing = 9,    // always on; accepted for compatibility
    UpdateThreads = 24,     // accepted; decoding uses one worker per channel
    SpeakerAssignment = 38, // accepted; where the mix goes is the output layout's to say
    // Offline only: 1 limits the mix with the look-ahead a device gets (the mix then comes
    // out Limiter::kLookAheadMs later); 0, the default offline, limits it at once, so that
    // each frame comes out where it was mixed.
    LimiterLookAhead = 100,
    // 1: the system default output (device 1) is a client of the sound server's graph, with
    // a port for each output channel that a patchbay routes (JACK's API, which PipeWire also
    // serves); where no such server answers it is the server's stream, as with 0, the
    // default. Taken by init() and reopenOutput().
    SoundServerGraph = 101
};

struct DeviceInfo {
    std::string name;
    bool isDefault = false;
};

struct OutputInfo {
    int minBufferMs = 0; // the device's latency
    int rate = 0;
    int underflows = 0; // times the sound server found nothing queued to play
    // How the mix goes out: "graph" (a client of the sound server's graph), "pulse" (a
    // stream of the sound server's own protocol), "portaudio" (a device), "none" (no sound
    // or offline).
    std::string way = "none";
};

// A connection of one of our ports in the sound server's graph: (our port's name, as
// "Mains L", the other port's full name, as "system:playback_1").
using GraphConnection = std::pair<std::string, std::string>;

struct ChannelInfo {
    int rate = 0;           // output rate of the channel's samples
    int channels = 2;       // the channels it plays on: its output's width (1 or 2)
    int output = 0;         // the output it plays to (setChannelOutput)
    int sourceRate = 0;     // the file's own rate
    int sourceChannels = 0; // the file's own channel count
    bool eightBit = false;  // the file's samples are 8-bit
    bool module = false;    // module music rather than a stream
};

struct EqParameters {
    float centre = 1000;  // Hz
    float bandwidth = 12; // semitones
    float gain = 0;       // dB, -15..15
};

struct ReverbParameters {
    float inputGain = 0;    // dB, -96..0
    float mix = 0;          // dB: the level the reverb is added at, -96 (none) .. 0 (full);
                            // the direct sound always stays at full level
    float time = 1000;      // ms, 0.001..3000
    float hfRatio = 0.001f; // high-frequency decay time ratio, 0.001..0.999
};

// A notification procedure; it runs on the engine's notification thread. For GlideDone,
// `data` is the Attribute that finished. A channel that stops (its end, a fade to silence,
// stopChannel) ends its glides with it: they send no GlideDone.
using SyncProc = void (*)(Handle sync, Handle channel, uint32_t data, void* user);

// play()'s join frame for a start heard at once.
constexpr int64_t kStartNow = -1;

// Device number of the offline renderer (no device, no clock; see render()).
constexpr int kOfflineDevice = -1;

class AudioEngine {
  public:
    AudioEngine();
    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    // Device 0 is "No sound", device 1 the system's default output, then every output
    // device by name. False past the end of the list.
    static Status deviceInfo(int device, DeviceInfo& info);

    Status init(int device, int rate = 44100);
    Status start();
    Status stop();
    Status free();
    Status getInfo(OutputInfo& info) const;
    // True once the started output stopped taking sound (its device unplugged, its server
    // gone). reopenOutput() then moves the mix to another device at the same rate; channels,
    // their state and their notifications stay as they are.
    bool outputLost() const;
    Status reopenOutput(int device);
    // The connections of our ports in the sound server's graph, as the output reads them now
    // (a patchbay may have changed them); while no graph output runs, the last ones read, or
    // else the ones given to setGraphConnections().
    std::vector<GraphConnection> graphConnections() const;
    // The connections a graph output opened later makes (those whose ports still exist),
    // instead of our ports in order to the physical playback ports; none: those.
    void setGraphConnections(std::vector<GraphConnection> connections);
    // -1 for a setting it does not know.
    int getSetting(Setting setting) const;
    Status setSetting(Setting setting, int value);
    Status setMasterLevel(float level);
    float masterLevel() const;

    // Offline rendering (after init(kOfflineDevice)): mixes `frames` frames into out, each
    // frame outputChannelCount() interleaved samples.
    Status render(float* out, int frames);
    // Offline: returns once every notification of what has been rendered has been handed to
    // its procedures and they returned, so that a caller can step a show block by block.
    // False when a procedure still runs after `timeoutMs`.
    Status settleNotifications(int timeoutMs = 5000);

    // The outputs the mix goes to. Allowed before init() and at any time after: while an
    // output runs it is opened again with the new channel count (a short gap in the sound),
    // and channels, their state and their notifications stay as they are. A channel on an
    // output the new layout does not have goes to output 0; the outputs that remain keep their
    // levels, new ones start at full level. Offline, never while render() runs.
    // ErrIllegalParam for a layout the mix cannot go to (no output, a width other than 1 or 2,
    // more than kMaxOutputChannels channels). When the output cannot be opened again the call
    // fails with why, and outputLost() turns true if it had been started.
    Status setOutputLayout(const OutputLayout& layout);
    // The layout, as long as no other is set (read it where the layout is set).
    const OutputLayout& outputLayout() const;
    // The mix's channels: its outputs' widths added up.
    int outputChannelCount() const;
    // The output a channel plays to (0 until told otherwise). On a stereo output it plays as
    // the whole mix did when it was one pair (its pan a balance); on a mono output its sides are
    // folded down, a mono file's samples as they are (the pan has no say) and a stereo file's
    // summed at -3 dB. A channel that sounds moves at the next block without a click: it ramps
    // out on the old output and then in on the new one (5 ms each way, its file playing on);
    // one that does not sound moves at once. ErrIllegalParam for an output the layout does
    // not have.
    Status setChannelOutput(Handle channel, int output);
    // An output's level, 0..1 (1, full level, until told otherwise): a gain group that every
    // channel on it follows as it plays, smoothed like a channel's own level (and, like one,
    // made in the audio an output has queued). ErrIllegalParam for an output the layout does
    // not have; outputLevel() answers -1 for one.
    Status setOutputLevel(int output, float level);
    float outputLevel(int output) const;

    Result<Handle> createStream(const std::string& utf8Path);
    Result<Handle> loadModule(const std::string& utf8Path);
    Status channelInfo(Handle channel, ChannelInfo& info) const;
    Status freeChannel(Handle channel);

    // Stop, pause, resume and a restart of a sounding channel ramp over a few milliseconds
    // (no cut mid-waveform); a start from the beginning of the file is heard as it is.
    // Called from a notification procedure, a start made while an End is delivered joins on
    // right where that channel ended; any other start is heard at once (within the time
    // the output needs to take it), except one made for another notification, which follows
    // what is queued.
    Status play(Handle channel, bool restart);
    // The same from a caller that handles notifications on its own thread: the start joins
    // on at `joinFrame` (an End's deliveringEndFrame()), or is heard at once for kStartNow.
    Status play(Handle channel, bool restart, int64_t joinFrame);
    Status pause(Handle channel);
    Status stopChannel(Handle channel);
    // Stopped when the handle is unknown.
    ChannelState state(Handle channel) const;
    // Why the channel ended early: Ok while nothing went wrong, ErrHandle when the handle is
    // unknown. A channel whose file could no longer be read (deleted, or its medium gone,
    // when a restart, loop or rewind had to read it again) plays what it still held and then
    // ends as at its end, without looping; from then on this is ErrFileOpen.
    ErrorCode channelError(Handle channel) const;
    // Every channel that plays now (for checks that nothing sounds that should not).
    std::vector<Handle> playingChannels() const;
    Status setLooping(Handle channel, bool loop);
    bool looping(Handle channel) const;

    Status setAttribute(Handle channel, Attribute attribute, float value);
    Status getAttribute(Handle channel, Attribute attribute, float& value) const;
    // Glides from the current value to target over ms. A volume glide to -1 fades to
    // silence and then stops the channel. 0 ms applies at once.
    Status glideAttribute(Handle channel, Attribute attribute, float target, uint32_t ms,
                          GlideCurve curve = GlideCurve::Linear);

    Result<Handle> addEffect(Handle channel, EffectType type, int priority);
    Status setEqParameters(Handle effect, const EqParameters& params);
    Status getEqParameters(Handle effect, EqParameters& params) const;
    Status setReverbParameters(Handle effect, const ReverbParameters& params);
    Status getReverbParameters(Handle effect, ReverbParameters& params) const;

    // Registering the same procedure and user value again for the same event on the same
    // channel returns the existing registration: it still fires once.
    Result<Handle> setSync(Handle channel, SyncType type, SyncProc proc, void* user);

    // True while a notification procedure runs. After free() no new one starts, so a
    // caller that must outlive every procedure can wait for this to turn false.
    bool isDelivering() const;
    // Inside an End procedure: the mix's frame just after the ended channel's last one.
    // kStartNow anywhere else.
    int64_t deliveringEndFrame() const;
    // Inside any notification procedure: the mix's frame where its event happened (to be
    // heard after msUntilHeard() of it); kStartNow anywhere else.
    int64_t deliveringFrame() const;

    // The sound reaches the sink some time after it is mixed (the output's queue). The mix's
    // frame heard now, and how many milliseconds remain until `mixFrame` is heard (0 when it
    // has been, or nothing runs).
    int64_t heardFrame() const;
    int msUntilHeard(int64_t mixFrame) const;

    // An output's largest sample on each side (0..1, as it goes to the device) since the last
    // call, both the same for a mono output; false before init() and for an output the layout
    // does not have. Without an output: output 0's.
    Status outputPeaks(int output, float& left, float& right);
    Status outputPeaks(float& left, float& right);

    int64_t lengthBytes(Handle channel) const;
    int64_t positionBytes(Handle channel) const;
    // Where the channel is as heard at the sink now (positionBytes() runs ahead of it by
    // what the output holds), and whether any of what it played is still to be heard there
    // (a channel the mixer has stopped still sounds until its last frames have been heard).
    int64_t heardPositionBytes(Handle channel) const;
    bool stillSounds(Handle channel) const;
    double bytesToSeconds(Handle channel, int64_t bytes) const;

    struct Impl;

  private:
    Status playFrom(Handle channel, bool restart, int64_t joinFrame, bool nowIfNoFrame);
    std::unique_ptr<Impl> impl_;
};

// The file name extensions (lower case, no dot) of the sound files the library opens: the
// decoder's audio formats and every module format the module loader knows.
std::vector<std::string> PlayableExtensions();

} // namespace tambrel::audio
