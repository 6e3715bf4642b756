#!/usr/bin/env bash
# Runs a cross-process check with the test relay losing, on purpose, the
# first control datagram of each kind each way with each participant
# (RTC_RELAY_DROP_FIRST_CONTROL=1, dataconf_relay.h): the check must pass
# all the same, since every control exchange is said again until it is
# answered, and every relay it ran must say that it lost some (else the
# run showed nothing of the repeats).
#   control_loss.sh WORK_DIR CHECK [CHECK's arguments...]
# WORK_DIR is where CHECK writes its files (it is among CHECK's
# arguments): each relay*.log below it is read.
set -euo pipefail
work=$1
shift
RTC_RELAY_DROP_FIRST_CONTROL=1 "$@"
logs=$(find "$work" -name 'relay*.log' | sort)
[ -n "$logs" ] || { echo "control loss: no relay log under $work"; exit 1; }
for log in $logs; do
  if ! grep -qE '^relay: lost on purpose: .* [1-9][0-9]* received, [1-9][0-9]* sent$' "$log"; then
    echo "control loss: the relay of $log lost no control datagram on purpose:"
    tail -5 "$log"
    exit 1
  fi
done
echo "control loss: passed with $(echo "$logs" | wc -l) relay(s) losing the first control datagram of each kind"
