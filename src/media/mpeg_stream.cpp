#include "media/mpeg_stream.h"

#include <sys/stat.h>
#include <QFile>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace enc::media {

namespace {
constexpr size_t kRawBuffer = 1 << 20;
constexpr size_t kReadChunk = 256 << 10;
// A coded picture is far smaller; beyond this the bytes are damage, not a picture.
constexpr size_t kMaxUnitBytes = 16 << 20;

class BitReader {
public:
    BitReader(const std::uint8_t* data, size_t size) : data_(data), size_(size) {}
    unsigned get(int n) {
        unsigned v = 0;
        for (int i = 0; i < n; ++i) {
            const size_t byte = bit_ >> 3;
            const unsigned b = byte < size_ ? (data_[byte] >> (7 - (bit_ & 7))) & 1u : 0u;
            v = (v << 1) | b;
            ++bit_;
        }
        return v;
    }
    void skip(int n) { bit_ += static_cast<size_t>(n); }

private:
    const std::uint8_t* data_;
    size_t size_;
    size_t bit_ = 0;
};

// Offset of the next "00 00 01" at or after FROM, or npos.
size_t findStartCode(const std::uint8_t* data, size_t size, size_t from) {
    size_t i = from;
    while (i + 2 < size) {
        const void* hit = std::memchr(data + i + 2, 0x01, size - i - 2);
        if (!hit) return std::string::npos;
        const size_t one = static_cast<size_t>(static_cast<const std::uint8_t*>(hit) - data);
        if (data[one - 1] == 0 && data[one - 2] == 0) return one - 2;
        i = one - 1;
    }
    return std::string::npos;
}

// A PES header's 33-bit time stamp in its five bytes.
std::int64_t readTimeStamp(const std::uint8_t* b) {
    return static_cast<std::int64_t>((b[0] >> 1) & 7) << 30 | static_cast<std::int64_t>(b[1]) << 22 |
           static_cast<std::int64_t>(b[2] >> 1) << 15 | static_cast<std::int64_t>(b[3]) << 7 | (b[4] >> 1);
}

struct PesHeader {
    size_t payloadAt = 6;
    std::optional<std::int64_t> pts;
};

// Where the payload of the packet at P (AVAILABLE bytes of it) starts, and its PTS: an MPEG-2 PES
// header or an MPEG-1 one (stuffing, buffer size, time stamps).
PesHeader readPesHeader(const std::uint8_t* p, size_t available) {
    PesHeader h;
    size_t q = 6;
    if (available >= 9 && (p[6] & 0xC0) == 0x80) {
        q = 9 + p[8];
        if ((p[7] & 0x80) != 0 && p[8] >= 5 && available >= 14) h.pts = readTimeStamp(p + 9);
    } else {
        int stuffing = 0;
        while (q < available && p[q] == 0xFF && stuffing++ < 16) ++q;
        if (q < available && (p[q] & 0xC0) == 0x40) q += 2;
        if (q < available) {
            if ((p[q] & 0xE0) == 0x20) {
                if (q + 5 <= available) h.pts = readTimeStamp(p + q);
                q += (p[q] & 0xF0) == 0x30 ? 10 : 5;
            } else if (p[q] == 0x0F) {
                q += 1;
            }
        }
    }
    h.payloadAt = std::min(q, available);
    return h;
}

bool isSoundPacket(std::uint8_t code) { return code == 0xBD || (code >= 0xC0 && code <= 0xDF); }

bool isUnitStart(std::uint8_t code) { return code == 0xB3 || code == 0xB8 || code == 0x00; }

// Reads the headers between a unit's first start code and its first slice.
void parseHeaders(const std::uint8_t* data, size_t size, PictureUnit& u, bool secondField) {
    size_t at = findStartCode(data, size, 0);
    size_t sequenceAt = std::string::npos;
    while (at != std::string::npos && at + 3 < size) {
        const std::uint8_t code = data[at + 3];
        const size_t next = findStartCode(data, size, at + 3);
        const size_t end = next == std::string::npos ? size : next;
        BitReader bits(data + at + 4, end - at - 4);
        if (secondField) {
            // Only the first field decides the flags of a field-coded frame.
        } else if (code == 0xB3) {
            SequenceInfo s;
            s.width = static_cast<int>(bits.get(12));
            s.height = static_cast<int>(bits.get(12));
            s.aspectCode = static_cast<int>(bits.get(4));
            s.frameRateCode = static_cast<int>(bits.get(4));
            u.sequence = s;
            sequenceAt = at;
        } else if (code == 0xB5) {
            const unsigned id = bits.get(4);
            if (id == 1 && u.sequence) {
                bits.skip(8);
                u.sequence->progressiveSequence = bits.get(1) != 0;
                bits.skip(2);
                u.sequence->width |= static_cast<int>(bits.get(2)) << 12;
                u.sequence->height |= static_cast<int>(bits.get(2)) << 12;
                u.sequence->mpeg2 = true;
            } else if (id == 8) {
                bits.skip(16 + 2);
                u.pictureStructure = static_cast<int>(bits.get(2));
                const bool tff = bits.get(1) != 0;
                bits.skip(5);
                const bool rff = bits.get(1) != 0;
                bits.skip(1);
                u.progressiveFrame = bits.get(1) != 0;
                if (u.pictureStructure == 3) {
                    u.topFieldFirst = tff;
                    u.repeatFirstField = rff;
                } else {
                    u.topFieldFirst = u.pictureStructure == 1;
                    u.repeatFirstField = false;
                }
            }
        } else if (code == 0xB8) {
            u.hasGopHeader = true;
            bits.skip(25);
            u.closedGop = bits.get(1) != 0;
        } else if (code == 0x00) {
            u.temporalReference = static_cast<int>(bits.get(10));
            const unsigned type = bits.get(3);
            u.type = type == 1 ? 'I' : type == 2 ? 'P' : type == 3 ? 'B' : 0;
            if (sequenceAt == 0 && u.sequenceHeaderBytes == 0) u.sequenceHeaderBytes = at;
        }
        if (code == 0xB8 && sequenceAt == 0 && u.sequenceHeaderBytes == 0) u.sequenceHeaderBytes = at;
        at = next;
    }
    if (u.pictureStructure == 0) u.pictureStructure = 3;  // reserved value: read as a frame
}
}  // namespace

