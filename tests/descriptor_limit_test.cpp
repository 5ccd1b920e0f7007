// The program under the smallest limit of open descriptors that a split needs (the shell's
// `ulimit -n`): whatever it opens on its way, for the standard descriptors it was started
// without, is closed again before the split opens the source and its parts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expected_text.h"
#include "split_program.h"
#include "tested_program.h"

namespace {

class DescriptorLimit : public SplitProgram {};

// Descriptors 0 to 4: the three standard ones, and the two that opening the source takes at
// once (the look at the name and the open for reading), the first of which a part then takes.
constexpr long FewestDescriptors = 5;

}  // namespace

// Each standard descriptor that the program was started without is filled with one end of a
// pipe whose other end is closed: an end kept open would take a descriptor that the split
// needs, and the split would fail to open its source.
TEST_F(DescriptorLimit, TheStartUpsPipesLeaveEveryOtherDescriptorFree) {
    if (TestingWin32) GTEST_SKIP() << "POSIX descriptors";
    struct Case {
        const char* what;
        std::vector<int> closed;
    } cases[] = {
        {"nothing closed", {}}, {"input closed", {0}},           {"output closed", {1}},
        {"errors closed", {2}}, {"all three closed", {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        folder.empty();
        const std::string source = makeSource("s", 50);
        ProgramSetting setting;
        setting.descriptorLimit = FewestDescriptors;
        setting.closedDescriptors = c.closed;
        ProgramResult result = run({"s", "/S10"}, setting);
        EXPECT_EQ(result.exitCode, 0) << result.out;
        bool outputClosed = false;
        for (int fd : c.closed) outputClosed = outputClosed || fd == 1;
        EXPECT_EQ(result.out, outputClosed ? "" : splitOutput({0, 20, 40, 60, 80, 100, 100}));
        expectParts("s", numbered("s", 1, 5, 1), source);
    }
}
