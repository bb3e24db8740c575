#pragma once
// A frame of silence of the same kind, bit rate and channels as a track's own frames, to pad the
// track by whole frames.
#include <QByteArray>
#include <vector>

#include "audio/audio_frames.h"

namespace enc::audio {

// MPEG audio: the frame's header (without CRC) and zeros: no bits allocated, so every decoder
// plays it as silence. FRAME is a real frame of the track, whose header is copied.
QByteArray silentMpegAudioFrame(const uint8_t* frame, size_t size);

// AC3: encoded once with libavcodec's AC3 encoder at the track's sample rate, bit rate and channel
// layout, so it has the size of the track's frames. Empty when it cannot be made.
QByteArray silentAc3Frame(const FrameHeader& header);

}  // namespace enc::audio