int frameRate1000ForCode(int code) {
    static const int rates[] = {0, 23976, 24000, 25000, 29970, 30000, 50000, 59940, 60000};
    return code >= 1 && code <= 8 ? rates[code] : 0;
}

// ---- ConcatenatedFiles ----

ConcatenatedFiles::~ConcatenatedFiles() { close(); }

bool ConcatenatedFiles::open(const QStringList& paths, QString* error) {
    close();
    for (const QString& path : paths) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            if (error)
                *error = QStringLiteral("cannot open %1: %2")
                             .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
            close();
            return false;
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            if (error) *error = QStringLiteral("%1 is not a regular file").arg(path);
            ::close(fd);
            close();
            return false;
        }
        files_.push_back({fd, total_, static_cast<std::int64_t>(st.st_size)});
        total_ += st.st_size;
    }
    return true;
}

void ConcatenatedFiles::close() {
    for (File& f : files_)
        if (f.fd >= 0) ::close(f.fd);
    files_.clear();
    total_ = 0;
}

int ConcatenatedFiles::fileAt(std::int64_t position) const {
    for (size_t i = files_.size(); i-- > 0;)
        if (position >= files_[i].start) return static_cast<int>(i);
    return 0;
}

std::int64_t ConcatenatedFiles::sectorStart(std::int64_t position) const {
    const std::int64_t start = files_.empty() ? 0 : fileStart(fileAt(position));
    return start + (position - start) / 2048 * 2048;
}

