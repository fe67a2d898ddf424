#!/usr/bin/env bash
# The units of examples/systemd as systemd reads them: copies whose programs are the build's
# pass `systemd-analyze verify`, every service scores an exposure of 4.0 or less in
# `systemd-analyze security --offline=true`, the sysusers.d file makes every user and group
# the units name, the example station file sets every variable they use, and each service's
# command line, expanded as systemd expands it with the station's folders moved into a
# scratch folder and under the unit's UMask (whatever the caller's), does its job on the
# example logger file; the metrics file it writes is one the node exporter's user may read.
# Arguments: the source folder, the tarvimox and ddf programs, the folder of the man pages.
set -u
src=$1 tarvimox=$(realpath "$2") ddf=$(realpath "$3") pages=$4
units=$src/examples/systemd
if ! command -v systemd-analyze >/dev/null; then
  echo "systemd-analyze not found: the units are not checked (apt-get install systemd)"
  [ -n "${CI:-}" ] && exit 1
  exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() { echo "FAILED: $*"; failed=$((failed + 1)); }

# The units with the build's programs; their man pages where man looks for them.
mkdir -p "$scratch/units" "$scratch/man/man1"
for f in "$units"/*@.service "$units"/*@.timer; do
  sed -e "s#/usr/bin/tarvimox#$tarvimox#" -e "s#/usr/bin/ddf#$ddf#" "$f" >"$scratch/units/$(basename "$f")"
done
cp "$pages"/*.1 "$scratch/man/man1/"
man=--man=no
command -v man >/dev/null && man=--man=yes
services=("$scratch"/units/*.service)
[ ${#services[@]} -eq 3 ] || fail "expected three services, found ${#services[@]}"
for f in "$scratch"/units/*; do
  out=$(cd "$scratch" && MANPATH=$scratch/man systemd-analyze verify "$man" "$f" 2>&1) || fail "verify $(basename "$f"): $out"
  [ -z "$out" ] || fail "verify $(basename "$f") says: $out"
  # A timer starts the service of its own name.
  case $f in *.timer) [ -e "${f%.timer}.service" ] || fail "$(basename "$f") has no service" ;; esac
done
for f in "${services[@]}"; do
  line=$(systemd-analyze security --offline=true "$f" 2>&1 | grep 'Overall exposure level')
  level=$(sed -n 's/.*: \([0-9.]*\) .*/\1/p' <<<"$line")
  if [ -z "$level" ] || ! awk -v l="$level" 'BEGIN { exit !(l <= 4.0) }'; then
    fail "$(basename "$f"): exposure '${level:-none}' ($line), more than 4.0"
  else
    echo "$(basename "$f"): exposure $level"
  fi
done

# Every user and group named is made by the sysusers.d file (into a root of its own).
mkdir -p "$scratch/root/etc"
out=$(systemd-sysusers --root="$scratch/root" "$units/tarvimox.sysusers" 2>&1) || fail "systemd-sysusers: $out"
for name in $(sed -n 's/^\(User\|Group\)=//p; s/^SupplementaryGroups=//p' "$units"/*.service | tr ' ' '\n' | sort -u); do
  grep -q "^$name:" "$scratch/root/etc/passwd" "$scratch/root/etc/group" 2>/dev/null ||
    fail "the units name $name, which tarvimox.sysusers does not make"
done
grep -q '^tarvimox:x:[0-9]*:[0-9]*:.*:/var/lib/tarvimox:' "$scratch/root/etc/passwd" ||
  fail "no user tarvimox with the home /var/lib/tarvimox: $(cat "$scratch/root/etc/passwd" 2>/dev/null)"

# Every variable the units use is set by the example station file.
for var in $(grep -ho '\${\?[A-Z_]*}\?' "$units"/*.service | tr -d '${}' | sort -u); do
  grep -q "^$var=" "$units/lb480.conf" || fail "lb480.conf does not set $var"
done

# The services' command lines on a scratch station: the station file's values split as
# systemd splits them (${X} one word, $X the words of X), its folders and the exporter's
# moved into the scratch folder, %i the station.
st=$scratch/var/lib/tarvimox/lb480
textfile=$scratch/var/lib/prometheus/node-exporter
mkdir -p "$st" "$textfile"
declare -A env
while IFS= read -r l; do
  case $l in '#'* | '') continue ;; esac
  env[${l%%=*}]=${l#*=}
done < <(sed "s#/var/lib/#$scratch/var/lib/#g" "$units/lb480.conf")
cp "$src/examples/lb480_example.csv" "${env[CSV]}"
"$ddf" create "${env[BASE]}_2025" --year 2025 --channels "${env[CHANNELS]}" --sampling 10s >/dev/null ||
  fail "ddf create of the example station"
# The umask a service runs with: its UMask=, else systemd's default for a system service.
unitUmask() {
  local u
  u=$(sed -n 's/^UMask=//p' "$scratch/units/$1")
  echo "${u:-0022}"
}
run() {  # the unit file's ExecStart, expanded and run under its umask; its exit status
  local words=() w
  read -r -a raw <<<"$(sed -n "s/^ExecStart=//p" "$scratch/units/$1" | sed -e "s/%i/lb480/g" -e "s#/var/lib/#$scratch/var/lib/#g")"
  for w in "${raw[@]}"; do
    if [[ $w =~ ^\$\{([A-Z_]+)\}$ ]]; then words+=("${env[${BASH_REMATCH[1]}]}")
    elif [[ $w =~ ^\$([A-Z_]+)$ ]]; then read -r -a more <<<"${env[${BASH_REMATCH[1]}]}"; words+=("${more[@]}")
    else words+=("$w"); fi
  done
  (umask "$(unitUmask "$1")" && NO_COLOR=1 exec "${words[@]}") >"$scratch/out" 2>&1
}
umask 0077  # a caller's tight umask must not decide the modes of what the units write
run tarvimox@.service || fail "tarvimox@.service's command: $(cat "$scratch/out")"
run ddf-next-year@.service || fail "ddf-next-year@.service's command: $(cat "$scratch/out")"
years=("${env[BASE]}"_*.ddf)
[ ${#years[@]} -ge 2 ] || fail "ddf-next-year@.service made no data set of next year: ${years[*]}"
run ddf-check@.service
rc=$?
[ "$rc" -le 3 ] || fail "ddf-check@.service's command: exit $rc: $(cat "$scratch/out")"
grep -q '^ddf_check_status' "$textfile/tarvimox_lb480.prom" 2>/dev/null ||
  fail "ddf-check@.service wrote no metrics to tarvimox_lb480.prom: $(cat "$scratch/out")"
[ -z "$(find "$textfile" -name '.*')" ] || fail "a file left beside the metrics: $(ls -a "$textfile")"
# The exporter runs as a user of its own (prometheus), neither the file's owner nor in its
# group (root's): it reads the file through the bits for others.
mode=$(stat -c %a "$textfile/tarvimox_lb480.prom" 2>/dev/null)
[ "$mode" = 644 ] || fail "tarvimox_lb480.prom has mode ${mode:-none}, not 644: the node exporter's user cannot read it"

if [ "$failed" -ne 0 ]; then echo "$failed failed"; exit 1; fi
echo "units: verified, scored, their user made, their commands run"
