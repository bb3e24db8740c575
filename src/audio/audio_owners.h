#pragma once
// Owning types for the FFmpeg audio objects the sound tracks use (resampler, sample queue), beside
// the codec, frame and packet owners of media/ffmpeg.h.
#include <memory>

struct SwrContext;
struct AVAudioFifo;

namespace enc::audio {

struct ResamplerFree {
    void operator()(SwrContext* resampler) const;
};
struct SampleQueueFree {
    void operator()(AVAudioFifo* queue) const;
};

using ResamplerPtr = std::unique_ptr<SwrContext, ResamplerFree>;
using SampleQueuePtr = std::unique_ptr<AVAudioFifo, SampleQueueFree>;

}  // namespace enc::audio
