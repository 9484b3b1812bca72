#pragma once

#include <cstddef>

#include "engine/cipher/block_bytes.h"

namespace kv {

class Gost;
class Idea;
class Rc5;

// The two kernels behind the bulk paths of GOST, IDEA and RC5, one at a time.
// encryptMany and decryptMany take the AVX2 kernel where the processor has
// it (simdAvailable) and the portable one for the blocks it leaves; these
// entry points let both be checked against each other on one machine.

// out[i] = encrypt(in[i]) (or decrypt) for i < n, by the portable kernel
// alone; `in` and `out` may be the same array.
void portableMany(const Gost& cipher, const block::Words* in, block::Words* out, size_t n, bool encrypting);
void portableMany(const Idea& cipher, const block::Words* in, block::Words* out, size_t n, bool encrypting);
void portableMany(const Rc5& cipher, const block::Words* in, block::Words* out, size_t n, bool encrypting);

// The same by the AVX2 kernel, for whole groups only (8 blocks for GOST and
// RC5, 16 for IDEA): returns how many blocks it did, n rounded down to a whole
// group, and leaves the rest untouched. Returns 0 and does nothing where the
// processor lacks AVX2.
size_t avx2Many(const Gost& cipher, const block::Words* in, block::Words* out, size_t n, bool encrypting);
size_t avx2Many(const Idea& cipher, const block::Words* in, block::Words* out, size_t n, bool encrypting);
size_t avx2Many(const Rc5& cipher, const block::Words* in, block::Words* out, size_t n, bool encrypting);

}  // namespace kv
