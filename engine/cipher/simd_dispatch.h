#pragma once

namespace kv {

// Whether the bulk cipher kernels may use AVX2: the processor has it and it
// has not been switched off. The switch is process-wide and exists so that
// tests can run the portable kernels on an AVX2 machine.
bool simdAvailable();
void setSimdAllowed(bool allowed);

}  // namespace kv
