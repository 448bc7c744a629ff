// ffprobe as a real client: it must accept our DESCRIBE, SETUP and PLAY
// answers over UDP and over TCP interleaving and reach PLAY.
#include "conn_fixture.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace conntest {
namespace {

class ConnFfprobe : public ConnFixture, public ::testing::WithParamInterface<const char*> {};

TEST_P(ConnFfprobe, ReachesPlay)
{
    if (access("/usr/bin/ffprobe", X_OK) != 0) {
        GTEST_SKIP() << "ffprobe not installed";
    }
    AddSession("live", {.rtcp = 1, .srInterval = 500});
    gblRtpPort = FreeUdpPair();
    const std::string url = Url("live");
    const char* argv[] = {"ffprobe", "-v", "error", "-rtsp_transport", GetParam(), "-i", url.c_str(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, "/usr/bin/ffprobe", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    // ffmpeg asks for "Range: npt=0.000-", which reaches the application
    // as a start at 0.
    const bool played = recorder.WaitFor("event 4 at 0", 20000);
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

INSTANTIATE_TEST_SUITE_P(Transports, ConnFfprobe, ::testing::Values("udp", "tcp"));

} // namespace
} // namespace conntest
