// Any bytes as an H.264 stream's header and packets, asked where a group may start: the
// parsing of the header and of every packet's units stays inside their bytes, whatever
// their sizes say. Laid out as a header size byte, the header, then packets, each a 16-bit
// size, a flags byte and its bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tools/pixpower/input/ffmpeg_owners.h"
#include "tools/pixpower/input/group_cuts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t headerSize = data[0];
    if (1 + headerSize > size) return 0;
    pixpower::CodecParametersPtr parameters(avcodec_parameters_alloc());
    if (!parameters) abort();
    parameters->codec_id = AV_CODEC_ID_H264;
    if (headerSize > 0) {
        // Exactly the header's bytes, as a demuxer hands them over (its padding zeroed).
        parameters->extradata = static_cast<uint8_t*>(av_mallocz(headerSize + AV_INPUT_BUFFER_PADDING_SIZE));
        if (parameters->extradata == nullptr) abort();
        memcpy(parameters->extradata, data + 1, headerSize);
        parameters->extradata_size = static_cast<int>(headerSize);
    }
    pixpower::GroupCuts cuts(*parameters);
    pixpower::PacketPtr packet(av_packet_alloc());
    if (!packet) abort();
    for (size_t at = 1 + headerSize; at + 3 <= size;) {
        const size_t n = (size_t(data[at]) << 8) | data[at + 1];
        const uint8_t flags = data[at + 2];
        at += 3;
        if (n == 0 || n > size - at) break;
        if (av_new_packet(packet.get(), static_cast<int>(n)) != 0) abort();
        memcpy(packet->data, data + at, n);
        if (flags & 1) packet->flags |= AV_PKT_FLAG_KEY;
        const bool cut = cuts.before(*packet);
        if (cut && !cuts.possible()) abort();
        av_packet_unref(packet.get());
        at += n;
    }
    return 0;
}
