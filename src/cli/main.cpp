#include "cli/run_flow.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    setUpProcess();
    return runKavren(argc, argv);
}
