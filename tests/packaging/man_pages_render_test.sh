#!/bin/bash
# Every manual page renders without a warning from man or groff, has the
# sections a reader looks for, and gives whatis a NAME line it can index.
set -u

for tool in man lexgrog; do
  if ! command -v "$tool" >/dev/null; then
    echo "FAIL: $tool is missing (Debian packages man-db and groff-base)"
    exit 1
  fi
done

status=0
for page in "$@"; do
  warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  if [[ -n $warnings ]]; then
    echo "FAIL: $page renders with warnings:"
    echo "$warnings"
    status=1
  fi
  if ! lexgrog "$page" >/dev/null 2>&1; then
    echo "FAIL: $page: whatis cannot read its NAME section"
    status=1
  fi
  for section in NAME SYNOPSIS DESCRIPTION FILES SECURITY "SEE ALSO"; do
    if ! grep -qx "\.SH \"\?$section\"\?" "$page"; then
      echo "FAIL: $page has no $section section"
      status=1
    fi
  done
done
[[ $status == 0 ]] && echo "ok: $# manual pages"
exit $status
