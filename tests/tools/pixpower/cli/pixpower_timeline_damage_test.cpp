// Timelines of recordings that go wrong: bad inputs, cuts, damage FFmpeg reports or gets
// past, time that runs back or leaps forward, a cover picture.
#include "tests/tools/support/timeline_fixture.h"

namespace pixpower {
namespace {

TEST_F(Timeline, BadInputsAreNamedAndTheRestStillDone) {
    const std::string good = dir_.file("good.mkv");
    writeRecording(good, "ffv1", AVRational{1, 10}, whiteThenBlack());
    std::ofstream(dir_.file("notes.txt")) << "no video here, only words\n";
    const std::string empty = dir_.file("empty.mkv");
    writeRecording(empty, "ffv1", AVRational{1, 10}, {});
    // Audio only: a WAV of silence.
    {
        std::ofstream wav(dir_.file("sound.wav"), std::ios::binary);
        const uint32_t rate = 8000, bytes = rate * 2;
        auto le = [&](uint32_t v, int n) { for (int i = 0; i < n; ++i) wav.put(static_cast<char>(v >> (8 * i))); };
        wav << "RIFF"; le(36 + bytes, 4); wav << "WAVEfmt "; le(16, 4); le(1, 2); le(1, 2);
        le(rate, 4); le(rate * 2, 4); le(2, 2); le(16, 2); wav << "data"; le(bytes, 4);
        wav << std::string(bytes, '\0');
    }
    RgbaImage still = uniformScreen(8, 8, kWhite);
    struct Case {
        std::string file;
        std::string error;
    };
    const Case cases[] = {
        {dir_.file("notes.txt"), "not a recording FFmpeg can read"},
        {dir_.file("absent.mkv"), "not a recording FFmpeg can read (No such file or directory)"},
        {dir_.file("sound.wav"), "has no video stream"},
        {empty, "holds no video frames"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Outcome r = run({"timeline", "--format", "json", c.file, good});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind("pixpower: " + c.file + ": " + c.error, 0), 0u) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        const nlohmann::json t = nlohmann::json::parse(r.out);
        ASSERT_EQ(t.size(), 1u);
        EXPECT_EQ(t[0]["summary"]["energy_sampled"].get<double>(), 520.5);
    }
    // Every recording failed: the table prints nothing.
    EXPECT_EQ(run({"timeline", dir_.file("notes.txt")}).out, "");

    std::ofstream(dir_.file("bad-levels.csv")) << "0,255\n1,300\n";
    for (const auto& levels : {std::make_pair(dir_.file("bad-levels.csv"), std::string("line 2: level 300 is not 0 to 255 (--level-scale gives another scale)")),
                               std::make_pair(dir_.file("no-levels.csv"), std::string("No such file or directory")),
                               std::make_pair(dir_.path(), std::string("is a directory, not a csv of seconds,level rows"))}) {
        const Outcome r = run({"timeline", "--levels", levels.first, good});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "pixpower: " + levels.first + ": " + levels.second + "\n");
        EXPECT_EQ(r.out, "");
    }
}

// A "recording" that is a playlist or a list of other files (HLS, ffconcat) would have
// FFmpeg open whatever its author named, another user's file or a host: refused, with
// nothing read of what it names. A file whose name holds a colon is a file, not an address.
TEST_F(Timeline, PlaylistsAreNotFollowed) {
    const std::string segment = dir_.file("theirs.ts");
    writeRecording(segment, "libx264", AVRational{1, 10}, frames(kWhite, 0, 10));
    const std::string named[] = {
        "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:1.0,\n" + segment + "\n#EXT-X-ENDLIST\n",
        "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:1.0,\nhttp://192.0.2.1/x.ts\n#EXT-X-ENDLIST\n",
        "ffconcat version 1.0\nfile " + segment + "\n",
    };
    int i = 0;
    for (const std::string& text : named) {
        const std::string file = dir_.file("flow-" + std::to_string(i++) + ".mp4");
        std::ofstream(file) << text;
        SCOPED_TRACE(text);
        const Outcome r = run({"timeline", file});
        EXPECT_EQ(r.status, 1);
        // FFmpeg 7 no longer takes a playlist under another name for one at all.
        const std::string refused = "pixpower: " + file + ": is a playlist or a list of other files or streams, "
                                    "which pixpower does not open: name the recording itself\n";
        const std::string unknown = "pixpower: " + file + ": not a recording FFmpeg can read (Invalid data found when "
                                    "processing input)\n";
        EXPECT_TRUE(r.err == refused || (LIBAVFORMAT_VERSION_MAJOR >= 61 && r.err == unknown)) << r.err;
        EXPECT_EQ(r.out, "");
    }
    const std::string colon = dir_.file("flow:light.ts");
    std::filesystem::copy_file(segment, colon);
    const Outcome r = run({"timeline", "--format", "json", colon});
    EXPECT_EQ(r.status, 0) << r.err;
}

// Cut or damaged part-way: the frames before the damage are kept and reported, with
// where it stopped, and never as a whole recording's energy.
TEST_F(Timeline, DamagedStreamsReportWhatCameBeforeTheDamage) {
    const std::string whole = dir_.file("whole.mkv");
    writeRecording(whole, "ffv1", AVRational{1, 10}, whiteThenBlack());
    std::ifstream in(whole, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string cut = dir_.file("cut.mkv");
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    std::string scrambled = bytes;
    for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i) scrambled[i] = static_cast<char>(scrambled[i] ^ 0x5a);
    const std::string corrupt = dir_.file("corrupt.mkv");
    std::ofstream(corrupt, std::ios::binary) << scrambled;

    for (const std::string& file : {cut, corrupt}) {
        SCOPED_TRACE(file);
        const Outcome r = run({"timeline", "--format", "json", file});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("pixpower: " + file + ": stopped at "), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        const nlohmann::json t = nlohmann::json::parse(r.out);
        ASSERT_EQ(t.size(), 1u);
        const nlohmann::json& s = t[0]["summary"];
        EXPECT_FALSE(s["complete"].get<bool>());
        EXPECT_TRUE(s.contains("stopped_because"));
        const int decoded = s["frames_decoded"];
        EXPECT_GT(decoded, 0);
        EXPECT_LT(decoded, 30);
        EXPECT_LT(s["duration_seconds"].get<double>(), 3.0);
        EXPECT_EQ(s["declared_duration_seconds"].get<double>(), 3.0);
        // Only the decoded frames' time, never the whole recording's.
        EXPECT_LT(s["energy_sampled"].get<double>(), 520.5);
        const Outcome table = run({"timeline", file});
        EXPECT_NE(table.out.find("incomplete: stopped at "), std::string::npos) << table.out;
        EXPECT_NE(table.out.find("energy (partial)"), std::string::npos);
    }
}

// Damage is found, and stops the timeline at the same frame, on one core as on all of
// them: what is kept, its energy and where it stopped are the same. A decoder with threads
// of its own holds the frames before the damage back, and FFmpeg's H.264 decoder with
// threads does not mark a frame whose slice it could not finish (the 0xff bytes here).
TEST_F(Timeline, DamageStopsAtTheSameFrameOnAnyNumberOfCores) {
    struct Case {
        std::string file, codec;
        bool cut;  // cut in half, else 600 bytes of 0xff in the middle
    };
    const Case cases[] = {{"cut.mkv", "libx264", true}, {"cut.webm", "libvpx-vp9", true}, {"marred.mp4", "libx264", false}};
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string whole = dir_.file("whole-" + c.file);
        {
            RecordingWriter writer;
            ASSERT_NO_THROW(writer.open(whole, c.codec, 360, 640, AVRational{1, 10}));
            for (int i = 0; i < 40; ++i) {
                ASSERT_NO_THROW(writer.write(appScreen(360, 640, i % 20 < 10 ? lightAppTheme() : darkAppTheme(),
                                                       static_cast<uint32_t>(i) * 16), i, 1));
            }
            ASSERT_NO_THROW(writer.finish());
        }
        std::ifstream in(whole, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (c.cut) bytes.resize(bytes.size() / 2);
        else std::fill(bytes.begin() + bytes.size() / 2, bytes.begin() + bytes.size() / 2 + 600, '\xff');
        const std::string damaged = dir_.file(c.file);
        std::ofstream(damaged, std::ios::binary) << bytes;
        Outcome onOne{1, "", "not run"};
        // On a thread of its own, so that the test's own affinity stays as it was.
        std::thread([&] {
            const cpu_set_t one = firstCpus(all, 1);
            if (sched_setaffinity(0, sizeof(one), &one) != 0) return;
            onOne = run({"timeline", "--format", "json", damaged});
        }).join();
        const Outcome onAll = run({"timeline", "--format", "json", damaged});
        EXPECT_EQ(onOne.status, 1) << onOne.err;
        EXPECT_EQ(onAll.status, 1) << onAll.err;
        EXPECT_EQ(onAll.err, onOne.err);
        const nlohmann::json one = nlohmann::json::parse(onOne.out), many = nlohmann::json::parse(onAll.out);
        ASSERT_EQ(one.size(), 1u);
        EXPECT_FALSE(one[0]["summary"]["complete"].get<bool>());
        EXPECT_GT(one[0]["summary"]["frames_decoded"].get<int>(), 10);
        EXPECT_EQ(many, one);
    }
}

// An MP4 whose movie header declares far more than its video holds (49 days over 4 s of
// samples) is no complete recording; one a second longer than its video (a sound track
// that runs on) still is.
TEST_F(Timeline, AContainerThatDeclaresFarMoreIsIncomplete) {
    const std::string whole = dir_.file("whole.mp4");
    writeRecording(whole, "libx264", AVRational{1, 10}, whiteThenBlack());
    const std::string bytes = fileContents(whole);
    const size_t mvhd = bytes.find("mvhd");
    ASSERT_NE(mvhd, std::string::npos);
    ASSERT_EQ(bytes[mvhd + 4], 0) << "a version 0 header: 32-bit timescale and duration";
    auto be32 = [&](size_t at) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
        return v;
    };
    const uint32_t timescale = be32(mvhd + 16);
    auto declaring = [&](const std::string& name, uint64_t duration) {
        std::string patched = bytes;
        const uint32_t d = static_cast<uint32_t>(std::min<uint64_t>(duration, UINT32_MAX));
        for (int i = 0; i < 4; ++i) patched[mvhd + 20 + i] = static_cast<char>(d >> (24 - 8 * i));
        std::ofstream(dir_.file(name), std::ios::binary) << patched;
        return dir_.file(name);
    };
    const std::string long49 = declaring("long.mp4", uint64_t{timescale} * 49 * 86400);
    // FFmpeg 7 takes an MP4's length from its tracks and says nothing of the movie header's:
    // there the recording is what its tracks say, whole. Where FFmpeg reports the header's
    // length, the timeline must not be called complete.
    AVFormatContext* probe = nullptr;
    ASSERT_EQ(avformat_open_input(&probe, long49.c_str(), nullptr, nullptr), 0);
    const bool headerSeen = avformat_find_stream_info(probe, nullptr) >= 0 && probe->duration > int64_t{86400} * AV_TIME_BASE;
    avformat_close_input(&probe);
    if (headerSeen) {
        const nlohmann::json s = stoppedSummary(long49, "the stream ends before the length its container declares");
        EXPECT_EQ(s["frames_decoded"], 30);
        EXPECT_GT(s["declared_duration_seconds"].get<double>(), 86400.0);
    } else {
        const Outcome r = run({"timeline", "--format", "json", long49});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(nlohmann::json::parse(r.out)[0]["summary"]["declared_duration_seconds"].get<double>(), 3.0);
    }
    const Outcome onRuns = run({"timeline", "--format", "json", declaring("sound.mp4", uint64_t{timescale} * 4)});
    EXPECT_EQ(onRuns.status, 0) << onRuns.err;
    EXPECT_TRUE(nlohmann::json::parse(onRuns.out)[0]["summary"]["complete"].get<bool>());
}

