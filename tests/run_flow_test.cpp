// The run flow: what the entry prints around the split and the exit status it returns.
#include "cli/run_flow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expected_text.h"
#include "fake_platform.h"
#include "split/cancel_flags.h"
#include "stdout_capture.h"

namespace {

struct Outcome {
    int status;
    std::string printed;
};

Outcome run(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "kavren");
    StdoutCapture capture;
    int status = runKavren(static_cast<int>(arguments.size()), arguments.data());
    return Outcome{status, capture.finish()};
}

class RunFlow : public ::testing::Test {
protected:
    void SetUp() override {
        resetFakePlatform();
        cancelRequestedByUser.store(false);
        cancelRequested.store(false);
        fakePlatform().addFile("src", "0123456789");
    }
};

TEST_F(RunFlow, DoneAfterACompleteSplit) {
    Outcome outcome = run({"src", "/S5", "/F"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.printed, splitOutput({0, 50, 100, 100}));
}

TEST_F(RunFlow, FailureEndsWithTheReportLine) {
    fakePlatform().fault = FakeFault{FakeOperation::Read, 2, 5, 0};
    Outcome outcome = run({"src", "/S5", "/F"});
    EXPECT_EQ(outcome.status, -1);
    EXPECT_EQ(outcome.printed,
              reportOutput({0, 50}, "CANNOT READ FILE: Error reading file 'src' (" + fakeDescription(5) + ")."));
}

// The usage screen, which also ends with -1, is compared whole in the end-to-end tests
// (SplitProgram.UsageScreen).
TEST_F(RunFlow, RejectionEndsWithMinusOne) {
    Outcome rejected = run({"src", "/N0"});
    EXPECT_EQ(rejected.status, -1);
    EXPECT_EQ(rejected.printed, "\nBAD PARAMETER: /N0\n");
    EXPECT_EQ(fakePlatform().callsOf(FakeOperation::OpenSource), 0);
}

}  // namespace
