#pragma once
// The sound tracks of a DVD film: which streams a VOB carries (AC3, DTS and LPCM in private stream 1,
// MPEG audio in streams 0xC0..0xC7), what their own headers say, and their demultiplexing into files
// while the indexer reads the film, so the film is read once. LPCM goes out as a WAV file.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "media/audio_track.h"

namespace enc::media {

// Which tracks to demultiplex: all of them, none, or the stream ids listed.
struct DvdAudioSelection {
    enum class Mode { All, None, List };
    Mode mode = Mode::All;
    std::vector<int> streamIds;  // with Mode::List: 0x80.., 0x88.., 0xA0.., 0xC0..

    static DvdAudioSelection all() { return {}; }
    static DvdAudioSelection none() { return {Mode::None, {}}; }
    bool wants(int streamId) const;
};

// "all", "none" or a comma-separated list of stream ids in hexadecimal, with or without "0x"
// ("80,c1" or "0x80,0xC1"). Empty with ERROR naming the bad part.
std::optional<DvdAudioSelection> parseDvdAudioSelection(const QString& text, QString* error);

// Whether ID is a DVD sound stream id (the substream id for private stream 1).
bool isDvdAudioStreamId(int id);
// The codec a DVD sound stream id carries.
std::optional<AudioCodec> dvdAudioCodecOf(int streamId);

// What one frame header says.
struct AudioFrameHeader {
    int channels = 0;
    int kbps = 0;
    int sampleRate = 0;
    int frameBytes = 0;  // the whole frame; 0 when the header does not tell
    AudioCodec codec = AudioCodec::Ac3;
};
// AC3 syncinfo and bit stream information at DATA.
std::optional<AudioFrameHeader> parseAc3Header(const std::uint8_t* data, size_t size);
// DTS core frame header (the 16-bit big-endian form DVDs carry) at DATA.
std::optional<AudioFrameHeader> parseDtsHeader(const std::uint8_t* data, size_t size);
// MPEG-1/2 audio frame header (layers I-III) at DATA; layer III is Mp3, the others Mp2.
std::optional<AudioFrameHeader> parseMpegAudioHeader(const std::uint8_t* data, size_t size);

// The three bytes of a DVD LPCM packet's own header after the first-access-unit pointer.
struct LpcmFormat {
    int bits = 16;  // 16, 20 or 24
    int sampleRate = 48000;
    int channels = 2;
    // Bytes holding two samples of every channel: how DVD LPCM packs 20- and 24-bit words.
    int groupBytes() const;
    int kbps() const { return sampleRate * bits * channels / 1000; }
};
std::optional<LpcmFormat> parseLpcmFormat(const std::uint8_t* header3);
// Turns whole groups of DVD LPCM samples (big-endian, 20/24-bit words split into high words and
// low bytes) into little-endian WAV samples: 16-bit stays 16-bit, 20 and 24-bit become 24-bit.
// Appends to OUT; returns the bytes of DATA used (a multiple of the group size).
size_t lpcmToWavSamples(const LpcmFormat& format, const std::uint8_t* data, size_t size,
                        std::vector<std::uint8_t>& out);
// A WAV header for DATA_BYTES of samples as lpcmToWavSamples writes them (WAVE_FORMAT_EXTENSIBLE
// beyond two channels or 16 bits). Sizes beyond 4 GB are written as the largest that fits.
std::vector<std::uint8_t> wavHeader(const LpcmFormat& format, std::uint64_t dataBytes);

// The tracks a film's packets show, found and demultiplexed as the packets come by. Packets arrive
// in stream order with their PES payload (private stream 1 with its substream id byte first).
class DvdAudioDemuxer {
public:
    // FOLDER and BASE_NAME: where the demuxed files go ("BASE T80 ... .ac3" in FOLDER); with an
    // empty FOLDER the tracks are only found and measured, nothing is written.
    DvdAudioDemuxer(DvdAudioSelection selection, QString folder, QString baseName);
    ~DvdAudioDemuxer();
    DvdAudioDemuxer(const DvdAudioDemuxer&) = delete;
    DvdAudioDemuxer& operator=(const DvdAudioDemuxer&) = delete;

    // One PES packet of stream STREAM_CODE (0xBD, 0xC0..0xDF) with its PTS (90 kHz) when present.
    void packet(int streamCode, std::optional<std::int64_t> pts, const std::uint8_t* payload, size_t size);
    // The presentation time of the first picture shown, for the delays.
    void setVideoStart(std::int64_t pts) { videoStart_ = pts; }
    // A write failed (disk full ...): the error, and the demuxing stops writing.
    QString error() const { return error_; }

    // The tracks found, in stream-id order, with their delays; path empty for those not written.
    std::vector<AudioTrackInfo> tracks() const;
    // Completes the files and renames them to their final names, replacing older files of this
    // project's tracks. Returns the tracks as tracks() does, with their paths; false with ERROR
    // (and nothing of the new files left) when a file cannot be completed.
    bool commit(std::vector<AudioTrackInfo>& tracks, QString* error);
    // Removes the temporary files (what the destructor does when commit was not called).
    void discard();

    // Every byte the demuxer would write for stream ID, kept in memory (tests and fuzzing only).
    void keepInMemory(bool keep) { keepInMemory_ = keep; }
    const std::vector<std::uint8_t>& memoryBytes(int streamId) const;

private:
    struct Track;
    Track& trackFor(int id);
    void start(Track& track, std::int64_t pts, const std::uint8_t* data, size_t size);
    void append(Track& track, const std::uint8_t* data, size_t size);
    void output(Track& track, const std::uint8_t* data, size_t size);

    DvdAudioSelection selection_;
    QString folder_;
    QString baseName_;
    std::optional<std::int64_t> videoStart_;
    std::map<int, std::unique_ptr<Track>> tracks_;
    QString error_;
    bool keepInMemory_ = false;
};

// Delay in ms from VIDEO_PTS to AUDIO_PTS (90 kHz, 33-bit clocks that may wrap), rounded.
int ptsDelayMs(std::int64_t audioPts, std::int64_t videoPts);

// The languages a title set's IFO gives its sound streams (stream id -> ISO 639-1 code), for the
// VOBs INPUTS of title set VTS_nn (VTS_nn_0.IFO, or its backup .BUP, beside them); empty when the
// inputs are no title set or the IFO does not say.
std::map<int, QString> dvdAudioLanguages(const QStringList& inputs);
// The same from the bytes of an IFO file.
std::map<int, QString> dvdAudioLanguagesFromIfo(const QByteArray& ifo);

// The demuxed tracks beside a project: files named "BASE T.. DELAY Nms.ext" in the project's folder
// (BASE the project's name without .d2v), with what their own first header says and the languages
// of the project's title set. In stream-id order.
std::vector<AudioTrackInfo> demuxedAudioTracks(const QString& projectPath);
// Removes the demuxed tracks of the project at PROJECT_PATH (before new ones are written).
void removeDemuxedAudioTracks(const QString& projectPath);

}  // namespace enc::media