// Two transport streams joined end to end: time starts again at zero half-way. That cannot
// be laid on one time line, so the first recording's time is reported, marked incomplete,
// and never a complete energy with the second part squeezed into ticks.
TEST_F(Timeline, TimeThatRunsBackStopsTheTimeline) {
    const std::string first = dir_.file("first.ts"), second = dir_.file("second.ts");
    writeRecording(first, "libx264", AVRational{1, 10}, frames(kBlack, 0, 20));
    writeRecording(second, "libx264", AVRational{1, 10}, frames(kWhite, 0, 20));
    std::ifstream a(first, std::ios::binary), b(second, std::ios::binary);
    const std::string joined = dir_.file("joined.ts");
    std::ofstream(joined, std::ios::binary) << a.rdbuf() << b.rdbuf();
    const Outcome r = run({"timeline", "--format", "json", joined});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("timestamps go back, from "), std::string::npos) << r.err;
    const nlohmann::json t = nlohmann::json::parse(r.out);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_FALSE(t[0]["summary"]["complete"].get<bool>());
    EXPECT_LE(t[0]["summary"]["frames_decoded"].get<int>(), 20);
    EXPECT_NEAR(t[0]["summary"]["mean_full_scan"].get<double>(), 39.0, 0.5);
}

// The sample writer takes frames of its own size only: a smaller image would be read past
// its end by the scaler.
TEST_F(Timeline, WriterRefusesFramesOfAnotherSize) {
    RecordingWriter writer;
    writer.open(dir_.file("sized.mkv"), "ffv1", 64, 48, AVRational{1, 10});
    try {
        writer.write(uniformScreen(32, 48, kWhite), 0, 1);
        ADD_FAILURE() << "a 32x48 frame went into a 64x48 recording";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.reason(), "a frame of 32x48 in a recording of 64x48");
    }
    RgbaImage lying = uniformScreen(64, 48, kWhite);
    lying.rgba.resize(100);
    EXPECT_THROW(writer.write(lying, 0, 1), Failure);
    writer.write(uniformScreen(64, 48, kWhite), 0, 1);
    writer.finish();
}

