// The prompt under the smallest limit of open descriptors that a split needs: what the
// question opens of the terminal is closed before the split opens the source and its parts.
#include <gtest/gtest.h>

#include <string>

#include "expected_text.h"
#include "terminal_fixture.h"

namespace {

class TerminalDescriptors : public Terminal {};

}  // namespace

// With standard output in a file the question is shown on the terminal too, on a descriptor of
// its own; the key window opens the terminal again for the answer. Five descriptors are what
// the split needs (the three standard ones, and the two that opening the source takes at
// once): one kept open by the prompt would leave the source unopened.
TEST_F(TerminalDescriptors, ThePromptLeavesEveryOtherDescriptorFree) {
    if (TestingWin32) GTEST_SKIP() << "POSIX descriptors";
    TerminalSession session;
    ASSERT_TRUE(session.start(inShell("exec > out 3>&- 4>&-; ulimit -n 5 || exit 99; \"$0\" \"$@\"", {"s", "/S10"}),
                              folder.path()));
    ASSERT_TRUE(session.waitFor(Question)) << session.output();
    ASSERT_TRUE(session.waitForRawMode());
    session.type("y");
    int status = session.waitExit();
    if (status == 99) GTEST_SKIP() << "the shell cannot lower its limit of descriptors";
    EXPECT_EQ(status, 0) << readWholeFile(folder / "out");
    EXPECT_EQ(readWholeFile(folder / "out"), Question + "Y\n" + splitOutput({0, 20, 40, 60, 80, 100, 100}));
    std::string joined;
    for (const std::string& name : parts()) joined += readWholeFile(folder / name);
    EXPECT_EQ(parts(), numbered("s", 1, 5, 1));
    EXPECT_TRUE(joined == source) << "the joined parts differ from the source";
}
