/*
 * Runs one split inside the test process, with its console text captured, and takes the list of
 * parts from the handles the fake platform gained meanwhile; the checks then look those names up
 * in the fake files, which must still be there.
 */
#include "split_run.h"

#include <gtest/gtest.h>

#include "split/cancel_flags.h"
#include "split/split_engine.h"
#include "status/last_status.h"

SplitRun runSplit(const std::string& source, const std::string& destination, uint32_t size, uint32_t count) {
    cancelRequestedByUser.store(false);
    cancelRequested.store(false);
    // Closed handles stay in the list, so this run's own start at this index.
    size_t handlesBefore = fakePlatform().handles.size();
    SplitRun run;
    testing::internal::CaptureStdout();
    run.status = splitFile(source.c_str(), destination.c_str(), size, count);
    run.printed = testing::internal::GetCapturedStdout();
    char message[LastMessageMax + 1];
    run.recorded = getLastStatus(message);
    run.message = message;
    const std::vector<FakeHandle>& handles = fakePlatform().handles;
    for (size_t i = handlesBefore; i < handles.size(); ++i)
        if (handles[i].writing) run.parts.push_back(handles[i].path);
    return run;
}

std::string joinedParts(const SplitRun& run) {
    std::string joined;
    for (const std::string& part : run.parts) joined += fakePlatform().files[part].data;
    return joined;
}

void expectSoundOutcome(const SplitRun& run, const std::string& source, uint32_t partSize) {
    EXPECT_EQ(run.status, run.recorded);
    // Covers handles of earlier runs still listed, too.
    for (const FakeHandle& handle : fakePlatform().handles) EXPECT_EQ(handle.closes, 1) << handle.path;
    std::string joined = joinedParts(run);
    // Bytes beyond the source fail here, as substr stops at its end.
    EXPECT_EQ(joined, source.substr(0, joined.size())) << "the parts are no prefix of the source";
    // Adding to i keeps an empty list from wrapping below zero; parts of 10, 10 and 5 bytes have
    // the first two checked.
    for (size_t i = 0; i + 1 < run.parts.size(); ++i)
        EXPECT_EQ(fakePlatform().files[run.parts[i]].size, partSize) << run.parts[i];
    if (run.status == StatusOk) {
        EXPECT_EQ(joined, source) << "success without the whole source";
        EXPECT_EQ(run.message, "");
    }
}