// Damage that FFmpeg gets past on its own (a demuxer that resynchronises after a wiped
// cluster, a decoder that conceals a slice whose checksum fails) still yields frames: only
// what it says in its log shows the damage, and the timeline must not be called complete.
TEST_F(Timeline, DamageFfmpegGetsPastIsNeverComplete) {
    // 30 s at 10 fps in Matroska: a cluster every 5 s or so. The second cluster's body wiped.
    const std::string whole = dir_.file("whole.mkv");
    std::vector<Scene> scenes;
    for (int i = 0; i < 300; ++i) scenes.push_back(Scene{i % 20 < 10 ? kWhite : kBlack, i, 1});
    writeRecording(whole, "ffv1", AVRational{1, 10}, scenes);
    const std::string bytes = fileContents(whole);
    const std::string clusterId("\x1F\x43\xB6\x75", 4);
    const size_t first = bytes.find(clusterId);
    ASSERT_NE(first, std::string::npos);
    const size_t second = bytes.find(clusterId, first + 4);
    ASSERT_NE(second, std::string::npos);
    const size_t third = bytes.find(clusterId, second + 4);
    ASSERT_NE(third, std::string::npos);
    std::string wiped = bytes;
    for (size_t i = second + 16; i < third; ++i) wiped[i] = 0;
    const std::string cluster = dir_.file("wiped-cluster.mkv");
    std::ofstream(cluster, std::ios::binary) << wiped;
    const nlohmann::json s = stoppedSummary(cluster, "FFmpeg reports damage after ");
    EXPECT_LT(s["duration_seconds"].get<double>(), 30.0);

    // FFV1 with slice checksums, 200 bytes of one frame changed.
    const std::string checked = dir_.file("checked.mkv");
    {
        RecordingWriter writer;
        WriterExtras extras;
        extras.encoderOptions = {{"level", "3"}, {"slicecrc", "1"}};
        ASSERT_NO_THROW(writer.open(checked, "ffv1", 64, 48, AVRational{1, 10}, AV_PIX_FMT_NONE, {}, extras));
        RgbaImage noise = uniformScreen(64, 48, kBlack);
        uint32_t state = 7;
        for (uint8_t& byte : noise.rgba) byte = static_cast<uint8_t>((state = state * 1103515245u + 12345u) >> 24);
        for (int i = 0; i < 120; ++i) ASSERT_NO_THROW(writer.write(noise, i, 1));
        ASSERT_NO_THROW(writer.finish());
    }
    // Late in the file, so that the frames before the damage come out even from a decoder
    // that works many frames ahead on threads of its own.
    std::string flipped = fileContents(checked);
    ASSERT_GT(flipped.size(), 4000u);
    const size_t at = flipped.size() * 7 / 8;
    for (size_t i = at; i < at + 200; ++i) flipped[i] = static_cast<char>(flipped[i] ^ 0x55);
    const std::string crc = dir_.file("crc.mkv");
    std::ofstream(crc, std::ios::binary) << flipped;
    const nlohmann::json c = stoppedSummary(crc, "FFmpeg reports damage after ");
    EXPECT_LT(c["frames_decoded"].get<int>(), 120);

    // What FFmpeg logs is the damaged reader's own: a whole recording read at the same time
    // (as a comparison's or a plan's readers may be) comes out whole.
    installFfmpegLog();
    for (const std::string& damaged : {cluster, crc}) {
        SCOPED_TRACE(damaged);
        RecordingReader healthy, broken;
        ASSERT_NO_THROW(healthy.open(whole));
        ASSERT_NO_THROW(broken.open(damaged));
        FramePtr frame(av_frame_alloc());
        int64_t ticks = 0, duration = 0;
        std::string why;
        RecordingReader::Next got;
        while ((got = broken.next(frame.get(), &ticks, &duration, &why)) == RecordingReader::Next::Frame) av_frame_unref(frame.get());
        EXPECT_EQ(got, RecordingReader::Next::Damaged);
        EXPECT_NE(why.find("FFmpeg reports damage"), std::string::npos) << why;
        int frames = 0;
        why.clear();
        while ((got = healthy.next(frame.get(), &ticks, &duration, &why)) == RecordingReader::Next::Frame) {
            ++frames;
            av_frame_unref(frame.get());
        }
        EXPECT_EQ(got, RecordingReader::Next::End) << why;
        EXPECT_EQ(frames, 300);
    }
}

