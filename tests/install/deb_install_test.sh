#!/usr/bin/env bash
# The Debian package as a user gets it: built by CPack from this build
# tree, unpacked into a scratch root to check its layout, then (as root)
# installed with apt-get, used, and purged again.
#
#   deb_install_test.sh BUILD_DIR
set -euo pipefail

build=$(cd "$1" && pwd)
scratch=$(mktemp -d /tmp/kv-deb-test-XXXXXX)
installed=0
cleanup() {
  if ((installed)); then apt-get purge -y -qq korvessan >/dev/null 2>&1 || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# --- the package -------------------------------------------------------
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack did not build the package"; }
deb=$(ls "$scratch"/out/korvessan_*.deb)
dpkg-deb -f "$deb" Package | grep -qx korvessan || fail "package name"
grep -q "libqt6widgets6" <(dpkg-deb -f "$deb" Depends) || fail "Depends lacks the shared libraries: $(dpkg-deb -f "$deb" Depends)"

# --- its layout ----------------------------------------------------------
root="$scratch/root"
dpkg-deb -x "$deb" "$root"
arch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
expected=(
  usr/bin/korvessan
  usr/bin/korvessan-cli
  "usr/lib/$arch/korvessan/libkvprocs.so"
  usr/libexec/korvessan/korvessan-shell
  usr/libexec/korvessan/korvessan-register
  usr/share/doc/korvessan/copyright
  usr/share/doc/korvessan/changelog.gz
  usr/share/doc/korvessan/README.md
  usr/share/doc/korvessan/user-guide.md
  usr/share/applications/korvessan.desktop
  usr/share/mime/packages/korvessan.xml
  usr/share/icons/hicolor/scalable/apps/korvessan.svg
  usr/share/icons/hicolor/48x48/apps/korvessan.png
  usr/share/icons/hicolor/scalable/mimetypes/application-x-korvessan-encrypted.svg
  usr/share/icons/hicolor/48x48/mimetypes/application-x-korvessan-key.png
  usr/share/man/man1/korvessan.1.gz
  usr/share/man/man1/korvessan-cli.1.gz
  usr/share/bash-completion/completions/korvessan-cli
)
for file in "${expected[@]}"; do
  [[ -f "$root/$file" ]] || fail "the package lacks /$file"
done
# Nothing refers to the build folder or the source folder: no run path, no
# embedded path.
source_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
while IFS= read -r -d '' file; do
  if [[ $(head -c 4 "$file" | od -An -c | tr -d ' ') == 177ELF ]]; then
    runpath=$(readelf -d "$file" | grep -E 'RPATH|RUNPATH' || true)
    [[ "$runpath" != *"$build"* ]] || fail "/${file#"$root"/} has a run path into the build folder: $runpath"
  fi
  if grep -qaF "$build" "$file"; then fail "/${file#"$root"/} holds the build folder's path"; fi
  if grep -qaF "$source_root/" "$file"; then fail "/${file#"$root"/} holds the source folder's path"; fi
done < <(find "$root" -type f -print0)
readelf -d "$root/usr/bin/korvessan" | grep -q 'RUNPATH.*\$ORIGIN/\.\./lib/'"$arch"'/korvessan' ||
  fail "korvessan does not find its engine library relative to itself"

# --- installed for real (root only; the sanitizer builds never get here) --
if [[ $(id -u) -ne 0 ]]; then
  echo "not root: the package was checked unpacked, not installed"
  exit 0
fi
if dpkg-query -W -f='${Status}' korvessan 2>/dev/null | grep -q "install ok installed"; then
  fail "a korvessan package is installed already; this test would replace it"
fi
list="$scratch/files.txt"
dpkg-deb -c "$deb" | awk '{print substr($6, 2)}' | grep -v '/$' >"$list"
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq --no-install-recommends "$deb" >"$scratch/apt.log" 2>&1 ||
  { cat "$scratch/apt.log" >&2; fail "apt-get install"; }
installed=1

# Manual pages and the desktop's file types come with it.
man -w korvessan-cli >/dev/null || fail "man does not find korvessan-cli"
grep -q 'application/x-korvessan-encrypted' /usr/share/mime/globs2 || fail "the MIME database lacks the .kvp type"

version=$(/usr/bin/korvessan-cli --version)
[[ "$version" == *"$(dpkg-deb -f "$deb" Version)"* ]] || fail "korvessan-cli --version said: $version"

# One round trip with the installed command line, in a scratch home.
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_DATA_HOME="$scratch/home/.local/share"
mkdir -p "$HOME" "$scratch/work" "$scratch/plain"
head -c 100000 /dev/urandom >"$scratch/work/Report.txt"
printf 'correct horse battery' >"$scratch/pass"
/usr/bin/korvessan-cli encrypt --passphrase-file "$scratch/pass" "$scratch/work/Report.txt" >/dev/null
[[ -f "$scratch/work/Report.kvp" ]] || fail "encrypt wrote no Report.kvp: $(ls "$scratch/work")"
/usr/bin/korvessan-cli decrypt --passphrase-file "$scratch/pass" -d "$scratch/plain" "$scratch/work/Report.kvp" >/dev/null
cmp "$scratch/work/Report.txt" "$scratch/plain/Report.txt" || fail "the round trip changed the file"

# The installed registration tool and shell host find the installed library.
/usr/libexec/korvessan/korvessan-register --desktop "/usr/lib/$arch/korvessan/libkvprocs.so" >/dev/null
menu=$(/usr/libexec/korvessan/korvessan-shell --handler Korvessan --list)
[[ "$menu" == Korvessan*"Encrypt with password"*Wipe ]] || fail "the installed handler's menu: $menu"
/usr/libexec/korvessan/korvessan-register -u --desktop "/usr/lib/$arch/korvessan/libkvprocs.so" >/dev/null

apt-get purge -y -qq korvessan >"$scratch/apt.log" 2>&1 || { cat "$scratch/apt.log" >&2; fail "apt-get purge"; }
installed=0
while IFS= read -r file; do
  [[ ! -e "$file" ]] || fail "$file is still there after the purge"
done <"$list"
echo "package checked, installed, used and purged: $(wc -l <"$list") files"
