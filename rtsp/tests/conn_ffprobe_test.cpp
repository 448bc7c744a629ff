// ffprobe as a real client: it must accept our DESCRIBE, SETUP and PLAY
// answers over UDP and over TCP interleaving and reach PLAY.
#include "conn_fixture.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs the installed ffprobe as a child process against the server in this process, once over UDP
// and once over TCP. One test watches the callbacks the recorder collects while the player
// negotiates, then kills it. The other encodes a short clip, pushes its NAL units into a session
// from a feeder thread and compares what ffprobe prints about the stream. Both are skipped when
// the tools are absent, and both choose the RTP port before the player connects.
extern char** environ;

namespace conntest {
namespace {

// The parameter goes straight into ffprobe's -rtsp_transport option, so each value must be a name
// that option accepts.
class ConnFfprobe : public ConnFixture, public ::testing::WithParamInterface<const char*> {};

TEST_P(ConnFfprobe, ReachesPlay) {
    if (access("/usr/bin/ffprobe", X_OK) != 0) {
        GTEST_SKIP() << "ffprobe not installed";
    }
    AddSession("live", {.rtcp = 1, .srInterval = 500});
    SetNextRtpPort(FreeUdpPair());
    const std::string url = Url("live");
    // The pointers must stay valid until the spawn, so url is a named string, and the list has to
    // end in a null pointer.
    const char* argv[] = {"ffprobe",  "-v", "error",     "-rtsp_transport",
                          GetParam(), "-i", url.c_str(), nullptr};
    pid_t pid = 0;
    // A fatal check, because after a failed spawn pid could still be 0, and kill() with 0 would
    // signal the test's own process group.
    ASSERT_EQ(
        posix_spawn(&pid, "/usr/bin/ffprobe", nullptr, nullptr, const_cast<char**>(argv), environ),
        0);
    // ffmpeg asks for "Range: npt=0.000-", which reaches the application
    // as a start at 0.
    const bool played = recorder.WaitFor("event 4 at 0", 20000);
    // The wait's result is only checked after the child is killed and reaped, so a timeout leaves
    // no stray ffprobe or zombie behind.
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(played);
    const auto events = recorder.Events();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0], "event 1");
    // The killed client's connection is cleaned up.
    EXPECT_TRUE(recorder.WaitFor("event 64"));
}

// NAL units (without start codes) of an Annex B byte stream.
std::vector<std::vector<uint8_t>> NalUnits(const std::vector<uint8_t>& stream) {
    std::vector<size_t> starts;
    // Writing the bound as i + 3 <= size avoids the unsigned wrap that size - 3 would give for
    // streams shorter than three bytes.
    for (size_t i = 0; i + 3 <= stream.size(); ++i) {
        if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1) {
            starts.push_back(i + 3);
            i += 2;
        }
    }
    std::vector<std::vector<uint8_t>> units;
    for (size_t k = 0; k < starts.size(); ++k) {
        // For 00 00 00 01 67 42 00 00 00 01 68 the starts are 4 and 10. The first end is 10 - 3 =
        // 7, and the trim lowers it to 6, leaving 67 42. Trimming loses no data, since a NAL unit
        // may not end in a zero byte.
        size_t end = k + 1 < starts.size() ? starts[k + 1] - 3 : stream.size();
        while (end > starts[k] && stream[end - 1] == 0) {
            --end;  // the zero of a following 4-byte start code
        }
        units.emplace_back(stream.begin() + long(starts[k]), stream.begin() + long(end));
    }
    return units;
}

// With media flowing, ffprobe finds the stream's codec and picture size.
TEST_P(ConnFfprobe, DescribesTheStreamItReceives) {
    if (access("/usr/bin/ffprobe", X_OK) != 0 || access("/usr/bin/ffmpeg", X_OK) != 0) {
        GTEST_SKIP() << "ffmpeg not installed";
    }
    char dir[] = "/tmp/conn_ffprobe_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string clip = std::string(dir) + "/clip.h264";
    // Baseline has no B-frames, so file order is display order and the feeder can derive
    // timestamps from a plain picture count.
    const std::string make =
        "ffmpeg -v error -f lavfi -i testsrc=size=320x240:rate=10 -t 2 -c:v libx264 "
        "-pix_fmt yuv420p -profile:v baseline -g 10 -bsf:v h264_mp4toannexb -f h264 -y " +
        clip;
    ASSERT_EQ(std::system(make.c_str()), 0);
    std::ifstream in(clip, std::ios::binary);
    const std::vector<uint8_t> stream((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
    const auto units = NalUnits(stream);
    ASSERT_GT(units.size(), 3u);
    std::vector<uint8_t> config;
    for (const auto& u : units) {
        // The low five bits hold the NAL unit type: 0x67 gives 7, a sequence parameter set, and
        // 0x68 gives 8, a picture parameter set.
        const int type = u[0] & 0x1f;
        if (type == 7 || type == 8) {
            config.insert(config.end(), {0, 0, 0, 1});
            config.insert(config.end(), u.begin(), u.end());
        }
    }
    int32_t code = 0;
    const intptr_t session =
        RTSPSessionCreate(server, "clip", nullptr, 0, 0, 0, 1, 500, &code, nullptr, nullptr, 0);
    ASSERT_NE(session, -1);
    ASSERT_EQ(RTSPAddStreamToSession(session, CODEC_H264, CODEC_TYPE_VIDEO, 90000, 0,
                                     int32_t(config.size()), config.data(), 0),
              0);
    SetNextRtpPort(FreeUdpPair());

    std::atomic<bool> stop{false};
    // Repeats the clip until told to stop, while frame keeps counting across passes so that
    // timestamps go on rising. The thread uses locals by reference, and a fatal assertion before
    // join() would destroy a running thread and end the process.
    std::thread feeder([&] {
        uint64_t frame = 0;
        std::vector<uint8_t> packet;
        while (!stop) {
            for (const auto& u : units) {
                if (stop) {
                    break;
                }
                packet.assign({0, 0, 0, 1});
                packet.insert(packet.end(), u.begin(), u.end());
                const int type = u[0] & 0x1f;
                const bool picture = type >= 1 && type <= 5;
                // At 10 pictures a second on a 90000 Hz clock each picture lasts 9000 ticks, so
                // the third one gets 18000. Parameter sets do not advance the count and share the
                // timestamp of the picture that follows.
                RTPSendH264Data(session, packet.data(), int32_t(packet.size()), nullptr, 0, 0,
                                frame * 9000, 0, 0, nullptr, 0, picture ? 1 : 0);
                if (picture) {
                    ++frame;
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            }
        }
    });
    const std::string probe =
        "timeout 30 ffprobe -v error -rtsp_transport " + std::string(GetParam()) +
        " -show_entries stream=codec_name,width,height -of csv=p=0 " + Url("clip");
    std::string output;
    if (FILE* p = popen(probe.c_str(), "r")) {
        char line[256];
        while (fgets(line, sizeof line, p) != nullptr) {
            output += line;
        }
        pclose(p);
    }
    stop = true;
    feeder.join();
    std::remove(clip.c_str());
    rmdir(dir);
    EXPECT_EQ(output, "h264,320,240\n");
}

INSTANTIATE_TEST_SUITE_P(Transports, ConnFfprobe, ::testing::Values("udp", "tcp"));

}  // namespace
}  // namespace conntest
