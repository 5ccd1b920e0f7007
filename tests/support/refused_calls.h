// A seccomp filter that makes the system refuse some of its calls with EPERM, as a sandbox's
// may: for the tests of a program that must neither spin nor hang when its calls are refused.
// It is set up in the process that calls refuseCallsWithSeccomp, for it and all it starts, for
// good. The tests reach it through system_probes.h; the fault shim, built apart, includes it.
#pragma once

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

// The numbers are those of the architecture the test is built for (a 32-bit x86 program's differ
// from a 64-bit one's): the filter checks it first, and ends a process that calls in with another.
#if defined(__x86_64__)
inline constexpr unsigned FilterArch = AUDIT_ARCH_X86_64;
#elif defined(__i386__)
inline constexpr unsigned FilterArch = AUDIT_ARCH_I386;
#elif defined(__aarch64__)
inline constexpr unsigned FilterArch = AUDIT_ARCH_AARCH64;
#else
inline constexpr unsigned FilterArch = 0;
#endif
#if defined(SECCOMP_RET_KILL_PROCESS)
inline constexpr unsigned FilterKill = SECCOMP_RET_KILL_PROCESS;
#else
inline constexpr unsigned FilterKill = SECCOMP_RET_KILL;
#endif

struct RefusableCall {
    const char* name;
    long numbers[2];  // -1: none; a 32-bit system has a second form with 64-bit times
};

inline constexpr RefusableCall RefusableCalls[] = {
    {"rt_sigtimedwait",
     {SYS_rt_sigtimedwait,
#if defined(SYS_rt_sigtimedwait_time64)
      SYS_rt_sigtimedwait_time64
#else
      -1
#endif
     }},
    {"pselect",
     {SYS_pselect6,
#if defined(SYS_pselect6_time64)
      SYS_pselect6_time64
#else
      -1
#endif
     }},
    {"tgkill", {SYS_tgkill, -1}},
    {"alarm",
     {SYS_setitimer,
#if defined(SYS_alarm)
      SYS_alarm
#else
      -1
#endif
     }},
};

// Whether every name in the list, separated by commas, is one that refuseCallsWithSeccomp knows; an empty
// name (an empty list) refuses nothing.
inline bool knowsRefusableCalls(const char* names) {
    for (const char* name = names;; ++name) {
        size_t size = strcspn(name, ",");
        bool known = size == 0;
        for (const RefusableCall& call : RefusableCalls)
            if (strlen(call.name) == size && strncmp(name, call.name, size) == 0) known = true;
        if (!known) return false;
        name += size;
        if (*name == '\0') return true;
    }
}

// Refuses the calls named, separated by commas: rt_sigtimedwait, pselect, tgkill, and alarm
// (setitimer with it). False where no filter can be set up.
inline bool refuseCallsWithSeccomp(const char* names) {
    constexpr unsigned Refuse = SECCOMP_RET_ERRNO | EPERM;
    struct sock_filter program[64];
    unsigned short length = 0;
    program[length++] = BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch));
    program[length++] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, FilterArch, 1, 0);
    program[length++] = BPF_STMT(BPF_RET | BPF_K, FilterKill);
    program[length++] = BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr));
#if defined(__x86_64__)
    // The x32 calls share the architecture's code and have numbers of their own.
    program[length++] = BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000, 0, 1);
    program[length++] = BPF_STMT(BPF_RET | BPF_K, FilterKill);
#endif
    for (const RefusableCall& call : RefusableCalls) {
        const char* at = strstr(names, call.name);
        size_t size = strlen(call.name);
        if (at == nullptr || (at[size] != '\0' && at[size] != ',')) continue;
        for (long number : call.numbers) {
            if (number < 0) continue;
            program[length++] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(number), 0, 1);
            program[length++] = BPF_STMT(BPF_RET | BPF_K, Refuse);
        }
    }
    program[length++] = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
    struct sock_fprog filter = {length, program};
    return FilterArch != 0 && prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}
