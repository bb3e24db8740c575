#pragma once
// libavformat, opened the first time a file is demuxed or muxed. Only AVI reading and writing and
// subtitle indexes need it, and it brings some forty libraries of its own (network, disc, archive
// formats), so the programs that decode MPEG-2 projects start without it. The calls below are
// libavformat's own, with the same arguments and results; when the library cannot be loaded the
// first of them fails with avformatMissing() (or a null result).
#include <cstdint>

struct AVDictionary;
struct AVFormatContext;
struct AVIOContext;
struct AVIndexEntry;
struct AVInputFormat;
struct AVOutputFormat;
struct AVPacket;
struct AVStream;
struct AVCodec;

namespace enc::media::lavf {

// The error code the calls give when libavformat is not there (FFmpeg's ELIBACC code).
int avformatMissing();

int openInput(AVFormatContext** context, const char* url, const AVInputFormat* format,
              AVDictionary** options);
void closeInput(AVFormatContext** context);
int findStreamInfo(AVFormatContext* context, AVDictionary** options);
int findBestStream(AVFormatContext* context, int type, int wanted, int related, const AVCodec** decoder,
                   int flags);
const AVInputFormat* findInputFormat(const char* name);
int readFrame(AVFormatContext* context, AVPacket* packet);
int seekFrame(AVFormatContext* context, int stream, std::int64_t timestamp, int flags);
int indexEntryCount(AVStream* stream);
const AVIndexEntry* indexEntry(AVStream* stream, int index);

int allocOutputContext(AVFormatContext** context, const AVOutputFormat* format, const char* formatName,
                       const char* fileName);
AVStream* newStream(AVFormatContext* context, const AVCodec* codec);
int ioOpen(AVIOContext** io, const char* url, int flags);
int ioClose(AVIOContext** io);
int writeHeader(AVFormatContext* context, AVDictionary** options);
int writeFrame(AVFormatContext* context, AVPacket* packet);
int writeTrailer(AVFormatContext* context);
void freeContext(AVFormatContext* context);

}  // namespace enc::media::lavf
