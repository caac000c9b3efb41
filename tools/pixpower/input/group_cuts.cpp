/*
 * Decides, packet by packet, whether an H.264 stream can be split before the next packet so that a
 * fresh decoder can start there. The constructor reads the stream's header for its parameter sets
 * and for how packets are divided into units. before() then takes each packet apart with unitsOf()
 * and compares all parameter sets carried so far with what a new decoder would have. It must see
 * every packet in decoding order, because it gathers state as it goes, and once possible_ turns
 * false it stays so.
 */
#include "tools/pixpower/input/group_cuts.h"

#include <algorithm>
#include <cstring>

namespace pixpower {
namespace {

// H.264's unit types.
constexpr int kSlice = 1, kIdrSlice = 5, kSei = 6, kSps = 7, kPps = 8;
// The build below which FFmpeg's decoder works round old x264 streams' faults.
constexpr int kOldX264 = 160;

// The units between start codes (00 00 01, or 00 00 00 01) of an Annex B stream.
template <typename Unit>
void startCodeUnits(const uint8_t* data, size_t size, Unit unit) {
    // SIZE_MAX means no start code has been met yet, so bytes before the first one belong to no
    // unit. In 00 00 00 01 67 AA 00 00 00 01 68 the units are 67 AA and 68.
    size_t i = 0, start = SIZE_MAX;
    while (i + 2 < size) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            if (start != SIZE_MAX) {
                size_t end = i;
                while (end > start && data[end - 1] == 0) --end;  // the zero before a four-byte code
                unit(data + start, end - start);
            }
            i += 3;
            start = i;
            continue;
        }
        ++i;
    }
    if (start != SIZE_MAX && start < size) unit(data + start, size - start);
}

// "x264 - core 164": the build an x264 version note names, or -1.
int x264BuildIn(const uint8_t* data, size_t size) {
    static const char kNote[] = "x264 - core ";
    const size_t n = sizeof(kNote) - 1;
    // The strict bound leaves at least one byte after the note for a digit.
    for (size_t i = 0; i + n < size; ++i) {
        if (memcmp(data + i, kNote, n) != 0) continue;
        int build = 0;
        size_t j = i + n;
        // At most six digits are read, so the int cannot overflow.
        for (; j < size && j < i + n + 6 && data[j] >= '0' && data[j] <= '9'; ++j) build = build * 10 + (data[j] - '0');
        // A note without a number counts as build 0, which before() treats as older than kOldX264.
        return j > i + n ? build : 0;
    }
    return -1;
}

}  // namespace

GroupCuts::GroupCuts(const AVCodecParameters& p) {
    // Each early return here leaves possible_ false, so a header that cannot be read in full means
    // no cuts at all.
    if (p.codec_id != AV_CODEC_ID_H264 || p.extradata == nullptr || p.extradata_size <= 0) return;
    const uint8_t* e = p.extradata;
    const size_t size = static_cast<size_t>(p.extradata_size);
    if (e[0] == 1) {
        // avcC: version, profile, compatibility, level, unit size, then the SPS and PPS
        // lists, each a count and units led by a 16-bit size.
        if (size < 7) return;
        // The low two bits hold the size field's length less one: 0xFF gives 4 bytes.
        lengthSize_ = (e[4] & 3) + 1;
        size_t at = 5;
        for (int list = 0; list < 2; ++list) {
            if (at >= size) return;
            // The SPS count has only five bits, the upper three being reserved; the PPS count
            // fills its byte.
            const int count = list == 0 ? (e[at] & 0x1f) : e[at];
            ++at;
            for (int k = 0; k < count; ++k) {
                if (at + 2 > size) return;
                const size_t n = (size_t(e[at]) << 8) | e[at + 1];
                at += 2;
                if (n == 0 || at + n > size) return;
                header_.insert(std::string(reinterpret_cast<const char*>(e + at), n));
                at += n;
            }
        }
    } else {
        bool parsed = true;
        startCodeUnits(e, size, [&](const uint8_t* u, size_t n) {
            if (n == 0) return;
            const int type = u[0] & 0x1f;
            // Sets are kept as their exact bytes, so two that differ in one byte count as
            // different sets.
            if (type == kSps || type == kPps) header_.insert(std::string(reinterpret_cast<const char*>(u), n));
            else parsed = parsed && (type == kSei);
        });
        if (!parsed) return;
    }
    possible_ = true;
}

GroupCuts::Units GroupCuts::unitsOf(const uint8_t* data, size_t size) const {
    Units units;
    auto take = [&](const uint8_t* u, size_t n) {
        if (n == 0) return;
        // The low five bits of a unit's first byte are its type: 0x65 gives 5, an IDR slice, and
        // 0x41 gives 1.
        const int type = u[0] & 0x1f;
        if (type == kIdrSlice) units.idr = true;
        else if (type == kSlice || (type >= 2 && type <= 4)) units.otherSlice = true;
        else if (type == kSps || type == kPps) units.parameterSets.push_back(std::string(reinterpret_cast<const char*>(u), n));
        else if (type == kSei) {
            const int build = x264BuildIn(u, n);
            if (build >= 0) units.x264Build = build;
        }
    };
    if (lengthSize_ == 0) {
        startCodeUnits(data, size, take);
        return units;
    }
    for (size_t at = 0; at < size;) {
        if (size - at < size_t(lengthSize_)) {  // a unit's size cut short
            units.parsed = false;
            break;
        }
        size_t n = 0;
        for (int k = 0; k < lengthSize_; ++k) n = (n << 8) | data[at + size_t(k)];
        at += size_t(lengthSize_);
        // Compared with what is left rather than as at + n, which could wrap round for a huge n.
        if (n > size - at) {  // a unit running past its packet
            units.parsed = false;
            break;
        }
        take(data + at, n);
        at += n;
    }
    return units;
}

bool GroupCuts::before(const AVPacket& packet) {
    if (!possible_) return false;
    size_t sideSize = 0;
    // New extradata would replace the header that header_ was read from, so nothing after it can
    // be judged by header_.
    if (packet.data == nullptr || packet.size <= 0 ||
        av_packet_get_side_data(&packet, AV_PKT_DATA_NEW_EXTRADATA, &sideSize) != nullptr) {
        possible_ = false;
        return false;
    }
    const Units units = unitsOf(packet.data, static_cast<size_t>(packet.size));
    if (!units.parsed || (units.x264Build >= 0 && units.x264Build < kOldX264)) {
        possible_ = false;
        return false;
    }
    // The first packet opens the first group anyway, so it is no cut. An IDR slice mixed with
    // other slices is refused.
    bool cut = !first_ && (packet.flags & AV_PKT_FLAG_KEY) && units.idr && !units.otherSlice;
    // One missing set is enough to refuse: if an earlier packet brought a PPS that is neither in
    // the header nor in this packet, a new decoder would lack it.
    for (const std::string& set : carried_) {
        if (!cut) break;
        cut = header_.count(set) > 0 ||
              std::find(units.parameterSets.begin(), units.parameterSets.end(), set) != units.parameterSets.end();
    }
    // Noted whether or not a cut comes, and not cleared at one: later packets are measured against
    // the whole stream so far.
    carried_.insert(units.parameterSets.begin(), units.parameterSets.end());
    first_ = false;
    return cut;
}

}  // namespace pixpower
