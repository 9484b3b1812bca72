# Precompiled headers, where measuring showed they pay: a precompiled
# header costs seconds to build and is read by every file of its target,
# so it pays only for a target of many files that all include the header.
# (CLI11 and Qt do not: the time of a CLI11 file is spent generating its
# code, not parsing it, and the Qt targets have too few files.)

# GoogleTest and the standard headers every test file uses.
function(kv_precompile_gtest target)
  target_precompile_headers(${target} PRIVATE
    <gtest/gtest.h> <string> <vector> <memory> <filesystem> <functional> <cstdint>)
endfunction()
