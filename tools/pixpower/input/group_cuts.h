#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace pixpower {

// Where an H.264 stream's packets may be cut into groups that decoders of their own decode
// to the frames one decoder gives over the whole stream: before an IDR picture (which
// nothing after it refers past), once every parameter set the stream carried before it is
// one the group's decoder has too (in the stream's own header, or in the IDR's packet).
// Nothing is cut in another codec, after a packet that cannot be parsed or brings a header of
// its own, or in a stream an old x264 wrote (whose build the decoder takes from the stream's
// first picture and works round).
class GroupCuts {
public:
    explicit GroupCuts(const AVCodecParameters& parameters);

    // Whether any cut may come.
    bool possible() const { return possible_; }
    // Whether a group may start at `packet`, the stream's next in decoding order; its
    // parameter sets are then noted for the cuts after it.
    bool before(const AVPacket& packet);

private:
    struct Units {
        bool parsed = true;
        bool idr = false, otherSlice = false;
        std::vector<std::string> parameterSets;
        int x264Build = -1;  // what an x264 version note in it says
    };
    Units unitsOf(const uint8_t* data, size_t size) const;

    bool possible_ = false;
    int lengthSize_ = 0;  // of each unit's size in a packet; 0: start codes
    std::set<std::string> header_;  // the parameter sets the stream's header holds
    std::set<std::string> carried_;  // those the packets so far held
    bool first_ = true;
};

}  // namespace pixpower
