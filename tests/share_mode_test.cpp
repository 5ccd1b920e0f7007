// The built program while another program opens its source: on Win32 the source is shared with
// readers only, so that nobody writes the file that the parts are cut from during the split.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "expected_text.h"
#include "program_run.h"
#include "split_program.h"
#include "tested_program.h"

namespace {

// A helper beside kavren.exe (tests/win32/source_writer.cpp) runs the split, holds it once it
// has the source open, and tries to open the source to write it and to read it. The source is
// large enough that the split's output, a percentage line a pass, fills its 4096-byte buffer,
// which shows the source open, long before the end, and is then more than a pipe holds.
TEST_F(SplitProgram, TheSourceIsSharedWithReadersOnly) {
    if (!TestingWin32) GTEST_SKIP() << "Win32 share modes: POSIX has none, an open file may always be opened again";
    std::string source = makeSource("s", size_t{32} << 20);
    const std::vector<std::string> kavren = programCommand();
    const std::string writer = (std::filesystem::path(kavren.back()).parent_path() / "source_writer.exe").string();
    ProgramSetting setting;
    setting.directory = folder.path();
    setting.program = kavren.front();
    ProgramResult result = runKavrenProgram({writer, "s", kavren.back(), "/F", "s", "/N4"}, setting);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(comparableOutput(result.err), "a writer was refused\na reader was let in\n");
    EXPECT_EQ(result.exitCode, 0);
    std::string out = comparableOutput(result.out);
    const std::string done = "\n\nDone.\n";
    EXPECT_TRUE(out.size() > done.size() && out.compare(out.size() - done.size(), done.size(), done) == 0)
        << out.substr(out.size() > 200 ? out.size() - 200 : 0);
    expectParts("s", numbered("s", 1, 4, 1), source);
}

}  // namespace
