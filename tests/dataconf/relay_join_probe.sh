#!/usr/bin/env bash
# The test relay's rules for participants that fall silent, join late or
# come back, checked by a probe with bare participants; the relay must then
# end cleanly and say what it did.
#   relay_join_probe.sh RELAY PROBE WORK_DIR
set -euo pipefail
relay=$1 probe=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
mkfifo "$work/port"
"$relay" --participants 2 --pcap "$work/relay.pcap" --seconds 60 --silence-limit 3 \
  > "$work/port" 2> "$work/relay.log" &
relay_pid=$!
exec 3< "$work/port"
read -r -t 30 port <&3 || { echo "the relay gave no port"; cat "$work/relay.log"; exit 1; }
"$probe" "$port" || { kill "$relay_pid" 2> /dev/null; cat "$work/relay.log"; exit 1; }
wait "$relay_pid" || { echo "the relay failed:"; cat "$work/relay.log"; exit 1; }
for line in "participant 2 silent for 3.0 s, taken as gone" "participant 3 joined after the start" \
  "participant 2 joined after the start" "participant 3 sent the registry's 3 PDUs" \
  "participant 2 sent the registry's 3 PDUs" "participant 4 joined after the start" \
  "participant 4 sent the registry's 4 PDUs" "4 participants (0 taken as gone)"; do
  grep -qF "$line" "$work/relay.log" || { echo "the relay's log lacks \"$line\":"; cat "$work/relay.log"; exit 1; }
done
echo "relay join probe: the relay ended cleanly"
