// The time the program has to end after the first stop request of a split, which a test of the
// stop has to allow for.
#pragma once

// A read or a write that the kernel holds (an NFS hard mount, a FUSE server that ignores
// interrupts) never returns for a handled signal; when this time is up after the first stop
// request, the process ends with -1 all the same. The end cannot free a wait that not even
// SIGKILL interrupts (a FUSE request that its server has taken): the process stays in it.
inline constexpr int StopGraceSeconds = 5;
