#include "cli/run_flow.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    if (!setUpProcess()) return -1;
    return runKavren(argc, argv);
}
