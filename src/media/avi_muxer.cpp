/*
 * Muxes the pictures of one AVI and several sound tracks into a new AVI by planning each byte
 * position first and then writing straight through. AviReader turns the source file's index into
 * picture positions, interleave orders pictures and sound frames as Pieces, and placeRiffs groups
 * the Pieces into RIFFs and fixes where their indexes will lie. muxAvi runs these steps in that
 * order, then copies the data through Writer while collecting index entries. Plan and writing
 * share the same size arithmetic, so a change to a chunk's size or order must be made in both;
 * checks against Writer::written() stop the job when they disagree.
 */
#include "media/avi_muxer.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "platform/files.h"

namespace enc::media {

namespace {

// ---- little-endian writing -------------------------------------------------------------------

void put16(QByteArray& out, uint32_t v) {
    // Bits above the low 16 are dropped, so callers may pass a wider value; put32 relies on the
    // same byte order, and 0x11223344 comes out as 44 33 22 11.
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>((v >> 8) & 0xFF));
}
void put32(QByteArray& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
void put64(QByteArray& out, uint64_t v) {
    put32(out, static_cast<uint32_t>(v));
    put32(out, static_cast<uint32_t>(v >> 32));
}
void putTag(QByteArray& out, const char* tag) { out.append(tag, 4); }

uint32_t get32(const char* p) {
    // Reads through unsigned bytes because a plain char may be signed, and a byte such as 0xFF
    // would then sign-extend over the higher bytes of the result.
    const auto* u = reinterpret_cast<const uint8_t*>(p);
    return static_cast<uint32_t>(u[0]) | static_cast<uint32_t>(u[1]) << 8 |
           static_cast<uint32_t>(u[2]) << 16 | static_cast<uint32_t>(u[3]) << 24;
}
// The high half is widened before the shift; shifting a 32-bit value by 32 would be undefined.
uint64_t get64(const char* p) { return get32(p) | static_cast<uint64_t>(get32(p + 4)) << 32; }

// Rounds up to an even length, as RIFF chunks start on even offsets: 5 gives 6, and 6 stays 6.
int64_t padded(int64_t size) { return size + (size & 1); }

// A chunk: tag, size, data, a pad byte to an even length.
QByteArray chunk(const char* tag, const QByteArray& data) {
    QByteArray out;
    putTag(out, tag);
    // The size field leaves out both the 8-byte header and the pad byte: 5 bytes of data make a
    // 14-byte chunk whose size field says 5. Readers therefore have to step by padded(size).
    put32(out, static_cast<uint32_t>(data.size()));
    out.append(data);
    if (data.size() & 1) out.append('\0');
    return out;
}
// The four-byte list type is part of the chunk's data, so the size field is 4 more than the length
// of the contents.
QByteArray list(const char* type, const QByteArray& data) {
    QByteArray body;
    putTag(body, type);
    body.append(data);
    return chunk("LIST", body);
}

// Two decimal digits and a suffix: stream 1 with "wb" gives "01wb", and with an empty suffix just
// "01", which the index chunk names are made from.
QString streamTag(int stream, const char* kind) {
    return QStringLiteral("%1%2").arg(stream, 2, 10, QLatin1Char('0')).arg(QLatin1String(kind));
}

// ---- the picture-only AVI read back ----------------------------------------------------------

struct PictureChunk {
    // Points at the picture data itself, past the chunk's tag and size, whichever kind of index it
    // came from.
    int64_t dataOffset = 0;
    uint32_t size = 0;
    bool key = false;
};

struct PictureAvi {
    QByteArray strh;  // the video stream header, 56 bytes
    QByteArray strf;  // its BITMAPINFOHEADER
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<PictureChunk> chunks;
};

class AviReader {
public:
    explicit AviReader(QFile& file) : file_(file) {}

    // Walks the top-level RIFFs and the chunks inside them without loading picture data. Header,
    // movi position and idx1 are taken from the first RIFF; pictures in later RIFFs are reached
    // through the super index. The return value decides success: ERROR can still hold the message
    // of a failed super index after idx1 has worked.
    bool read(PictureAvi& avi, QString& error) {
        const int64_t fileSize = file_.size();
        int64_t pos = 0;
        int64_t firstMovi = -1;
        std::vector<std::pair<int64_t, uint32_t>> idx1;  // (offset, size) of the idx1 chunk body
        QByteArray superIndex;
        bool first = true;
        while (pos + 12 <= fileSize) {
            const QByteArray head = at(pos, 12);
            if (head.size() < 12 || std::memcmp(head.constData(), "RIFF", 4) != 0) break;
            // The end is clipped to the file, so a RIFF size larger than what is really there does
            // not lead the inner loop past the end.
            const int64_t riffEnd = std::min<int64_t>(pos + 8 + get32(head.constData() + 4), fileSize);
            if (first && std::memcmp(head.constData() + 8, "AVI ", 4) != 0) {
                error = QStringLiteral("not an AVI file");
                return false;
            }
            int64_t p = pos + 12;
            while (p + 8 <= riffEnd) {
                // Twelve bytes cover tag, size and a list's type. A small chunk at the very end of
                // the file may yield 8 to 11 bytes, which is enough for a plain chunk but not for
                // a list.
                const QByteArray ch = at(p, 12);
                if (ch.size() < 8) break;
                const uint32_t size = get32(ch.constData() + 4);
                const bool isList = std::memcmp(ch.constData(), "LIST", 4) == 0 && ch.size() == 12;
                if (first && isList && std::memcmp(ch.constData() + 8, "hdrl", 4) == 0) {
                    if (!readHeader(at(p + 12, std::max<int64_t>(0, size - 4)), avi, superIndex, error))
                        return false;
                } else if (first && isList && std::memcmp(ch.constData() + 8, "movi", 4) == 0) {
                    // Remembers the position of the "movi" tag itself, 8 bytes into the LIST
                    // chunk, because idx1 offsets are usually counted from there.
                    firstMovi = p + 8;
                } else if (first && std::memcmp(ch.constData(), "idx1", 4) == 0) {
                    idx1.emplace_back(p + 8, size);
                }
                p += 8 + padded(size);
            }
            first = false;
            pos = pos + 8 + padded(get32(head.constData() + 4));
        }
        if (avi.strh.isEmpty()) {
            error = QStringLiteral("the AVI file has no video stream header");
            return false;
        }
        // The super index comes first since it can reach pictures in every RIFF, while idx1
        // describes the first one. If it is absent, of another kind or damaged, idx1 is tried
        // instead.
        if (!superIndex.isEmpty() && readSuperIndex(superIndex, avi, error)) return true;
        if (!idx1.empty() && firstMovi >= 0) return readIdx1(idx1.front(), firstMovi, avi, error);
        // Keeps a more exact message, such as the one about a damaged index, when readSuperIndex
        // has already set it.
        if (error.isEmpty()) error = QStringLiteral("the AVI file has no index");
        return false;
    }

private:
    // Gives an empty array when the seek fails and a short one near the end of the file, so
    // callers have to check the length before looking at the bytes.
    QByteArray at(int64_t pos, int64_t size) {
        if (!file_.seek(pos)) return {};
        return file_.read(size);
    }

    // HDRL is the list's contents after its type. Finds the picture size in avih and hands each
    // stream list on to readStreamList; without a usable video stream header it fails.
    bool readHeader(const QByteArray& hdrl, PictureAvi& avi, QByteArray& superIndex, QString& error) {
        int64_t p = 0;
        const auto n = static_cast<int64_t>(hdrl.size());
        while (p + 8 <= n) {
            const char* c = hdrl.constData() + p;
            const uint32_t size = get32(c + 4);
            // A chunk that claims more than is left ends the walk, which keeps the reads of its
            // body below within the buffer.
            if (p + 8 + size > n) break;
            // 40 bytes are needed because the height is the four bytes at offset 36 of the body.
            if (std::memcmp(c, "avih", 4) == 0 && size >= 40) {
                avi.width = get32(c + 8 + 32);
                avi.height = get32(c + 8 + 36);
            } else if (std::memcmp(c, "LIST", 4) == 0 && size >= 4 && std::memcmp(c + 8, "strl", 4) == 0) {
                const QByteArray strl = hdrl.mid(p + 12, size - 4);
                readStreamList(strl, avi, superIndex);
            }
            p += 8 + padded(size);
        }
        if (avi.strh.isEmpty()) error = QStringLiteral("the AVI file has no video stream");
        return !avi.strh.isEmpty();
    }

    // Only the first stream is read: the picture-only AVI has no other.
    static void readStreamList(const QByteArray& strl, PictureAvi& avi, QByteArray& superIndex) {
        if (!avi.strh.isEmpty()) return;
        int64_t p = 0;
        const auto n = static_cast<int64_t>(strl.size());
        QByteArray strh, strf, indx;
        while (p + 8 <= n) {
            const char* c = strl.constData() + p;
            const uint32_t size = get32(c + 4);
            if (p + 8 + size > n) break;
            if (std::memcmp(c, "strh", 4) == 0) strh = strl.mid(p + 8, size);
            if (std::memcmp(c, "strf", 4) == 0) strf = strl.mid(p + 8, size);
            if (std::memcmp(c, "indx", 4) == 0) indx = strl.mid(p + 8, size);
            p += 8 + padded(size);
        }
        // A list that is no video stream, or whose headers are too short, returns before AVI is
        // touched, so a following stream list can still be accepted. The 56 and 40 byte minimums
        // let later code read and patch fixed offsets without further checks.
        if (strh.size() < 56 || std::memcmp(strh.constData(), "vids", 4) != 0 || strf.size() < 40) return;
        // Cut to exactly 56 bytes, the same length as the stream headers muxAvi builds for sound.
        avi.strh = strh.left(56);
        avi.strf = strf;
        superIndex = indx;
    }

    // Follows each 16-byte entry to a standard index chunk and gathers the pictures listed there,
    // in file order of the entries. Returning false without an error means this index is not
    // usable here; with an error, that it is damaged.
    bool readSuperIndex(const QByteArray& indx, PictureAvi& avi, QString& error) {
        if (indx.size() < 24 || indx[2] != 0 || indx[3] != 0) return false;  // an index of indexes
        const uint32_t entries = get32(indx.constData() + 4);
        // The product is taken in 64 bits so that a huge entry count cannot wrap and pass the
        // test. Two entries, for example, need 24 + 32 = 56 bytes.
        if (entries == 0 || 24 + int64_t{entries} * 16 > indx.size()) return false;
        // Collected apart from AVI, so that a failure halfway leaves avi.chunks empty for
        // readIdx1, which appends to it.
        std::vector<PictureChunk> chunks;
        for (uint32_t i = 0; i < entries; ++i) {
            const char* e = indx.constData() + 24 + i * 16;
            const int64_t offset = static_cast<int64_t>(get64(e));
            const uint32_t size = get32(e + 8);
            const QByteArray ix = at(offset, size);
            // The entry's size covers the whole index chunk with its 8-byte header, which is why
            // the fields are read from offset 8: two 32-bit values per entry, and an index type of
            // 1 for an index of chunks.
            if (ix.size() < 32 || ix.size() != static_cast<qsizetype>(size) || ix[8] != 2 || ix[11] != 1) {
                error = QStringLiteral("the AVI file's index is damaged");
                return false;
            }
            const uint32_t count = get32(ix.constData() + 12);
            const int64_t base = static_cast<int64_t>(get64(ix.constData() + 20));
            if (32 + int64_t{count} * 8 > ix.size()) {
                error = QStringLiteral("the AVI file's index is damaged");
                return false;
            }
            for (uint32_t k = 0; k < count; ++k) {
                const char* s = ix.constData() + 32 + k * 8;
                const uint32_t sizeField = get32(s + 4);
                // Offsets are relative to the index's 64-bit base and point at the data. The top
                // bit of the size marks a picture that is not a key frame: 0x80001000 means 4096
                // bytes, not key.
                chunks.push_back({base + get32(s), sizeField & 0x7FFFFFFFu, (sizeField & 0x80000000u) == 0});
            }
        }
        avi.chunks = std::move(chunks);
        return true;
    }

    // Reads the classic index of 16-byte entries: tag, flags, offset, size. Incomplete bytes at
    // the end are ignored by the division, and entries for other chunk kinds are skipped.
    bool readIdx1(const std::pair<int64_t, uint32_t>& where, int64_t moviTag, PictureAvi& avi,
                  QString& error) {
        const QByteArray idx = at(where.first, where.second);
        const int64_t n = idx.size() / 16;
        // Settled once, at the first picture entry, and then used for all the others.
        std::optional<int64_t> base;
        for (int64_t i = 0; i < n; ++i) {
            const char* e = idx.constData() + i * 16;
            if (std::memcmp(e, "00dc", 4) != 0 && std::memcmp(e, "00db", 4) != 0) continue;
            const int64_t offset = get32(e + 8);
            const uint32_t size = get32(e + 12);
            if (!base) {
                // Offsets count from the "movi" tag, or, in some writers' files, from the file's start.
                const QByteArray probe = at(moviTag + offset, 4);
                // If the entry's tag is found at the offset counted from "movi", that base is
                // right; otherwise offsets are taken as absolute. With the tag at 2000 and offset
                // 4, the probe reads at 2004 and the picture's data starts at 2012.
                base = probe.size() == 4 && std::memcmp(probe.constData(), e, 4) == 0 ? moviTag : 0;
            }
            avi.chunks.push_back({*base + offset + 8, size, (get32(e + 4) & 0x10) != 0});
        }
        if (avi.chunks.empty()) error = QStringLiteral("the AVI file holds no pictures");
        return !avi.chunks.empty();
    }

    QFile& file_;
};

// ---- the plan of the output ------------------------------------------------------------------

// One chunk of the output's movi lists: a picture, or a run of frames of one sound track.
struct Piece {
    int stream = 0;     // 0 the pictures, 1.. the sound tracks
    int64_t first = 0;  // the picture, or the track's first frame
    uint32_t count = 1;
    uint32_t size = 0;
    bool key = true;
};

struct StreamIndex {
    // Stays 0 when the stream has no piece in this RIFF, in which case no ix## chunk is written
    // for it.
    int64_t position = 0;  // of the ix## chunk
    uint32_t size = 0;     // of the whole chunk
    uint32_t entries = 0;
    uint64_t duration = 0;
};

struct Riff {
    size_t begin = 0;  // pieces [begin, end)
    size_t end = 0;
    int64_t position = 0;
    int64_t moviList = 0;              // of the movi LIST
    int64_t size = 0;                  // of the whole RIFF chunk
    std::vector<StreamIndex> indexes;  // per stream
};

constexpr int64_t kIxHeader = 32;
constexpr int64_t kIxEntry = 8;

// Includes the chunk's own 8-byte header, so 100 entries take 32 + 800 = 832 bytes. The result is
// a multiple of 8 and never needs a pad byte.
uint32_t ixSize(uint32_t entries) { return static_cast<uint32_t>(kIxHeader + kIxEntry * entries); }

// The pieces in file order: before each picture, the sound that plays until the end of that
// picture plus the preload.
std::vector<Piece> interleave(const PictureAvi& video, const std::vector<AviAudioTrack>& tracks,
                              double frameSeconds, double preload) {
    std::vector<Piece> pieces;
    // The next frame to place for each track; it carries on from one call of soundUntil to the
    // next, so no frame is placed twice or left out.
    std::vector<size_t> next(tracks.size(), 0);
    const auto soundUntil = [&](double until) {
        for (size_t t = 0; t < tracks.size(); ++t) {
            const AviAudioTrack& track = tracks[t];
            const bool byteStream = track.sampleSize > 0;
            Piece piece;
            piece.stream = static_cast<int>(t) + 1;
            piece.first = static_cast<int64_t>(next[t]);
            piece.count = 0;
            while (next[t] < track.frames.size() &&
                   track.startSeconds + track.frameSeconds * static_cast<double>(next[t]) < until) {
                const auto size = static_cast<uint32_t>(track.frames[next[t]].size);
                // A frame stream counts time by chunks, so each frame must stay a chunk of its
                // own. A byte stream counts bytes, so its frames can be joined into one piece,
                // which saves chunk headers and index entries.
                if (!byteStream) {
                    pieces.push_back({piece.stream, static_cast<int64_t>(next[t]), 1, size, true});
                } else {
                    piece.size += size;
                    ++piece.count;
                }
                ++next[t];
            }
            if (byteStream && piece.count > 0) pieces.push_back(piece);
        }
    };
    for (size_t v = 0; v < video.chunks.size(); ++v) {
        soundUntil(frameSeconds * static_cast<double>(v + 1) + preload);
        pieces.push_back({0, static_cast<int64_t>(v), 1, video.chunks[v].size, video.chunks[v].key});
    }
    // Sound beyond the last picture, a picture's worth at a time.
    double until = frameSeconds * static_cast<double>(video.chunks.size() + 1) + preload;
    // UNTIL grows by a positive frame time each round, so the loop ends once every track is used
    // up; a round that adds nothing, for a track that starts late, is harmless.
    while (true) {
        bool left = false;
        for (size_t t = 0; t < tracks.size(); ++t) left = left || next[t] < tracks[t].frames.size();
        if (!left) break;
        soundUntil(until);
        until += frameSeconds;
    }
    return pieces;
}

// Splits the pieces into RIFFs below LIMIT and places everything.
std::vector<Riff> placeRiffs(const std::vector<Piece>& pieces, int streams, int64_t headerBytes,
                             int64_t limit) {
    std::vector<Riff> riffs;
    size_t i = 0;
    int64_t position = 0;
    // The second condition makes one RIFF even when there are no pieces, so the caller can rely on
    // riffs.front().
    while (i < pieces.size() || riffs.empty()) {
        Riff riff;
        riff.begin = i;
        riff.position = position;
        const bool first = riffs.empty();
        riff.indexes.assign(static_cast<size_t>(streams), {});
        // RIFF and movi LIST headers, the header lists in the first RIFF.
        const int64_t fixed = 12 + (first ? headerBytes : 0) + 12;
        int64_t body = 0;        // the chunks in movi
        int64_t indexBytes = 0;  // the ix## chunks (and idx1 in the first RIFF)
        // The tag and size of the idx1 chunk, which exists in the first RIFF alone.
        if (first) indexBytes += 8;
        while (i < pieces.size()) {
            const Piece& p = pieces[i];
            StreamIndex& ix = riff.indexes[static_cast<size_t>(p.stream)];
            // What one more piece costs in total: its padded chunk, its ix## entry, the ix##
            // header if it is the stream's first piece here, and 16 bytes of idx1 in the first
            // RIFF. A 1001-byte picture that opens its stream in the first RIFF costs 8 + 1002 + 8
            // + 32 + 16 = 1066 bytes.
            const int64_t more =
                8 + padded(p.size) + kIxEntry + (ix.entries == 0 ? kIxHeader : 0) + (first ? 16 : 0);
            // The first piece is accepted whatever its size, or a piece larger than the limit
            // would start empty RIFFs for ever. Such a RIFF exceeds LIMIT, and muxAvi checks the
            // final sizes for that reason.
            if (i > riff.begin && fixed + body + indexBytes + more > limit) break;
            body += 8 + padded(p.size);
            indexBytes += more - 8 - padded(p.size);
            ++ix.entries;
            ++i;
        }
        riff.end = i;
        riff.moviList = position + 12 + (first ? headerBytes : 0);
        // The index chunks follow the data in stream order, skipping streams without entries; the
        // writing loop in muxAvi has to keep to this same order.
        int64_t ixPos = riff.moviList + 12 + body;
        for (StreamIndex& ix : riff.indexes) {
            if (ix.entries == 0) continue;
            ix.position = ixPos;
            ix.size = ixSize(ix.entries);
            ixPos += ix.size;
        }
        const int64_t idx1 = first ? 8 + 16 * static_cast<int64_t>(riff.end - riff.begin) : 0;
        // All parts have even lengths, so the next RIFF can start right here without a pad byte.
        riff.size = ixPos + idx1 - position;
        position += riff.size;
        riffs.push_back(std::move(riff));
    }
    return riffs;
}

struct StreamTotals {
    uint32_t maxChunk = 0;
    // Summed from piece counts first, then replaced for byte streams by bytes divided by the
    // sample size.
    uint64_t length = 0;  // dwLength: pictures, frames, or byte-stream samples
    uint64_t bytes = 0;
};

// The fixed fields take 18 bytes, the last two being the length of the extra bytes that follow.
QByteArray waveFormat(const AviAudioTrack& t) {
    QByteArray f;
    put16(f, t.formatTag);
    put16(f, t.channels);
    put32(f, t.sampleRate);
    put32(f, t.avgBytesPerSec);
    put16(f, t.blockAlign);
    put16(f, t.bitsPerSample);
    put16(f, static_cast<uint32_t>(t.extra.size()));
    f.append(t.extra);
    return f;
}

// Builds the header's index for one stream, 24 bytes plus 16 for each RIFF that holds the stream.
// With no RIFFs yet it gives the bare 24 bytes, which is how muxAvi makes its first measurement.
// The layout is the one readSuperIndex expects.
QByteArray superIndex(const char* chunkId, const std::vector<Riff>& riffs, size_t stream) {
    QByteArray body;
    std::vector<const StreamIndex*> used;
    for (const Riff& r : riffs)
        if (r.indexes[stream].entries > 0) used.push_back(&r.indexes[stream]);
    put16(body, 4);     // longs per entry
    body.append('\0');  // sub type
    body.append('\0');  // AVI_INDEX_OF_INDEXES
    put32(body, static_cast<uint32_t>(used.size()));
    putTag(body, chunkId);
    put32(body, 0);
    put32(body, 0);
    put32(body, 0);
    for (const StreamIndex* ix : used) {
        put64(body, static_cast<uint64_t>(ix->position));
        put32(body, ix->size);
        put32(body, static_cast<uint32_t>(ix->duration));
    }
    return chunk("indx", body);
}

// ---- writing ---------------------------------------------------------------------------------

class Writer {
public:
    explicit Writer(OutputFile& file) : file_(file) {}
    bool put(const QByteArray& bytes) { return put(bytes.constData(), bytes.size()); }
    bool put(const char* data, int64_t size) {
        buffer_.append(data, static_cast<qsizetype>(size));
        // Counts bytes as they are accepted, buffered ones too, so that written() is the file
        // position of the next byte and can be compared with the plan.
        written_ += size;
        return buffer_.size() < kFlushBytes || flush();
    }
    bool flush() {
        if (buffer_.isEmpty()) return true;
        const bool ok = file_.write(buffer_);
        buffer_.clear();
        return ok;
    }
    int64_t written() const { return written_; }

private:
    static constexpr qsizetype kFlushBytes = 4 << 20;
    OutputFile& file_;
    QByteArray buffer_;
    int64_t written_ = 0;
};

AviMuxResult failure(const QString& text) {
    AviMuxResult r;
    r.error = text;
    return r;
}

}  // namespace

AviMuxResult muxAvi(const QString& videoAvi, const std::vector<AviAudioTrack>& tracks,
                    const QString& outputPath, const AviMuxOptions& options) {
    if (sameFile(videoAvi, outputPath))
        return failure(QStringLiteral("the output names the picture file itself"));
    for (const AviAudioTrack& t : tracks)
        if (!t.dataPath.isEmpty() && sameFile(t.dataPath, outputPath))
            return failure(QStringLiteral("the output names a sound file itself"));
    if (tracks.size() > 9) return failure(QStringLiteral("too many sound tracks"));
    // The upper bound keeps offsets within a RIFF that respects the limit inside the 32-bit fields
    // of the indexes.
    if (options.riffLimitBytes < 4096 || options.riffLimitBytes > 0x7FFFFFFFLL)
        return failure(QStringLiteral("the RIFF size limit is out of range"));

    QFile videoFile(videoAvi);
    if (const QString why = whyNotARegularFile(videoAvi); !why.isEmpty())
        return failure(QStringLiteral("cannot read %1: %2").arg(videoAvi, why));
    if (!videoFile.open(QIODevice::ReadOnly))
        return failure(QStringLiteral("cannot read %1: %2").arg(videoAvi, videoFile.errorString()));
    PictureAvi video;
    QString error;
    if (!AviReader(videoFile).read(video, error))
        return failure(QStringLiteral("%1: %2").arg(videoAvi, error));

    const uint32_t videoScale = get32(video.strh.constData() + 20);
    const uint32_t videoRate = get32(video.strh.constData() + 24);
    // Both values are divisor or step later on: a zero rate has no quotient, and a zero scale
    // would give pictures no duration, so interleave could not advance its time limit.
    if (videoScale == 0 || videoRate == 0) return failure(QStringLiteral("%1: no frame rate").arg(videoAvi));
    // Scale over rate is the time of one picture: 1001 / 30000 gives about 0.0334 s.
    const double frameSeconds = static_cast<double>(videoScale) / videoRate;

    // Created at full size at once because QFile can be neither copied nor moved, so the vector
    // cannot grow.
    std::vector<QFile> soundFiles(tracks.size());
    for (size_t t = 0; t < tracks.size(); ++t) {
        const AviAudioTrack& track = tracks[t];
        // Without a positive frame time every frame would seem to start together, and interleave
        // would put the whole track in front of one picture.
        if (track.rate == 0 || track.scale == 0 || track.frameSeconds <= 0)
            return failure(QStringLiteral("sound track %1 has no timing").arg(t + 1));
        soundFiles[t].setFileName(track.dataPath);
        // A track made up of silent frames needs no data file, so its path may be empty.
        const bool needsFile = std::any_of(track.frames.begin(), track.frames.end(),
                                           [](const AviAudioFrame& f) { return f.offset >= 0; });
        if (needsFile && !soundFiles[t].open(QIODevice::ReadOnly))
            return failure(
                QStringLiteral("cannot read %1: %2").arg(track.dataPath, soundFiles[t].errorString()));
    }

    const int streams = 1 + static_cast<int>(tracks.size());
    const std::vector<Piece> pieces = interleave(video, tracks, frameSeconds, options.preloadSeconds);

    // Totals per stream, for the headers.
    std::vector<StreamTotals> totals(static_cast<size_t>(streams));
    for (const Piece& p : pieces) {
        StreamTotals& s = totals[static_cast<size_t>(p.stream)];
        s.maxChunk = std::max(s.maxChunk, p.size);
        s.bytes += p.size;
        s.length += p.count;
    }
    // For a byte stream the header counts samples: 48000 bytes with a sample size of 4 become a
    // length of 12000.
    for (size_t t = 0; t < tracks.size(); ++t)
        if (tracks[t].sampleSize > 0) totals[t + 1].length = totals[t + 1].bytes / tracks[t].sampleSize;

    // The header's size does not depend on its values: built once with a guess to measure it.
    const auto buildHeader = [&](const std::vector<Riff>& riffs) {
        // The main header counts the pictures of the first RIFF, for readers that know nothing
        // beyond it; the total goes into the dmlh chunk further down.
        const int64_t firstPictures = riffs.empty() ? 0 : riffs.front().indexes[0].entries;
        QByteArray avih;
        put32(avih, static_cast<uint32_t>(std::llround(1e6 * frameSeconds)));
        // At least one picture's time, so that a file without pictures does not divide by zero
        // below.
        const double seconds =
            std::max(frameSeconds, frameSeconds * static_cast<double>(video.chunks.size()));
        uint64_t allBytes = 0;
        for (const StreamTotals& s : totals) allBytes += s.bytes;
        put32(avih, static_cast<uint32_t>(std::min<double>(allBytes / seconds, 0xFFFFFFFFu)));
        put32(avih, 0);                     // padding granularity
        put32(avih, 0x10 | 0x100 | 0x800);  // has index, interleaved, trust chunk types
        put32(avih, static_cast<uint32_t>(firstPictures));
        put32(avih, 0);  // initial frames
        put32(avih, static_cast<uint32_t>(streams));
        uint32_t largest = 0;
        for (const StreamTotals& s : totals) largest = std::max(largest, s.maxChunk);
        // The suggested buffer has to hold the largest chunk together with its 8-byte header.
        put32(avih, largest + 8);
        put32(avih, video.width);
        put32(avih, video.height);
        for (int i = 0; i < 4; ++i) put32(avih, 0);

        QByteArray hdrl = chunk("avih", avih);
        // The pictures' stream header, as the encoder wrote it, with this file's length.
        QByteArray strh = video.strh;
        const auto set32 = [](QByteArray& b, int at, uint32_t v) {
            for (int k = 0; k < 4; ++k) b[at + k] = static_cast<char>((v >> (8 * k)) & 0xFF);
        };
        // Offsets 32 and 36 are the stream's length and suggested buffer size. The source's values
        // are replaced because they describe another file; scale, rate and codec fields stay as
        // read.
        set32(strh, 32, static_cast<uint32_t>(totals[0].length));
        set32(strh, 36, totals[0].maxChunk);
        QByteArray strl = chunk("strh", strh) + chunk("strf", video.strf) + superIndex("00dc", riffs, 0);
        hdrl += list("strl", strl);
        for (size_t t = 0; t < tracks.size(); ++t) {
            const AviAudioTrack& track = tracks[t];
            QByteArray a;
            putTag(a, "auds");
            put32(a, 0);  // handler
            put32(a, 0);  // flags
            put16(a, 0);  // priority
            put16(a, 0);  // language
            put32(a, 0);  // initial frames
            put32(a, track.scale);
            put32(a, track.rate);
            put32(a, track.start);
            put32(a, static_cast<uint32_t>(totals[t + 1].length));
            put32(a, totals[t + 1].maxChunk);
            put32(a, 0xFFFFFFFFu);  // quality: default
            put32(a, track.sampleSize);
            // These 8 bytes bring the sound header to 56 bytes, the same layout as the video one.
            put64(a, 0);  // frame rectangle
            const QByteArray id = streamTag(static_cast<int>(t) + 1, "wb").toLatin1();
            hdrl += list("strl", chunk("strh", a) + chunk("strf", waveFormat(track)) +
                                     superIndex(id.constData(), riffs, t + 1));
        }
        QByteArray dmlh;
        put32(dmlh, static_cast<uint32_t>(totals[0].length));
        dmlh.append(QByteArray(244, '\0'));
        hdrl += list("odml", chunk("dmlh", dmlh));
        return list("hdrl", hdrl);
    };

    // Super indexes hold one entry per RIFF with the stream in it: place the RIFFs until the
    // header's size stops changing (twice at most: the entry count only grows the header).
    int64_t headerBytes = buildHeader({}).size();
    std::vector<Riff> riffs;
    // Each super index entry adds 16 bytes to the header and moves everything behind it. Two RIFFs
    // with three streams in both add 96 bytes to the first measurement, so the first placement is
    // too early by that much and must be repeated.
    for (int round = 0; round < 4; ++round) {
        riffs = placeRiffs(pieces, streams, headerBytes, options.riffLimitBytes);
        // placeRiffs counts entries but not playing time, which the super index needs as well:
        // chunks for pictures and frame streams, samples for byte streams.
        for (Riff& r : riffs)
            for (size_t s = 0; s < r.indexes.size(); ++s) {
                uint64_t duration = 0;
                for (size_t i = r.begin; i < r.end; ++i)
                    if (pieces[i].stream == static_cast<int>(s))
                        duration += s == 0 || tracks[s - 1].sampleSize == 0
                                        ? pieces[i].count
                                        : pieces[i].size / tracks[s - 1].sampleSize;
                r.indexes[s].duration = duration;
            }
        const int64_t measured = buildHeader(riffs).size();
        // Equal sizes mean the positions in RIFFS were computed with the header that will really
        // be written.
        if (measured == headerBytes) break;
        headerBytes = measured;
    }
    // Reached when a single oversized piece was let past the limit. It is tested before the output
    // is opened, so a plan that cannot be stored writes nothing.
    for (const Riff& r : riffs)
        if (r.size > 0xFFFFFFFFLL) return failure(QStringLiteral("a chunk is larger than a RIFF may be"));

    OutputFile output(outputPath);
    if (!output.open())
        return failure(QStringLiteral("cannot write %1: %2").arg(outputPath, output.errorString()));
    Writer out(output);
    const auto writeFailed = [&] {
        return failure(QStringLiteral("cannot write %1: %2").arg(outputPath, output.errorString()));
    };

    QByteArray data;
    int64_t picturesDone = 0;
    int lastPercent = -1;
    for (size_t r = 0; r < riffs.size(); ++r) {
        const Riff& riff = riffs[r];
        const bool first = r == 0;
        // Catches a mismatch between plan and writing at once, before index entries pointing to
        // wrong places pile up.
        if (out.written() != riff.position)
            return failure(QStringLiteral("internal error: the AVI layout does not add up"));
        QByteArray head;
        putTag(head, "RIFF");
        put32(head, static_cast<uint32_t>(riff.size - 8));
        putTag(head, first ? "AVI " : "AVIX");
        // Built again from the final plan, so its super indexes already name the places of ix##
        // chunks that are still to be written.
        if (first) head += buildHeader(riffs);
        putTag(head, "LIST");
        // Has to add up the same way as in placeRiffs, because the LIST size goes out before the
        // data it covers.
        int64_t body = 0;
        for (size_t i = riff.begin; i < riff.end; ++i) body += 8 + padded(pieces[i].size);
        int64_t ixBytes = 0;
        for (const StreamIndex& ix : riff.indexes) ixBytes += ix.entries ? ix.size : 0;
        // The ix## chunks go inside the movi list, after the data.
        put32(head, static_cast<uint32_t>(4 + body + ixBytes));
        putTag(head, "movi");
        if (!out.put(head)) return writeFailed();

        // Index entries are collected per stream while the data is written and put out after it,
        // so the file never has to be rewound.
        std::vector<QByteArray> ixBodies(riff.indexes.size());
        QByteArray idx1;
        for (size_t i = riff.begin; i < riff.end; ++i) {
            const Piece& p = pieces[i];
            if (options.cancel && options.cancel->load()) {
                AviMuxResult c;
                c.cancelled = true;
                c.error = QStringLiteral("cancelled");
                return c;
            }
            data.resize(static_cast<qsizetype>(p.size));
            if (p.stream == 0) {
                const PictureChunk& c = video.chunks[static_cast<size_t>(p.first)];
                // A picture of zero bytes is not read but still gets its chunk and index entries,
                // which keeps the picture count and timing right.
                if (p.size > 0 &&
                    (!videoFile.seek(c.dataOffset) || videoFile.read(data.data(), p.size) != p.size))
                    return failure(QStringLiteral("cannot read picture %1 of %2").arg(p.first).arg(videoAvi));
            } else {
                const AviAudioTrack& track = tracks[static_cast<size_t>(p.stream - 1)];
                QFile& file = soundFiles[static_cast<size_t>(p.stream - 1)];
                // Place of the next frame inside the piece, as a byte-stream piece joins several
                // frames that may lie apart in the data file.
                int64_t at = 0;
                for (uint32_t k = 0; k < p.count; ++k) {
                    const AviAudioFrame& f = track.frames[static_cast<size_t>(p.first) + k];
                    if (f.offset < 0) {
                        std::memcpy(data.data() + at, track.silentFrame.constData(),
                                    std::min<size_t>(static_cast<size_t>(f.size),
                                                     static_cast<size_t>(track.silentFrame.size())));
                    } else if (!file.seek(f.offset) || file.read(data.data() + at, f.size) != f.size) {
                        return failure(
                            QStringLiteral("cannot read %1: it ends early or changed").arg(track.dataPath));
                    }
                    at += f.size;
                }
            }
            const QByteArray id =
                p.stream == 0 ? QByteArrayLiteral("00dc") : streamTag(p.stream, "wb").toLatin1();
            // Taken before the chunk header is put, since both indexes are computed from the
            // chunk's start.
            const int64_t chunkPos = out.written();
            QByteArray ch;
            ch.append(id);
            put32(ch, p.size);
            if (!out.put(ch) || !out.put(data) || ((p.size & 1) && !out.put("\0", 1))) return writeFailed();
            QByteArray& ix = ixBodies[static_cast<size_t>(p.stream)];
            // The two indexes count differently: ix## points at the data from the LIST tag, idx1
            // at the chunk header from the "movi" tag. The first chunk, 12 bytes after the LIST
            // tag, gets 20 here and 4 in idx1.
            put32(ix, static_cast<uint32_t>(chunkPos + 8 - riff.moviList));
            put32(ix, p.size | (p.key ? 0u : 0x80000000u));
            if (first) {
                idx1.append(id);
                put32(idx1, p.key ? 0x10 : 0);
                put32(idx1, static_cast<uint32_t>(chunkPos - (riff.moviList + 8)));
                put32(idx1, p.size);
            }
            if (p.stream == 0) {
                ++picturesDone;
                const int percent =
                    static_cast<int>(picturesDone * 100 / std::max<int64_t>(1, video.chunks.size()));
                // Reports when the whole percentage changes; starting from -1, the first picture
                // always does. With 250 pictures, the first gives 0 % and the third is the next to
                // report, with 1 %.
                if (percent != lastPercent && options.progress) {
                    lastPercent = percent;
                    options.progress({picturesDone, static_cast<int64_t>(video.chunks.size())});
                }
            }
        }
        for (size_t s = 0; s < riff.indexes.size(); ++s) {
            const StreamIndex& ix = riff.indexes[s];
            if (ix.entries == 0) continue;
            if (out.written() != ix.position)
                return failure(QStringLiteral("internal error: the AVI index does not add up"));
            const QByteArray id =
                s == 0 ? QByteArrayLiteral("00dc") : streamTag(static_cast<int>(s), "wb").toLatin1();
            QByteArray h;
            h.append(s == 0 ? QByteArrayLiteral("ix00")
                            : streamTag(static_cast<int>(s), "").prepend(QStringLiteral("ix")).toLatin1());
            // ix.size is the whole chunk, while the size field leaves out tag and size.
            put32(h, ix.size - 8);
            put16(h, 2);
            h.append('\0');
            h.append('\1');  // AVI_INDEX_OF_CHUNKS
            put32(h, ix.entries);
            h.append(id);
            // The base that the entries' offsets are added to. With the reserved field after it,
            // the header comes to the 32 bytes of kIxHeader, where the entries begin.
            put64(h, static_cast<uint64_t>(riff.moviList));
            put32(h, 0);
            if (!out.put(h) || !out.put(ixBodies[s])) return writeFailed();
        }
        // Lies after the movi list and outside its size, but inside the RIFF's, for which
        // placeRiffs reserved 8 bytes plus 16 per piece.
        if (first && !out.put(chunk("idx1", idx1))) return writeFailed();
    }
    // The last partial block is still in memory and has to reach the file before commit.
    if (!out.flush()) return writeFailed();
    // One last look, as a cancel may come after the final piece; once commit has run, the output
    // is in place.
    if (options.cancel && options.cancel->load()) {
        AviMuxResult c;
        c.cancelled = true;
        c.error = QStringLiteral("cancelled");
        return c;
    }
    if (!output.commit()) return writeFailed();
    AviMuxResult done;
    done.ok = true;
    done.bytes = out.written();
    done.riffs = static_cast<int>(riffs.size());
    return done;
}

}  // namespace enc::media