std::int64_t ConcatenatedFiles::read(std::int64_t position, std::uint8_t* into, std::int64_t n) const {
    std::int64_t done = 0;
    while (done < n && position + done < total_) {
        const File& f = files_[static_cast<size_t>(fileAt(position + done))];
        const std::int64_t offset = position + done - f.start;
        const std::int64_t want = std::min(n - done, f.size - offset);
        if (want <= 0) break;
        const ssize_t got = ::pread(f.fd, into + done, static_cast<size_t>(want), offset);
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (got == 0) break;  // the file shrank
        done += got;
        bytesRead_ += got;
    }
    return done;
}

// ---- PictureReader ----

PictureReader::PictureReader(const ConcatenatedFiles& files, bool programStream)
    : files_(files),
      programStream_(programStream),
      raw_(std::make_unique_for_overwrite<std::uint8_t[]>(kRawBuffer)) {}

void PictureReader::seek(std::int64_t position) {
    failed_ = false;
    endOfStream_ = false;
    rawBegin_ = rawEnd_ = 0;
    rawPosition_ = readPosition_ = std::clamp<std::int64_t>(position, 0, files_.size());
    lastPacketWhole_ = true;
    pending_.clear();
    segments_.clear();
    scanned_ = 0;
    unitStarted_ = haveSlices_ = firstFieldOpen_ = pictureParsed_ = secondField_ = false;
    pictureHeaderAt_ = 0;
    discarded_ = 0;
    current_ = {};
}

bool PictureReader::refill(size_t needed) {
    if (rawEnd_ - rawBegin_ >= needed) return true;
    if (endOfStream_) return false;
    if (rawBegin_ > 0) {
        std::memmove(raw_.get(), raw_.get() + rawBegin_, rawEnd_ - rawBegin_);
        rawPosition_ += static_cast<std::int64_t>(rawBegin_);
        rawEnd_ -= rawBegin_;
        rawBegin_ = 0;
    }
    while (rawEnd_ < needed) {
        const size_t room = std::min(kReadChunk, kRawBuffer - rawEnd_);
        const std::int64_t got =
            files_.read(readPosition_, raw_.get() + rawEnd_, static_cast<std::int64_t>(room));
        if (got <= 0) {
            if (got < 0) failed_ = true;
            endOfStream_ = true;
            return false;
        }
        rawEnd_ += static_cast<size_t>(got);
        readPosition_ += got;
    }
    return true;
}

