#!/usr/bin/env bash
# The relay's corrupt mode against the cross-process runs: the screen share
# of two participants the media layer drives (damage for the whole run, by
# the clock), the same two exchanging their messages through the media
# layer's data channel, half of them encrypted (damage throughout, by frame
# number), and the three core participants of the relay's own end-to-end
# test (damage over a window of frame numbers). Each run must
# pass its own checks as it does undamaged (every message, mirror and
# picture whole, the share decoded), no process may stop or leak (the
# sanitizers' exit codes), the relay must have sent damage of every kind,
# and every participant's log must name what it dropped.
#   corrupt_survival.sh RELAY PARTICIPANT EXPORT_PARTICIPANT PCAP_CHECK SRTP_CHECK WORK_DIR
set -euo pipefail
relay=$1 participant=$2 export_participant=$3 pcap_check=$4 srtp_check=$5 work=$6
here=$(dirname "$0")
rm -rf "$work" && mkdir -p "$work"

# Damage of every kind, and drops named by every participant of the run.
check_run() {
  local dir=$1 participants=$2
  local counts
  counts=$(grep "damaged frames sent" "$dir/relay.log") || { echo "$dir: the relay sent no damage"; exit 1; }
  echo "$counts"
  for kind in truncated random oversized-length wrong-type cursor-mask registry-length key-digits \
    annotation-garbage; do
    echo "$counts" | grep -qE "(: |, )$kind [1-9]" || { echo "$dir: no damaged frame of kind $kind"; exit 1; }
  done
  local n dropped=0 line
  for n in $(seq 1 "$participants"); do
    line=$(grep -h " dropped: " "$dir/participant_$n.log") || { echo "$dir: participant $n names no drops"; exit 1; }
    echo "$line"
    # Every number on the line: what this endpoint dropped, by cause.
    for v in $(echo "${line#*dropped: }" | grep -oE '[0-9]+'); do dropped=$((dropped + v)); done
  done
  [ "$dropped" -gt 0 ] || { echo "$dir: the participants dropped nothing of the damage"; exit 1; }
}

"$here/aux_share_end_to_end.sh" "$relay" "$export_participant" "$srtp_check" "$work/share" \
  "--corrupt 0-600 --seed 7" > "$work/share.out" 2>&1 || { cat "$work/share.out"; exit 1; }
check_run "$work/share" 2

"$here/export_end_to_end.sh" "$relay" "$export_participant" "$pcap_check" "$work/media" media \
  "--corrupt-frames 1-100000 --seed 9" > "$work/media.out" 2>&1 || { cat "$work/media.out"; exit 1; }
check_run "$work/media" 2

"$here/relay_end_to_end.sh" "$relay" "$participant" "$pcap_check" "$work/relay" \
  "--corrupt-frames 200-6000 --seed 11" > "$work/relay.out" 2>&1 || { cat "$work/relay.out"; exit 1; }
check_run "$work/relay" 3
echo "corrupt survival: every run whole under damaged frames, every participant named its drops"