// A timestamp written far beyond the others would hold one frame for all of that time:
// the timeline stops before it, in time and memory that follow the frames.
TEST_F(Timeline, TimestampThatLeapsForwardIsDamage) {
    const std::string leap = dir_.file("leap.mkv");
    writeRecording(leap, "ffv1", AVRational{1, 1000}, {{kWhite, 0, 100}, {kWhite, 100, 100}, {kBlack, 10000000000, 100}});
    const nlohmann::json s = stoppedSummary(leap, "timestamps jump from 0.10 s to 10000000.00 s");
    EXPECT_EQ(s["frames_decoded"].get<int>(), 2);
    EXPECT_EQ(s["duration_seconds"].get<double>(), 0.2);
    EXPECT_EQ(s["energy_sampled"].get<double>(), 442.5 * 0.2);

    // A still screen records no frames: a pause of minutes is a recording's own.
    const std::string pause = dir_.file("pause.mkv");
    writeRecording(pause, "ffv1", AVRational{1, 10}, {{kWhite, 0, 1}, {kWhite, 1, 1}, {kBlack, 1200, 1}, {kBlack, 1201, 1}});
    const nlohmann::json p = timelineJson({pause});
    ASSERT_EQ(p.size(), 1u);
    EXPECT_TRUE(p[0]["summary"]["complete"].get<bool>());
    // The per-second table keeps the 119 s of white as one row, not as 119.
    const Outcome table = run({"timeline", pause});
    EXPECT_EQ(table.status, 0) << table.err;
    EXPECT_NE(table.out.find("  1.0 - 120.0             442.5        442.5\n"), std::string::npos) << table.out;
    EXPECT_LT(std::count(table.out.begin(), table.out.end(), '\n'), 20) << table.out;
}

