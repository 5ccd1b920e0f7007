// The exit statuses with which the fault shim (its check at load, fault_shim_settings.cpp) ends
// the process it is loaded into before the program's main, for the tests that tell them from
// the program's own.
#pragma once

// FAULT_SHIM_REFUSE names calls, and no seccomp filter can be set up here.
inline constexpr int ShimCannotRefuse = 97;
// A FAULT_SHIM_ variable, call or refused call that the shim does not know.
inline constexpr int ShimRefusesSetting = 96;
