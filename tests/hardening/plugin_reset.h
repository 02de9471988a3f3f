// Puts every piece of the plug-in's global state back as it is at load and
// gives back every device object the plug-in holds, so that one process can
// run many independent sessions (test episodes, fuzzer inputs) and check
// afterwards that nothing was left alive.
#pragma once

namespace pgfx::hardening {

// Call while the device the plug-in captured (if any) is still alive.
void ResetPluginState();

}  // namespace pgfx::hardening
