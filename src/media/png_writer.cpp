#include "media/png_writer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>
#include <zlib.h>

namespace enc::media {

namespace {

// Largest stored deflate block.
constexpr std::size_t kStoredBlock = 65535;

std::uint8_t* putBigEndian(std::uint8_t* out, std::uint32_t value) {
    *out++ = static_cast<std::uint8_t>(value >> 24);
    *out++ = static_cast<std::uint8_t>(value >> 16);
    *out++ = static_cast<std::uint8_t>(value >> 8);
    *out++ = static_cast<std::uint8_t>(value);
    return out;
}

// A chunk's length and type at OUT; its data follows, then the check value endChunk writes.
std::uint8_t* beginChunk(std::uint8_t* out, const char type[4], std::uint32_t length) {
    out = putBigEndian(out, length);
    std::memcpy(out, type, 4);
    return out + 4;
}

std::uint8_t* endChunk(std::uint8_t* typeStart, std::uint8_t* dataEnd) {
    const auto crc = crc32_z(crc32_z(0, nullptr, 0), typeStart, static_cast<z_size_t>(dataEnd - typeStart));
    return putBigEndian(dataEnd, static_cast<std::uint32_t>(crc));
}

// A zlib stream of stored (uncompressed) blocks written straight into its place in the file: the
// lowest compression, and no copy of the picture beyond the one into the file.
class StoredStream {
public:
    StoredStream(std::uint8_t* out, std::size_t total) : out_(out), left_(total) {
        *out_++ = 0x78;  // deflate, 32 KB window
        *out_++ = 0x01;  // no preset dictionary, fastest
    }
    void put(const std::uint8_t* data, std::size_t size) {
        adler_ = adler32_z(adler_, data, static_cast<z_size_t>(size));
        while (size > 0) {
            if (inBlock_ == 0) startBlock();
            const std::size_t n = std::min(size, inBlock_);
            std::memcpy(out_, data, n);
            out_ += n;
            data += n;
            size -= n;
            inBlock_ -= n;
        }
    }
    std::uint8_t* finish() { return putBigEndian(out_, static_cast<std::uint32_t>(adler_)); }

    static std::size_t size(std::size_t total) {
        const std::size_t blocks = std::max<std::size_t>(1, (total + kStoredBlock - 1) / kStoredBlock);
        return 2 + blocks * 5 + total + 4;
    }

private:
    void startBlock() {
        const std::size_t n = std::min(left_, kStoredBlock);
        left_ -= n;
        *out_++ = left_ == 0 ? 1 : 0;  // the last block says so
        const auto length = static_cast<std::uint16_t>(n);
        const auto complement = static_cast<std::uint16_t>(~length);
        *out_++ = static_cast<std::uint8_t>(length);
        *out_++ = static_cast<std::uint8_t>(length >> 8);
        *out_++ = static_cast<std::uint8_t>(complement);
        *out_++ = static_cast<std::uint8_t>(complement >> 8);
        inBlock_ = n;
    }

    std::uint8_t* out_;
    std::size_t left_;
    std::size_t inBlock_ = 0;
    uLong adler_ = adler32_z(0, nullptr, 0);
};

}  // namespace

QByteArray encodePng(const PixelRows& rows) {
    // The IDAT chunk's length must fit PNG's 31 bits.
    constexpr std::int64_t kMaxRawBytes = std::numeric_limits<std::int32_t>::max() / 2;
    if (!rows.data || rows.width <= 0 || rows.height <= 0 ||
        (std::int64_t{rows.width} * 3 + 1) * rows.height > kMaxRawBytes)
        return {};
    const std::size_t rowBytes = static_cast<std::size_t>(rows.width) * 3;
    const std::size_t raw = (rowBytes + 1) * static_cast<std::size_t>(rows.height);
    const std::size_t idat = StoredStream::size(raw);
    QByteArray png(static_cast<qsizetype>(8 + (12 + 13) + (12 + idat) + 12), Qt::Uninitialized);
    auto* out = reinterpret_cast<std::uint8_t*>(png.data());

    std::memcpy(out, "\x89PNG\r\n\x1a\n", 8);
    std::uint8_t* chunk = out + 8;
    std::uint8_t* p = beginChunk(chunk, "IHDR", 13);
    p = putBigEndian(p, static_cast<std::uint32_t>(rows.width));
    p = putBigEndian(p, static_cast<std::uint32_t>(rows.height));
    const std::uint8_t format[5] = {8, 2, 0, 0, 0};  // 8 bits, RGB, deflate, no filter, no interlace
    std::memcpy(p, format, 5);
    chunk = endChunk(chunk + 4, p + 5);

    p = beginChunk(chunk, "IDAT", static_cast<std::uint32_t>(idat));
    StoredStream stream(p, raw);
    std::vector<std::uint8_t> line(rowBytes + 1);  // filter 0 (none), then the row as R, G, B
    for (int y = 0; y < rows.height; ++y) {
        const std::uint8_t* in = rows.data + y * rows.stride;
        if (rows.order == PixelOrder::Rgb24) {
            std::memcpy(line.data() + 1, in, rowBytes);
        } else {
            std::uint8_t* o = line.data() + 1;
            for (int x = 0; x < rows.width; ++x, in += 3, o += 3) {
                o[0] = in[2];
                o[1] = in[1];
                o[2] = in[0];
            }
        }
        stream.put(line.data(), line.size());
    }
    chunk = endChunk(chunk + 4, stream.finish());

    p = beginChunk(chunk, "IEND", 0);
    endChunk(chunk + 4, p);
    return png;
}

}  // namespace enc::media
