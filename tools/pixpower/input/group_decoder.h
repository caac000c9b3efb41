#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/pixpower/input/ffmpeg_owners.h"
#include "tools/pixpower/input/recording_reader.h"

namespace pixpower {

// Decodes one group of a recording's packets (see GroupCuts) with a decoder of its own, set
// up as `reader` sets up its own, handing each frame to `take` in order. False where the
// group cannot stand for what one decoder over the whole stream gives: any damage or error,
// a frame whose timestamp the decoder had to guess, not one frame for each packet, or
// `take` saying no. Runs on any thread.
bool decodeGroup(const RecordingReader& reader, const AVCodecParameters& parameters, const std::string& path,
                 const std::vector<PacketPtr>& packets, const std::function<bool(const AVFrame&)>& take);

}  // namespace pixpower
