# Shared by the scripts: the project root and a configure-and-build helper.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

# KV_CCACHE=OFF in the environment builds without the compiler cache.
ccache_option=("-DKV_CCACHE=${KV_CCACHE:-ON}")

# configure_tree DIR [CMAKE ARGS...]: configure a Ninja tree of the project
# quietly (what went wrong is shown when it fails).
configure_tree() {
  local dir=$1
  shift
  local log
  log=$(mktemp)
  if ! cmake -S "$root" -B "$dir" -G Ninja "${ccache_option[@]}" "$@" >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    return 1
  fi
  rm -f "$log"
}

# build_tree DIR [CMAKE ARGS...]: configure and build with Ninja.
build_tree() {
  local dir=$1
  shift
  configure_tree "$dir" "$@"
  cmake --build "$dir" -j "$jobs"
}
