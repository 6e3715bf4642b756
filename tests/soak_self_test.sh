#!/usr/bin/env bash
# The soak's own test (scripts/soak.sh with RTC_SOAK_GROWER), short: a
# soak of three 6-s minutes that settles after the first, watching only
# the grower, once for each kind of grower and all at once. A process that
# grows in memory, descriptors or threads must fail it, naming what grew;
# one that leaves halfway must fail it as not judged; a steady one must
# pass. So a soak whose looks stopped judging (a growth missed, a process
# let go unjudged) fails here, not after an hour on a stalled machine.
#   soak_self_test.sh SOURCE_ROOT
set -euo pipefail
root=$(cd "${1:?usage: soak_self_test.sh SOURCE_ROOT}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
kinds=(steady rss fds threads quitter)
pids=()
for kind in "${kinds[@]}"; do
  RTC_SOAK_CALL=0 RTC_SOAK_CONF=0 RTC_SOAK_GROWER=$kind RTC_SOAK_MINUTE_S=6 RTC_SOAK_SETTLE_MINUTES=1 \
    RTC_SOAK_OUT="$work/$kind" "$root/scripts/soak.sh" 3 >"$work/$kind.log" 2>&1 &
  pids+=($!)
done
failures=()
for i in "${!kinds[@]}"; do
  kind=${kinds[i]}
  rc=0
  wait "${pids[i]}" || rc=$?
  log=$work/$kind.log
  case $kind in
    steady) want_rc=0 want="nothing grew after minute 1 in any of the 1 processes" ;;
    rss) want_rc=1 want="grew after minute 1: minute 2, grower: rss [0-9]+ -> [0-9]+ kB, fds ([0-9]+) -> \\1," ;;
    fds) want_rc=1 want="grew after minute 1: minute 2, grower: .*fds [0-9]+ -> [0-9]+, threads ([0-9]+) -> \\1$" ;;
    threads) want_rc=1 want="grew after minute 1: minute 2, grower: .*, fds ([0-9]+) -> \\1, threads [0-9]+ -> [0-9]+$" ;;
    quitter) want_rc=1 want="judged 0 of the 1 processes it started; not judged at minute 3 against minute 1: grower" ;;
  esac
  if [ "$rc" != "$want_rc" ] || ! grep -qE "$want" "$log"; then
    failures+=("grower $kind: exit $rc (wanted $want_rc), no line matching '$want'; the soak said: $(tr '\n' '|' <"$log")")
  else
    echo "grower $kind: exit $rc: $(grep -E "$want" "$log" | head -1)"
  fi
done
if [ ${#failures[@]} -gt 0 ]; then
  printf 'FAIL: %s\n' "${failures[@]}"
  exit 1
fi
echo "the soak judges its growers: growth and a process gone unjudged fail it, a steady process passes"