bool PictureReader::nextVideoPayload(const std::uint8_t*& data, size_t& size, std::int64_t& position,
                                     std::optional<std::int64_t>& pts) {
    if (!programStream_) {
        if (!refill(1)) return false;
        data = raw_.get() + rawBegin_;
        size = rawEnd_ - rawBegin_;
        position = rawPosition_ + static_cast<std::int64_t>(rawBegin_);
        rawBegin_ = rawEnd_;
        return true;
    }
    for (;;) {
        if (!refill(4)) return false;
        const std::uint8_t* p = raw_.get() + rawBegin_;
        if (!(p[0] == 0 && p[1] == 0 && p[2] == 1)) {
            const size_t at = findStartCode(raw_.get(), rawEnd_, rawBegin_);
            const size_t to = at == std::string::npos ? rawEnd_ - 2 : at;
            discarded_ += static_cast<std::int64_t>(to - rawBegin_);
            rawBegin_ = to;
            if (at == std::string::npos && !refill(3)) return false;
            continue;
        }
        const std::uint8_t code = p[3];
        const std::int64_t here = rawPosition_ + static_cast<std::int64_t>(rawBegin_);
        if (code == 0xBA) {
            if (!refill(14)) return false;
            p = raw_.get() + rawBegin_;
            size_t length = 4;
            if ((p[4] & 0xC0) == 0x40)
                length = 14 + (p[13] & 7);
            else if ((p[4] & 0xF0) == 0x20)
                length = 12;
            else
                ++discarded_;
            rawBegin_ += length;
            continue;
        }
        if (code == 0xB9) {
            rawBegin_ += 4;
            continue;
        }
        if (code < 0xBB) {  // not a system start code: damage; look further
            ++rawBegin_;
            ++discarded_;
            continue;
        }
        if (!refill(6)) return false;
        p = raw_.get() + rawBegin_;
        const size_t length = 6 + (static_cast<size_t>(p[4]) << 8 | p[5]);
        const bool video = (code & 0xF0) == 0xE0 && (videoStreamId_ < 0 || code == videoStreamId_);
        if (!video && packetSink_ && isSoundPacket(code)) {
            const size_t available = refill(length) ? length : rawEnd_ - rawBegin_;
            p = raw_.get() + rawBegin_;
            const PesHeader header = readPesHeader(p, available);
            packetSink_(code, header.pts, p + header.payloadAt, available - header.payloadAt);
            rawBegin_ += available;
            continue;
        }
        if (!video) {
            size_t left = length;
            while (left > 0) {
                if (rawEnd_ == rawBegin_ && !refill(1)) return false;
                const size_t take = std::min(left, rawEnd_ - rawBegin_);
                rawBegin_ += take;
                left -= take;
            }
            continue;
        }
        videoStreamId_ = code;
        const size_t available = refill(length) ? length : rawEnd_ - rawBegin_;  // a cut-off last packet
        lastPacketWhole_ = available == length;
        p = raw_.get() + rawBegin_;
        const PesHeader header = readPesHeader(p, available);
        const size_t q = header.payloadAt;
        pts = header.pts;
        data = p + q;
        size = available - q;
        // The payload's own place in the file: a packet need not start its sector's pack (an MPEG-1
        // system stream packs several packets), and the project counts sectors, not packs.
        position = here + static_cast<std::int64_t>(q);
        rawBegin_ += available;
        if (size > 0) return true;
    }
}

bool PictureReader::fillPending() {
    const std::uint8_t* data = nullptr;
    size_t size = 0;
    std::int64_t position = 0;
    std::optional<std::int64_t> pts;
    if (!nextVideoPayload(data, size, position, pts)) return false;
    segments_.push_back({pending_.size(), position, pts});
    pending_.insert(pending_.end(), data, data + size);
    return true;
}

std::int64_t PictureReader::positionOf(size_t offset) const {
    const Segment* found = nullptr;
    for (const Segment& s : segments_) {
        if (s.offset > offset) break;
        found = &s;
    }
    if (!found) return readPosition_;
    return found->position + static_cast<std::int64_t>(offset - found->offset);
}

void PictureReader::dropFront(size_t count) {
    if (count == 0) return;
    const std::int64_t newFirst = positionOf(count);
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(count));
    std::vector<Segment> kept;
    // The packet the new first byte lies in keeps its time stamp.
    const Segment* holding = nullptr;
    for (const Segment& s : segments_)
        if (s.offset <= count) holding = &s;
    if (holding)
        kept.push_back({0, newFirst, holding->pts, holding->ptsUsed});
    else
        kept.push_back({0, newFirst, std::nullopt});
    for (const Segment& s : segments_)
        if (s.offset > count) kept.push_back({s.offset - count, s.position, s.pts, s.ptsUsed});
    segments_ = std::move(kept);
    scanned_ = scanned_ > count ? scanned_ - count : 0;
    pictureHeaderAt_ = pictureHeaderAt_ > count ? pictureHeaderAt_ - count : 0;
}

void PictureReader::finishUnit(size_t end, PictureUnit& unit) {
    unit = std::move(current_);
    unit.bytes.assign(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(end));
    dropFront(end);
    current_ = {};
    current_.position = positionOf(0);
    unitStarted_ = !pending_.empty();
    haveSlices_ = firstFieldOpen_ = pictureParsed_ = secondField_ = false;
    pictureHeaderAt_ = 0;
    scanned_ = 0;
}

