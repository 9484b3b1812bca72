# Shared by the scripts: the project root and a configure-and-build helper.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

# KV_CCACHE=OFF in the environment builds without the compiler cache.
ccache_option=("-DKV_CCACHE=${KV_CCACHE:-ON}")

# build_tree DIR [CMAKE ARGS...]: configure (once) and build with Ninja.
build_tree() {
  local dir=$1
  shift
  cmake -S "$root" -B "$dir" -G Ninja "${ccache_option[@]}" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}
