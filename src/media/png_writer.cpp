#include "media/png_writer.h"

#include <array>
#include <cstring>
#include <limits>
#include <zlib.h>

namespace enc::media {

namespace {

void appendBigEndian(QByteArray& out, std::uint32_t value) {
    const char bytes[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 8), static_cast<char>(value)};
    out.append(bytes, 4);
}

void appendChunk(QByteArray& out, const char type[4], const QByteArray& data) {
    appendBigEndian(out, static_cast<std::uint32_t>(data.size()));
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(data);
    const auto* checked = reinterpret_cast<const Bytef*>(out.constData() + start);
    appendBigEndian(out, static_cast<std::uint32_t>(crc32_z(crc32_z(0, nullptr, 0), checked,
                                                            static_cast<z_size_t>(out.size() - start))));
}

// The picture as PNG's filtered rows: a filter byte (0, none) before each row of R, G, B bytes.
QByteArray filteredRows(const PixelRows& rows) {
    const qsizetype rowBytes = qsizetype{rows.width} * 3 + 1;
    QByteArray raw(rowBytes * rows.height, Qt::Uninitialized);
    auto* out = reinterpret_cast<std::uint8_t*>(raw.data());
    for (int y = 0; y < rows.height; ++y) {
        const std::uint8_t* in = rows.data + y * rows.stride;
        *out++ = 0;
        if (rows.order == PixelOrder::Rgb24) {
            std::memcpy(out, in, static_cast<size_t>(rows.width) * 3);
            out += rows.width * 3;
            continue;
        }
        for (int x = 0; x < rows.width; ++x, in += 3, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    }
    return raw;
}

// RAW as a zlib stream at the lowest compression (stored blocks).
QByteArray deflated(const QByteArray& raw) {
    z_stream stream{};
    if (deflateInit(&stream, Z_NO_COMPRESSION) != Z_OK) return {};
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(raw.size()))),
                   Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.constData()));
    stream.avail_in = static_cast<uInt>(raw.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.truncate(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    return result == Z_STREAM_END ? out : QByteArray();
}

}  // namespace

QByteArray encodePng(const PixelRows& rows) {
    // One zlib stream in one call: the filtered rows must fit zlib's 32-bit counts.
    constexpr std::int64_t kMaxRawBytes = std::numeric_limits<std::int32_t>::max() / 2;
    if (!rows.data || rows.width <= 0 || rows.height <= 0 ||
        (std::int64_t{rows.width} * 3 + 1) * rows.height > kMaxRawBytes)
        return {};
    const QByteArray idat = deflated(filteredRows(rows));
    if (idat.isEmpty()) return {};

    QByteArray header;
    appendBigEndian(header, static_cast<std::uint32_t>(rows.width));
    appendBigEndian(header, static_cast<std::uint32_t>(rows.height));
    header.append(std::array<char, 5>{8, 2, 0, 0, 0}.data(),
                  5);  // 8 bits, RGB, deflate, no filter, no interlace

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png.reserve(idat.size() + 64);
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", idat);
    appendChunk(png, "IEND", {});
    return png;
}

}  // namespace enc::media
