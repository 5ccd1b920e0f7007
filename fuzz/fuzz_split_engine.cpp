// The split engine against the fault-injecting platform: the input chooses the source size,
// the geometry, which call fails, when a cancel comes and how short each read is.
#include <string>

#include "fake_platform.h"
#include "fuzz_input.h"
#include "split/cancel_flags.h"
#include "split/split_engine.h"
#include "split_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    uint32_t sourceSize = input.number(3) % 70001;
    bool bySize = input.byte() % 2 == 0;
    uint32_t value = input.number(3);
    uint8_t operation = input.byte() % 8;  // 6 and 7: no fault
    int occurrence = 1 + input.byte();
    int cancelAt = input.byte();  // the number of the platform call during which a cancel comes; 0 = none
    bool cancelByUser = input.byte() % 2 == 0;
    std::string readLengths = input.rest();

    uint32_t maxPartSize = 0, partCount = 0, partSize;
    if (bySize) {
        maxPartSize = 1 + value % 70000;
        partSize = maxPartSize;
    } else {
        partCount = 1 + value % 400;
        partSize = static_cast<uint32_t>((static_cast<uint64_t>(sourceSize) + partCount - 1) / partCount);
    }
    // Keep a run short: no more than 300 parts.
    if (partSize != 0 && sourceSize / partSize > 300) sourceSize = partSize * 300;
    if (!bySize) partSize = static_cast<uint32_t>((static_cast<uint64_t>(sourceSize) + partCount - 1) / partCount);

    resetFakePlatform();
    std::string source = patternBytes(sourceSize, 3);
    fakePlatform().addFile("src", source);
    if (operation < 6) fakePlatform().fault = FakeFault{static_cast<FakeOperation>(operation + 1), occurrence, 42, 0};
    size_t nextLength = 0;
    if (!readLengths.empty())
        fakePlatform().readLength = [&](uint32_t asked) {
            unsigned char pick = static_cast<unsigned char>(readLengths[nextLength++ % readLengths.size()]);
            return 1 + pick * 257u % asked;
        };
    int callNumber = 0;
    fakePlatform().beforeCall = [&](FakeOperation, int) {
        if (++callNumber == cancelAt) requestCancel(cancelByUser);
    };

    SplitRun run = runSplit("src", "out", maxPartSize, partCount);
    std::string problem = soundnessProblem(run, source, partSize);
    require(problem.empty(), problem);
    bool sourceCloseFailed = fakePlatform().faultFired && fakePlatform().faultPath == "src" &&
                             fakePlatform().fault.operation == FakeOperation::Close;
    if (fakePlatform().faultFired && !sourceCloseFailed) {
        require(run.status != StatusOk, "a fault reported as success");
        require(run.message.find(fakeDescription(42)) != std::string::npos || run.status == StatusUserExit,
                "the message lacks the description of the fault");
    }
    if (!fakePlatform().faultFired && cancelAt == 0) require(run.status == StatusOk, "a clean run failed");
    return 0;
}
