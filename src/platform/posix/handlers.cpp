/*
 * Fills a sigaction whose SA_SIGINFO flag makes the system call the three-argument handler form.
 */
#include "platform/posix/handlers.h"

bool installHandler(int signal, void (*handler)(int, siginfo_t*, void*)) {
    struct sigaction action {};
    action.sa_sigaction = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO;
    return sigaction(signal, &action, nullptr) == 0;
}
