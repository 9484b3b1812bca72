#!/bin/bash
# The bash completion of korvessan-cli, in plain bash: the commands and each
# command's long options are those the program's --help lists, every method
# it offers is one the program takes, and option values and arguments
# complete to the right kind of name.
set -u

script=$1
cli=$2
status=0
fail() {
  echo "FAIL: $*"
  status=1
}

# shellcheck source=/dev/null
source "$script" || { echo "FAIL: $script cannot be sourced"; exit 1; }

# The completions of the words given, the last one being completed, sorted,
# one a line.
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  _korvessan_cli
  printf '%s\n' "${COMPREPLY[@]}" | sort
}

# The lines of a --help section, without its title.
help_section() {
  awk -v title="$1" '$0 == title { inside = 1; next } inside && /^[^ ]/ { exit } inside' 
}

expect() {
  local what=$1 expected=$2 actual=$3
  if [[ $expected != "$actual" ]]; then
    fail "$what"$'\n  expected: '"${expected//$'\n'/ }"$'\n  offered:  '"${actual//$'\n'/ }"
  fi
}

commands=$("$cli" --help | help_section "Subcommands:" | awk 'NF { print $1 }' | sort)
[[ -n $commands ]] || fail "korvessan-cli --help lists no commands"
expect "the commands after 'korvessan-cli '" "$commands" "$(complete_words korvessan-cli "")"

for command in $commands; do
  options=$("$cli" "$command" --help | help_section "Options:" |
    grep -oE '^  (-[A-Za-z0-9],)?--[a-z][a-z0-9-]*' | sed 's/.*,//; s/^ *//' | sort)
  expect "the options after 'korvessan-cli $command --'" "$options" \
    "$(complete_words korvessan-cli "$command" --)"
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Every method offered is one keygen takes (settings kept in the scratch
# folder), and there are the twenty numbers and the twenty names.
methods=$(complete_words korvessan-cli keygen -m "")
expect "the number of methods offered" 40 "$(wc -l <<<"$methods")"
for method in $methods; do
  if ! XDG_CONFIG_HOME=$scratch/config HOME=$scratch \
    "$cli" keygen -m "$method" -o "$scratch/key.kvk" -f </dev/null >/dev/null 2>"$scratch/error"; then
    fail "the method '$method' offered is refused: $(cat "$scratch/error")"
  fi
done
expect "the methods after 'encrypt -m gost-c'" $'gost-cbc\ngost-cfb' \
  "$(complete_words korvessan-cli encrypt -m gost-c)"
expect "the values after 'encrypt --compress'" $'always\nauto\nnever' \
  "$(complete_words korvessan-cli encrypt --compress "")"

# Folders for DIR options, any name for file arguments and file options.
mkdir "$scratch/box" "$scratch/box/folder"
touch "$scratch/box/file.kvp"
expect "the names after 'decrypt -d'" "$scratch/box/folder" \
  "$(complete_words korvessan-cli decrypt -d "$scratch/box/")"
expect "the names after 'decrypt --find-key'" "$scratch/box/folder" \
  "$(complete_words korvessan-cli decrypt --find-key "$scratch/box/")"
expect "the names after 'find-key --directory'" "$scratch/box/folder" \
  "$(complete_words korvessan-cli find-key --directory "$scratch/box/")"
both=$'\n'
both="$scratch/box/file.kvp$both$scratch/box/folder"
expect "the file arguments of decrypt" "$both" "$(complete_words korvessan-cli decrypt -f "$scratch/box/")"
expect "the names after 'encrypt -k'" "$both" "$(complete_words korvessan-cli encrypt -k "$scratch/box/")"
expect "the names after 'encrypt -o'" "$both" "$(complete_words korvessan-cli encrypt -o "$scratch/box/")"

# Numbers are typed, not completed.
expect "the values after 'wipe -r'" "" "$(complete_words korvessan-cli wipe -r "")"

[[ $status == 0 ]] && echo "ok: the completion of korvessan-cli"
exit $status
