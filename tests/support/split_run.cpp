/*
 * Drives one call of splitFile over the fake platform and collects the traces it leaves, for
 * checks that read the same platform state. runSplit gathers and judges nothing; soundnessProblem
 * then looks at the fake handles and files again, so it has to run before that state is changed or
 * reset.
 */
#include "split_run.h"

#include "split/cancel_flags.h"
#include "split/split_engine.h"
#include "status/last_status.h"
#include "stdout_capture.h"

SplitRun runSplit(const std::string& source, const std::string& destination, uint32_t size, uint32_t count) {
    cancelRequestedByUser.store(false);
    cancelRequested.store(false);
    // Handles left by an earlier run on the same fake platform lie below this index, so their
    // files are not listed as parts of this run.
    size_t handlesBefore = fakePlatform().handles.size();
    SplitRun run;
    StdoutCapture capture;
    run.status = splitFile(source.c_str(), destination.c_str(), size, count);
    run.printed = capture.finish();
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

std::string soundnessProblem(const SplitRun& run, const std::string& source, uint32_t partSize) {
    if (run.status != run.recorded)
        return "returned " + std::to_string(run.status) + ", recorded " + std::to_string(run.recorded);
    for (const FakeHandle& handle : fakePlatform().handles)
        if (handle.closes != 1) return handle.path + " closed " + std::to_string(handle.closes) + " times";
    if (fakePlatform().bytesWrittenAfterFault != 0) return "bytes written after the fault";
    std::string joined = joinedParts(run);
    if (joined.size() > source.size() || joined.compare(0, joined.size(), source, 0, joined.size()) != 0)
        return "the parts are no prefix of the source";
    // The last part may be short and is left out: of three parts, 0 and 1 are checked. Writing i +
    // 1 on the left keeps an empty list from wrapping around, as size() - 1 would.
    for (size_t i = 0; i + 1 < run.parts.size(); ++i)
        if (fakePlatform().files[run.parts[i]].size != partSize) return run.parts[i] + " is not full";
    if (run.status == StatusOk && joined != source) return "success without the whole source";
    if (run.status == StatusOk && !run.message.empty()) return "success with a message";
    return "";
}
