// What the program makes sure of before it splits: a pipe's end for each standard descriptor it
// was started without, and the thread that takes the console events. When it cannot have
// them, it ends with -1 before it opens anything, and no part is made.
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "expected_text.h"
#include "split_program.h"
#include "tested_program.h"

namespace {

class StartUp : public SplitProgram {};

}  // namespace

// A standard descriptor that the program was started without would be taken by the source or a
// part, and console text would go into it: when not even a pipe can fill it (every descriptor
// of the process taken), the program ends before anything is opened.
TEST_F(StartUp, WithoutAPipeForAClosedStandardDescriptorNothingIsOpened) {
    if (TestingWin32) GTEST_SKIP() << NoShim;
    for (int closed : {0, 1, 2}) {
        SCOPED_TRACE("descriptor " + std::to_string(closed) + " closed");
        folder.empty();
        makeSource("s", 10000);
        ProgramSetting setting;
        setting.closedDescriptors = {closed};
        std::map<std::string, long> counts;
        ProgramResult result = runWithShim({"s", "/S1000"},
                                           {"FAULT_SHIM_PATH=s", "FAULT_SHIM_CALL=pipe", "FAULT_SHIM_AT=1",
                                            "FAULT_SHIM_ERRNO=" + std::to_string(EMFILE)},
                                           &counts, setting);
        EXPECT_EQ(result.exitCode, 255);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(counts["pipe"], 1) << "the start-up asked for no pipe";
        EXPECT_EQ(counts["open"], 0) << "the source was opened";
        EXPECT_EQ(namesStartingWith(folder.path(), "s_"), std::vector<std::string>{});
    }
}

// The console events are taken by a thread of their own during the split: a system that will
// not start it (too many threads) ends the run before the split, with the program's words.
TEST_F(StartUp, ASignalThreadThatCannotStartEndsTheRunBeforeTheSplit) {
    if (TestingWin32) GTEST_SKIP() << NoShim;
    makeSource("s", 10000);
    std::map<std::string, long> counts;
    ProgramResult result = runWithShim({"s", "/S1000"},
                                       {"FAULT_SHIM_PATH=s", "FAULT_SHIM_CALL=pthread_create", "FAULT_SHIM_AT=1",
                                        "FAULT_SHIM_EVERY=1", "FAULT_SHIM_ERRNO=" + std::to_string(EAGAIN)},
                                       &counts);
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(result.out, "\nERROR: Error initing console.\n");
    EXPECT_GE(counts["pthread_create"], 1) << "no thread was asked for";
    EXPECT_EQ(counts["open"], 0) << "the source was opened";
    EXPECT_EQ(namesStartingWith(folder.path(), "s_"), std::vector<std::string>{});
}