// An audio file's cover picture is a video stream of one still, flagged as such: no
// recording to follow over time. Made here as Matroska with PCM audio and the picture
// attached.
TEST_F(Timeline, CoverPictureIsNoRecording) {
    const std::string cover = dir_.file("cover.png");
    ASSERT_NO_THROW(writePng(cover, uniformScreen(16, 16, kWhite)));
    const std::string picture = fileContents(cover);
    const std::string song = dir_.file("song.mka");
    AVFormatContext* raw = nullptr;
    ASSERT_GE(avformat_alloc_output_context2(&raw, nullptr, "matroska", song.c_str()), 0);
    OutputPtr output(raw);
    AVStream* audio = avformat_new_stream(output.get(), nullptr);
    AVStream* attached = avformat_new_stream(output.get(), nullptr);
    ASSERT_TRUE(audio != nullptr && attached != nullptr);
    audio->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    audio->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
    audio->codecpar->sample_rate = 8000;
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(57, 24, 100)
    av_channel_layout_default(&audio->codecpar->ch_layout, 1);
#else
    audio->codecpar->channels = 1;
#endif
    audio->time_base = AVRational{1, 8000};
    attached->codecpar->codec_type = AVMEDIA_TYPE_ATTACHMENT;
    attached->codecpar->codec_id = AV_CODEC_ID_PNG;
    attached->codecpar->extradata = static_cast<uint8_t*>(av_mallocz(picture.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    ASSERT_NE(attached->codecpar->extradata, nullptr);
    memcpy(attached->codecpar->extradata, picture.data(), picture.size());
    attached->codecpar->extradata_size = static_cast<int>(picture.size());
    av_dict_set(&attached->metadata, "filename", "cover.png", 0);
    av_dict_set(&attached->metadata, "mimetype", "image/png", 0);
    ASSERT_GE(avio_open(&output->pb, song.c_str(), AVIO_FLAG_WRITE), 0);
    ASSERT_GE(avformat_write_header(output.get(), nullptr), 0);
    PacketPtr packet(av_packet_alloc());
    for (int i = 0; i < 20; ++i) {
        ASSERT_GE(av_new_packet(packet.get(), 1600), 0);
        memset(packet->data, 0, 1600);
        packet->stream_index = audio->index;
        packet->pts = packet->dts = i * 800;
        packet->duration = 800;
        av_packet_rescale_ts(packet.get(), AVRational{1, 8000}, audio->time_base);
        ASSERT_GE(av_interleaved_write_frame(output.get(), packet.get()), 0);
    }
    ASSERT_GE(av_write_trailer(output.get()), 0);
    avio_closep(&output->pb);
    output.reset();

    const Outcome r = run({"timeline", "--format", "json", song});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "pixpower: " + song + ": has only a cover picture (an attached picture), no video to follow over time\n");
    EXPECT_EQ(r.out, "[]\n");
}

}  // namespace
}  // namespace pixpower
