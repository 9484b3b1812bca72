#pragma once

namespace kv {

// Whether the processor has AVX2, so the bulk cipher kernels may use it.
// The processor alone decides; tests that compare the kernels call them one
// at a time (engine/cipher/many_kernels.h).
bool simdAvailable();

}  // namespace kv