void PictureReader::takePts(size_t pictureHeaderAt) {
    Segment* holding = nullptr;
    for (Segment& s : segments_) {
        if (s.offset > pictureHeaderAt) break;
        holding = &s;
    }
    if (!holding || !holding->pts || holding->ptsUsed) return;
    holding->ptsUsed = true;
    // A second field's header takes its packet's stamp away from the next frame, but the frame
    // keeps the stamp of its first field.
    if (!secondField_ && !current_.pts) current_.pts = holding->pts;
}

bool PictureReader::next(PictureUnit& unit) {
    for (;;) {
        while (scanned_ + 3 < pending_.size()) {
            const size_t s = findStartCode(pending_.data(), pending_.size(), scanned_);
            if (s == std::string::npos || s + 3 >= pending_.size()) {
                scanned_ = pending_.size() >= 3 ? pending_.size() - 3 : 0;
                break;
            }
            const std::uint8_t code = pending_[s + 3];
            if (!unitStarted_) {
                if (!isUnitStart(code)) {
                    scanned_ = s + 3;
                    continue;
                }
                discarded_ += static_cast<std::int64_t>(s);
                dropFront(s);
                unitStarted_ = true;
                current_ = {};
                current_.position = positionOf(0);
                scanned_ = 0;
                continue;  // look at the same start code as part of the unit
            }
            if (code == 0xB3 || code == 0xB8) {
                if (haveSlices_) {
                    finishUnit(s, unit);
                    return true;
                }
            } else if (code == 0x00) {
                if (haveSlices_) {
                    if (!firstFieldOpen_) {
                        finishUnit(s, unit);
                        return true;
                    }
                    firstFieldOpen_ = false;  // the second field of the same frame
                    secondField_ = true;
                    haveSlices_ = false;
                }
                pictureHeaderAt_ = s;
                pictureParsed_ = false;
                takePts(s);
            } else if (code >= 0x01 && code <= 0xAF) {
                if (!pictureParsed_) {
                    if (secondField_) {
                        PictureUnit field;
                        parseHeaders(pending_.data() + pictureHeaderAt_, s - pictureHeaderAt_, field, true);
                    } else {
                        parseHeaders(pending_.data(), s, current_, false);
                        firstFieldOpen_ = current_.pictureStructure != 3;
                    }
                    pictureParsed_ = true;
                }
                haveSlices_ = true;
            }
            scanned_ = s + 3;
        }
        if (!unitStarted_ && pending_.size() > 3) {  // bytes without a header start: not a picture
            const size_t drop = pending_.size() - 3;
            discarded_ += static_cast<std::int64_t>(drop);
            dropFront(drop);
        }
        if (pending_.size() > kMaxUnitBytes) {
            discarded_ += static_cast<std::int64_t>(pending_.size());
            pending_.clear();
            segments_.clear();
            scanned_ = 0;
            unitStarted_ = haveSlices_ = firstFieldOpen_ = pictureParsed_ = secondField_ = false;
        }
        if (!fillPending()) {
            if (unitStarted_ && haveSlices_) {
                // A program stream shows a cut in its last packet's length; an elementary stream
                // is known to be whole only when it ends with a sequence end code.
                size_t end = pending_.size();
                while (end > 0 && pending_[end - 1] == 0) --end;
                const bool ended = end >= 4 && pending_[end - 4] == 0 && pending_[end - 3] == 0 &&
                                   pending_[end - 2] == 1 && pending_[end - 1] == 0xB7;
                finishUnit(pending_.size(), unit);
                unit.cutOff = !ended && !(programStream_ && lastPacketWhole_);
                return true;
            }
            return false;
        }
    }
}

}  // namespace enc::media
