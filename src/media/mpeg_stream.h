#pragma once
// MPEG-2 video read as a sequence of coded pictures, from one or more files taken as one stream
// (a DVD film split over VOB files), either a program stream (.vob, .mpg) or an elementary video
// stream (.m2v). Every picture keeps the stream position where its headers start, which is what a
// project's GOP index points at.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace enc::media {

// The files of a film, end to end.
class ConcatenatedFiles {
public:
    ConcatenatedFiles() = default;
    ~ConcatenatedFiles();
    ConcatenatedFiles(const ConcatenatedFiles&) = delete;
    ConcatenatedFiles& operator=(const ConcatenatedFiles&) = delete;

    bool open(const QStringList& paths, QString* error);
    void close();
    int count() const { return static_cast<int>(files_.size()); }
    std::int64_t size() const { return total_; }
    std::int64_t fileStart(int index) const { return files_[static_cast<size_t>(index)].start; }
    std::int64_t fileSize(int index) const { return files_[static_cast<size_t>(index)].size; }
    int fileAt(std::int64_t position) const;
    // A project counts 2048-byte sectors from the start of each file: the stream position where the
    // sector holding POSITION begins.
    std::int64_t sectorStart(std::int64_t position) const;
    // Reads up to N bytes at POSITION; returns the count (0 at the end), -1 on a read error.
    std::int64_t read(std::int64_t position, std::uint8_t* into, std::int64_t n) const;
    // Bytes read so far by read(), every call counted.
    std::int64_t bytesRead() const { return bytesRead_; }

private:
    struct File {
        int fd = -1;
        std::int64_t start = 0;
        std::int64_t size = 0;
    };
    std::vector<File> files_;
    std::int64_t total_ = 0;
    mutable std::int64_t bytesRead_ = 0;
};

struct SequenceInfo {
    int width = 0;
    int height = 0;
    int aspectCode = 0;
    int frameRateCode = 0;
    bool progressiveSequence = false;
    bool mpeg2 = false;
};

// Frames per second × 1000 as DVD2AVI writes them, for a sequence header's frame_rate_code.
int frameRate1000ForCode(int frameRateCode);

// One coded picture (both fields of a field-coded frame) with the headers in front of it.
struct PictureUnit {
    std::vector<std::uint8_t> bytes;
    std::int64_t position = 0;  // stream position of the first header byte
    char type = 0;              // 'I', 'P', 'B'; 0 when the picture header is unreadable
    int temporalReference = 0;
    bool topFieldFirst = true;
    bool repeatFirstField = false;
    bool progressiveFrame = false;
    int pictureStructure = 3;  // 3 frame picture, 1 top field first coded, 2 bottom field
    bool hasGopHeader = false;
    bool closedGop = false;
    size_t sequenceHeaderBytes = 0;  // leading bytes that are a sequence header and its extensions
    bool cutOff = false;             // the stream ended inside it
    // The presentation time (90 kHz) its packet gave it: only the first picture whose header
    // starts in a packet with a PTS has one.
    std::optional<std::int64_t> pts;
    std::optional<SequenceInfo> sequence;
};

// A program stream packet that is not the video: its stream id (0xBD private stream 1, 0xC0..0xDF MPEG
// audio), its PTS when the header has one, and its payload.
using PesPacketSink = std::function<void(int streamCode, std::optional<std::int64_t> pts,
                                         const std::uint8_t* payload, size_t size)>;

// Reads coded pictures from a position of the stream onwards.
class PictureReader {
public:
    // PROGRAM_STREAM: demultiplex the first video stream of MPEG program-stream packs; otherwise the
    // bytes are the video elementary stream itself.
    PictureReader(const ConcatenatedFiles& files, bool programStream);

    // Continues reading at stream POSITION (a program stream resynchronises on the next pack).
    void seek(std::int64_t position);
    // The next picture; false at the end of the stream (or on a read error, see failed()).
    bool next(PictureUnit& unit);
    bool failed() const { return failed_; }
    // Stream bytes consumed so far (for progress).
    std::int64_t consumed() const { return readPosition_; }
    // Bytes skipped because they held no picture (garbage, damage) since the last seek.
    std::int64_t discardedBytes() const { return discarded_; }
    // Hands the sound packets (private stream 1, MPEG audio) read on the way to SINK, so the sound
    // is demultiplexed in the same pass as the pictures.
    void setPacketSink(PesPacketSink sink) { packetSink_ = std::move(sink); }

private:
    struct Segment {
        size_t offset;                    // in pending_
        std::int64_t position;            // stream position of that byte
        std::optional<std::int64_t> pts;  // its packet's PTS
        bool ptsUsed = false;             // a picture took it
    };
    bool fillPending();
    bool refill(size_t needed);
    bool nextVideoPayload(const std::uint8_t*& data, size_t& size, std::int64_t& position,
                          std::optional<std::int64_t>& pts);
    void takePts(size_t pictureHeaderAt);
    std::int64_t positionOf(size_t offset) const;
    void dropFront(size_t count);
    void finishUnit(size_t end, PictureUnit& unit);

    const ConcatenatedFiles& files_;
    bool programStream_;
    bool failed_ = false;
    bool endOfStream_ = false;
    // Raw bytes read from the files.
    std::unique_ptr<std::uint8_t[]> raw_;  // not cleared: only the bytes read into it are used
    size_t rawBegin_ = 0;
    size_t rawEnd_ = 0;
    std::int64_t rawPosition_ = 0;   // stream position of raw_[0]
    std::int64_t readPosition_ = 0;  // stream position of raw_[rawEnd_]
    int videoStreamId_ = -1;
    bool lastPacketWhole_ = true;  // the last video packet held all the bytes its header announced
    // Elementary-stream bytes of the picture being assembled.
    std::vector<std::uint8_t> pending_;
    std::vector<Segment> segments_;
    size_t scanned_ = 0;
    bool unitStarted_ = false;
    bool haveSlices_ = false;
    bool firstFieldOpen_ = false;
    size_t pictureHeaderAt_ = 0;
    bool pictureParsed_ = false;
    bool secondField_ = false;
    std::int64_t discarded_ = 0;
    PictureUnit current_;
    PesPacketSink packetSink_;
};

}  // namespace enc::media
