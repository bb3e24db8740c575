#include "media/avformat_library.h"

#include <dlfcn.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavformat/version_major.h>
#include <libavutil/error.h>
#include <libavutil/macros.h>
}

namespace enc::media::lavf {

namespace {

// The library's entry points, typed after its own declarations.
struct Library {
    bool loaded = false;
    decltype(&avformat_open_input) openInput = nullptr;
    decltype(&avformat_close_input) closeInput = nullptr;
    decltype(&avformat_find_stream_info) findStreamInfo = nullptr;
    decltype(&av_find_best_stream) findBestStream = nullptr;
    decltype(&av_find_input_format) findInputFormat = nullptr;
    decltype(&av_read_frame) readFrame = nullptr;
    decltype(&av_seek_frame) seekFrame = nullptr;
    decltype(&avformat_index_get_entries_count) indexEntryCount = nullptr;
    decltype(&avformat_index_get_entry) indexEntry = nullptr;
    decltype(&avformat_alloc_output_context2) allocOutputContext = nullptr;
    decltype(&avformat_new_stream) newStream = nullptr;
    decltype(&avio_open) ioOpen = nullptr;
    decltype(&avio_closep) ioClose = nullptr;
    decltype(&avformat_write_header) writeHeader = nullptr;
    decltype(&av_write_frame) writeFrame = nullptr;
    decltype(&av_write_trailer) writeTrailer = nullptr;
    decltype(&avformat_free_context) freeContext = nullptr;
};

template <typename Function>
bool bind(void* handle, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(handle, name));
    return function != nullptr;
}

Library load() {
    Library l;
    // The same major version the program was built against: its interface is the one declared above.
    void* handle = dlopen("libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return l;  // kept open until the program ends
    l.loaded =
        bind(handle, "avformat_open_input", l.openInput) &&
        bind(handle, "avformat_close_input", l.closeInput) &&
        bind(handle, "avformat_find_stream_info", l.findStreamInfo) &&
        bind(handle, "av_find_best_stream", l.findBestStream) &&
        bind(handle, "av_find_input_format", l.findInputFormat) &&
        bind(handle, "av_read_frame", l.readFrame) && bind(handle, "av_seek_frame", l.seekFrame) &&
        bind(handle, "avformat_index_get_entries_count", l.indexEntryCount) &&
        bind(handle, "avformat_index_get_entry", l.indexEntry) &&
        bind(handle, "avformat_alloc_output_context2", l.allocOutputContext) &&
        bind(handle, "avformat_new_stream", l.newStream) && bind(handle, "avio_open", l.ioOpen) &&
        bind(handle, "avio_closep", l.ioClose) && bind(handle, "avformat_write_header", l.writeHeader) &&
        bind(handle, "av_write_frame", l.writeFrame) && bind(handle, "av_write_trailer", l.writeTrailer) &&
        bind(handle, "avformat_free_context", l.freeContext);
    return l;
}

// Null when libavformat cannot be loaded.
const Library* library() {
    static const Library l = load();
    return l.loaded ? &l : nullptr;
}

}  // namespace

int avformatMissing() { return AVERROR(ELIBACC); }

int openInput(AVFormatContext** context, const char* url, const AVInputFormat* format,
              AVDictionary** options) {
    const Library* l = library();
    return l ? l->openInput(context, url, format, options) : avformatMissing();
}

void closeInput(AVFormatContext** context) {
    if (const Library* l = library()) l->closeInput(context);
}

int findStreamInfo(AVFormatContext* context, AVDictionary** options) {
    const Library* l = library();
    return l ? l->findStreamInfo(context, options) : avformatMissing();
}

int findBestStream(AVFormatContext* context, int type, int wanted, int related, const AVCodec** decoder,
                   int flags) {
    const Library* l = library();
    return l ? l->findBestStream(context, static_cast<AVMediaType>(type), wanted, related, decoder, flags)
             : avformatMissing();
}

const AVInputFormat* findInputFormat(const char* name) {
    const Library* l = library();
    return l ? l->findInputFormat(name) : nullptr;
}

int readFrame(AVFormatContext* context, AVPacket* packet) {
    const Library* l = library();
    return l ? l->readFrame(context, packet) : avformatMissing();
}

int seekFrame(AVFormatContext* context, int stream, std::int64_t timestamp, int flags) {
    const Library* l = library();
    return l ? l->seekFrame(context, stream, timestamp, flags) : avformatMissing();
}

int indexEntryCount(AVStream* stream) {
    const Library* l = library();
    return l ? l->indexEntryCount(stream) : 0;
}

const AVIndexEntry* indexEntry(AVStream* stream, int index) {
    const Library* l = library();
    return l ? l->indexEntry(stream, index) : nullptr;
}

int allocOutputContext(AVFormatContext** context, const AVOutputFormat* format, const char* formatName,
                       const char* fileName) {
    const Library* l = library();
    return l ? l->allocOutputContext(context, format, formatName, fileName) : avformatMissing();
}

AVStream* newStream(AVFormatContext* context, const AVCodec* codec) {
    const Library* l = library();
    return l ? l->newStream(context, codec) : nullptr;
}

int ioOpen(AVIOContext** io, const char* url, int flags) {
    const Library* l = library();
    return l ? l->ioOpen(io, url, flags) : avformatMissing();
}

int ioClose(AVIOContext** io) {
    const Library* l = library();
    return l ? l->ioClose(io) : avformatMissing();
}

int writeHeader(AVFormatContext* context, AVDictionary** options) {
    const Library* l = library();
    return l ? l->writeHeader(context, options) : avformatMissing();
}

int writeFrame(AVFormatContext* context, AVPacket* packet) {
    const Library* l = library();
    return l ? l->writeFrame(context, packet) : avformatMissing();
}

int writeTrailer(AVFormatContext* context) {
    const Library* l = library();
    return l ? l->writeTrailer(context) : avformatMissing();
}

void freeContext(AVFormatContext* context) {
    if (const Library* l = library()) l->freeContext(context);
}

}  // namespace enc::media::lavf
