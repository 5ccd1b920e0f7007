#include "cli/run_flow.h"
#include "platform/platform.h"

namespace {

int enter(int argc, EntryArgument** argv) {
    if (!setUpProcess()) return -1;
    const char* const* arguments = takeArguments(argc, argv);
    if (arguments == nullptr) return -1;
    return runKavren(argc, arguments);
}

}  // namespace

// The C runtime's entry: on Win32 the wide one, whose arguments are as typed (takeArguments).
#if defined(_WIN32)
int wmain(int argc, wchar_t** argv) { return enter(argc, argv); }
#else
int main(int argc, char** argv) { return enter(argc, argv); }
#endif
