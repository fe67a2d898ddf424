#!/usr/bin/env bash
# The bash completion scripts: they parse (bash -n), and typing TAB after the words of a
# table of command lines offers what the table says. Run from a scratch folder holding a
# data set header and a plain file; the second argument is the folder of the ddf program, for
# the channel names of a real data set.
set -u
dir=$1
bin=${2:-}
for script in "$dir"/ddf "$dir"/tarvimox; do
  bash -n "$script" || { echo "$script does not parse"; exit 1; }
done
# shellcheck source=/dev/null
source "$dir/ddf"
# shellcheck source=/dev/null
source "$dir/tarvimox"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
touch LB_2025.ddf LB_2025.1 LB_2026.ddf notes.txt
mkdir sub && touch sub/LB_2025.ddf

passed=0 failed=0
# expect "WANTED OFFERS" FUNCTION WORD... : the last word is the one being completed.
expect() {
  local want=$1 fn=$2
  shift 2
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  "$fn" 2>/dev/null
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')
  got=${got% }
  if [ "$got" = "$want" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $* -> '$got', wanted '$want'"
  fi
}

expect "--help --version check create dump help info next-year plot report" _ddf ddf ""
expect "dump" _ddf ddf du
expect "--version" _ddf ddf --v
expect "LB_2025 LB_2026 sub/" _ddf ddf info ""
expect "LB_2025 LB_2026" _ddf ddf dump L
expect "LB sub/" _ddf ddf check ""
expect "LB" _ddf ddf next-year L
expect "LB sub/" _ddf ddf report LB ""
expect "sub" _ddf ddf report LB -o ""
expect "--spark --stuck" _ddf ddf report LB --s
expect "" _ddf ddf report LB --title ""
expect "LB_2025 LB_2026" _ddf ddf create x --like L
expect "--max --max-age --max-gaps" _ddf ddf check LB --max
expect "prometheus" _ddf ddf check LB --format p
expect "--output" _ddf ddf check LB --o
expect "notes.txt" _ddf ddf check LB --output n
expect "--channel" _ddf ddf dump LB_2025 --ch
expect "--from" _ddf ddf plot LB_2025 --fr
expect "-o" _ddf ddf plot LB_2025 -o
expect "--channels --code --comment" _ddf ddf create x --c
expect "f4 u2 u3 u4" _ddf ddf create x --code ""
expect "" _ddf ddf create x --year ""
expect "plot" _ddf ddf help p
expect "report" _ddf ddf help r
expect "notes.txt" _ddf ddf plot LB_2025 -o n
expect "--help --version" _tarvimox tarvimox --
expect "notes.txt" _tarvimox tarvimox n
expect "LB" _tarvimox tarvimox notes.txt L
expect "sub/" _tarvimox tarvimox notes.txt s
expect "sub/LB" _tarvimox tarvimox notes.txt sub/
expect "LB_2025.1 LB_2025.ddf LB_2026.ddf" _tarvimox tarvimox notes.txt LB long.csv L
expect "1 2 3 4 5 6" _tarvimox tarvimox a b c d ""
expect "" _tarvimox tarvimox a b c d 4 ""

if [ -n "$bin" ]; then
  PATH=$bin:$PATH
  ddf create ST_2025 --start 2025-01-01T00:00:00 --length 2 --channels 3 --names "Batt,Solar panel,T" >/dev/null
  expect "1 2 3 Batt Solar panel T" _ddf ddf dump ST_2025 --channel ""
  expect "Solar panel" _ddf ddf plot ST_2025 --channel S
  # Only words that pick their channel: a name that is another channel's number, or that two
  # channels share, would pick something else.
  ddf create ST_2026 --start 2026-01-01T00:00:00 --length 2 --channels 4 --names "3,Solar,Solar,T" >/dev/null
  expect "1 2 3 4 T" _ddf ddf dump ST_2026 --channel ""
  # A station's limits and sparkline name the channels of its newest data set.
  expect "1= 2= 3= 4= T=" _ddf ddf check ST --min ""
  expect "T=" _ddf ddf check ST --max T
  expect "" _ddf ddf check ST --max T=
  expect "1 2 3 4 T" _ddf ddf report ST -o pages --spark ""
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
