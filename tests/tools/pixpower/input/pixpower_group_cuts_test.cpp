#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/pixpower/input/ffmpeg_owners.h"
#include "tools/pixpower/input/group_cuts.h"

namespace pixpower {
namespace {

using Unit = std::vector<uint8_t>;
const Unit kSps = {0x67, 0x42, 0x00, 0x1f}, kPps = {0x68, 0xce, 0x38, 0x80};
const Unit kOtherSps = {0x67, 0x42, 0x00, 0x28}, kIdr = {0x65, 0x88, 0x84}, kP = {0x41, 0x9a, 0x02};
Unit sei(const std::string& text) {
    Unit u = {0x06, 0x05, static_cast<uint8_t>(16 + text.size())};
    u.insert(u.end(), 16, 0x11);
    u.insert(u.end(), text.begin(), text.end());
    return u;
}

// The stream's header: avcC (units led by their 16-bit size) or start codes.
std::vector<uint8_t> header(bool avcc) {
    if (!avcc) {
        std::vector<uint8_t> h;
        for (const Unit& u : {kSps, kPps}) {
            h.insert(h.end(), {0, 0, 0, 1});
            h.insert(h.end(), u.begin(), u.end());
        }
        return h;
    }
    std::vector<uint8_t> h = {1, 0x42, 0, 0x1f, 0xff, 0xe1, 0, static_cast<uint8_t>(kSps.size())};
    h.insert(h.end(), kSps.begin(), kSps.end());
    h.insert(h.end(), {1, 0, static_cast<uint8_t>(kPps.size())});
    h.insert(h.end(), kPps.begin(), kPps.end());
    return h;
}

// An H.264 stream's parameters with that header.
CodecParametersPtr h264(bool avcc) {
    CodecParametersPtr parameters(avcodec_parameters_alloc());
    parameters->codec_id = AV_CODEC_ID_H264;
    const std::vector<uint8_t> h = header(avcc);
    parameters->extradata = static_cast<uint8_t*>(av_mallocz(h.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    std::copy(h.begin(), h.end(), parameters->extradata);
    parameters->extradata_size = static_cast<int>(h.size());
    return parameters;
}

// A packet of `units`, each led by its 4-byte size (avcC) or a start code.
PacketPtr packetOf(const std::vector<Unit>& units, bool key, bool avcc) {
    std::vector<uint8_t> bytes;
    for (const Unit& u : units) {
        if (avcc) bytes.insert(bytes.end(), {0, 0, 0, static_cast<uint8_t>(u.size())});
        else bytes.insert(bytes.end(), {0, 0, 1});
        bytes.insert(bytes.end(), u.begin(), u.end());
    }
    PacketPtr p(av_packet_alloc());
    EXPECT_EQ(av_new_packet(p.get(), static_cast<int>(bytes.size())), 0);
    std::copy(bytes.begin(), bytes.end(), p->data);
    if (key) p->flags |= AV_PKT_FLAG_KEY;
    return p;
}

// Where a group may start: before a key IDR picture, not the first, and only once every
// parameter set carried so far is in the header or in that packet; never again after a
// packet that cannot be parsed, an old x264's stream, or in another codec.
TEST(GroupCuts, CutsOnlyWhereAGroupStandsAlone) {
    struct Step {
        std::vector<Unit> units;
        bool key;
        bool cut;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"IDR pictures after the first",
         {{{kIdr}, true, false}, {{kP}, false, false}, {{kIdr}, true, true}, {{kIdr}, false, false}, {{kIdr, kP}, true, false}}},
        {"the header's sets repeated in the stream",
         {{{kSps, kPps, kIdr}, true, false}, {{kP}, false, false}, {{kIdr}, true, true}}},
        {"a set of the stream's own, until an IDR brings it again",
         {{{kIdr}, true, false}, {{kOtherSps, kP}, false, false}, {{kIdr}, true, false}, {{kOtherSps, kPps, kIdr}, true, true}}},
        {"a modern x264", {{{sei("x264 - core 164 - H.264/MPEG-4 AVC codec"), kIdr}, true, false}, {{kIdr}, true, true}}},
        {"an old x264", {{{sei("x264 - core 148 r2643"), kIdr}, true, false}, {{kIdr}, true, false}}},
    };
    for (const bool avcc : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (avcc ? ", avcC" : ", start codes"));
            GroupCuts cuts(*h264(avcc));
            ASSERT_TRUE(cuts.possible());
            for (size_t i = 0; i < c.steps.size(); ++i) {
                EXPECT_EQ(cuts.before(*packetOf(c.steps[i].units, c.steps[i].key, avcc)), c.steps[i].cut) << "packet " << i;
            }
        }
    }

    // A unit whose size runs past its packet ends the cuts.
    const CodecParametersPtr parameters = h264(true);
    GroupCuts cuts(*parameters);
    EXPECT_FALSE(cuts.before(*packetOf({kIdr}, true, true)));
    PacketPtr broken = packetOf({kP}, false, true);
    broken->data[3] = 200;
    EXPECT_FALSE(cuts.before(*broken));
    EXPECT_FALSE(cuts.possible());
    EXPECT_FALSE(cuts.before(*packetOf({kIdr}, true, true)));

    // A header cut short, and another codec: nothing is cut.
    parameters->extradata_size = 6;
    EXPECT_FALSE(GroupCuts(*parameters).possible());
    parameters->extradata_size = static_cast<int>(header(true).size());
    parameters->codec_id = AV_CODEC_ID_HEVC;
    EXPECT_FALSE(GroupCuts(*parameters).possible());
}

}  // namespace
}  // namespace pixpower
