// A fresh state file and log per test, for tests that run with libboardsim.so
// preloaded into the test process itself.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace boardsim::testing {

class PreloadTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Replaces the state file with these lines.
    void writeState(const std::vector<std::string>& lines);
    std::string readState() const;
    std::vector<std::string> logLines() const;
    void clearLog();
    // Waits (up to `seconds`) until a log line starts with `prefix`; the line or "".
    std::string waitForLog(const std::string& prefix, double seconds = 5) const;

    // Runs the control tool with these arguments; its exit status.
    int runTool(const std::vector<std::string>& args) const;

    std::string dir_, statePath_, logPath_;
};

std::string toolPath();
std::string playerPath();
std::string libraryPath();

}  // namespace boardsim::testing
