#!/usr/bin/env bash
# The media layer's main job in one command: installs what is missing,
# builds the release library and the example caller in build/release (no
# sanitizers), and runs calls with audio and video both ways between two
# endpoints over the simulated network: 20 s clean, 20 s at 10 % loss with
# 60 ms jitter, and 35 s whose bandwidth is capped at 1,000 kbit/s, falls to
# 300 kbit/s at 10 s and is free again from 20 s; then 12 s with side A's
# room sending B's voice back while A says nothing, which fails the demo
# when B hears its own voice less than 40 dB down in any second from the
# third on. Prints the reports and where the WAV, Y4M, PNG, pcap, CSV and
# chart files are.
#
# The calls run in real time, as a user would run them: a machine busy past
# its cores starves the endpoints and lowers the figures, so each call's
# report has the machine's load beside it. (CI's calls run on a virtual clock
# instead: tests/call/call_test.sh.)
#
# After the calls, a data conference between endpoint processes on this
# machine (examples/loopback_call/conf_demo.sh): the test relay as the
# conference server, A sharing its screen (1280x720, 10 pictures a second,
# the real screen-share component), B viewing from the start until it is
# killed at 12 s, C viewing from 5 s, away from 15 s to 18 s, a whiteboard,
# remote control and damaged frames from the relay; its report and files go
# to build/demo/dataconf/.
#
#   scripts/demo.sh [extra loopback_call options...]
#
# RTC_JOBS=N caps the parallel build jobs; DEMO_SECONDS=N changes the first
# two calls' length; DEMO=calls runs only the calls, DEMO=dataconf only the data
# conference; the files go to build/demo/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

t0=$(date +%s)
scripts/deps.sh

if command -v ccache >/dev/null 2>&1; then
  export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/rtcmedia-ccache}"
  export CCACHE_BASEDIR="$root"
  export CCACHE_NOHASHDIR=1
fi
jobs=${RTC_JOBS:-$(nproc)}
seconds=${DEMO_SECONDS:-20}

t1=$(date +%s)
demo=${DEMO:-all}
# The test relay plays the data conference's server: the tests' targets are
# configured, and only the caller, the relay and the SRTP checker are built.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DRTC_BUILD_TESTS=ON \
  -DRTC_BUILD_BENCH=OFF -DRTC_WERROR=ON >/dev/null
cmake --build build/release -j "$jobs" --target loopback_call dataconf_relay aux_srtp_dump_check
t2=$(date +%s)

caller=build/release/examples/loopback_call
out=build/demo
mkdir -p "$out"

load() { cut -d' ' -f1-3 /proc/loadavg; }
# The load average is the whole machine's: it is read against all its
# processors, not against the ones this run may use (taskset, a container).
machine() {
  local all mine
  all=$(nproc --all)
  mine=$(nproc)
  if [ "$mine" = "$all" ]; then
    echo "machine: $all processors, load $(load) (1, 5, 15 min, the whole machine's)"
  else
    echo "machine: $all processors, this run may use $mine of them; load $(load) (1, 5, 15 min, the whole machine's)"
  fi
}

run_call() {
  local name=$1
  shift
  echo
  echo "==== call '$name'${*:+: $*} ===="
  echo "$(machine) before the call"
  local code=0
  "$caller" --duration "$seconds" --out "$out/$name" --pcap "$out/$name/call.pcap" \
    --clear-pcap "$out/$name/call_clear.pcap" "$@" || code=$?
  contact_sheets "$out/$name"
  echo "machine: load $(load) (1, 5, 15 min) after the call '$name'"
  return $code
}

# The snapshots a side took of the far side every 2 s, side by side in one
# PNG with their names under them (ImageMagick).
contact_sheets() {
  local dir=$1 side shots
  command -v montage >/dev/null 2>&1 || return 0
  for side in a b; do
    shots=$(ls "$dir/${side}_received_"0*s.png 2>/dev/null || true)
    [ -n "$shots" ] || continue
    # shellcheck disable=SC2086
    montage -label '%t' $shots -depth 8 -tile 6x -geometry '320x180>+4+4' "$dir/${side}_received_sheet.png" \
      2>/dev/null || echo "contact sheet of $dir/${side}_received: montage failed"
  done
}

# Every check that did not hold, one line each; the demo goes on to the
# end and then names the first and fails.
failures=()
call() {
  local name=$1 code=0
  run_call "$@" || code=$?
  [ $code = 0 ] || failures+=("call '$name': the caller exited with $code (its last lines above say why)")
}
# The acoustic loop on side A (--echo) and A silent: all B's loudspeaker
# plays is its own voice back from A's room, less what the echo canceller
# takes out. It runs from the first second of the call (no route change
# comes), so from the third second on every second B speaks in must be
# 40 dB down or more (the room alone takes 12 dB).
echo_call() {
  local name=echo code=0 silent line loss
  mkdir -p "$out/$name"
  silent=$out/$name/a_silent.wav
  sox -D -q -n -r "$("$caller" --device-rate)" -c 1 -b 16 "$silent" trim 0 14
  run_call "$name" "$@" --duration 12 --echo --wav-a "$silent" | tee "$out/$name/report.txt" || code=$?
  if [ $code != 0 ]; then
    failures+=("call '$name': the caller exited with $code (its last lines above say why)")
    return 0
  fi
  line=$(grep '^result: side=B ' "$out/$name/report.txt" || true)
  loss=$(sed -nE 's/.* echo_loss_min_db=([^ ]+).*/\1/p' <<<"$line")
  if ! [[ $loss =~ ^[0-9]+(\.[0-9]+)?$ ]] || ! awk -v l="$loss" 'BEGIN { exit !(l >= 40) }'; then
    failures+=("call '$name': B hears its own voice only ${loss:-n/a} dB down from the third second on (the demo asks for 40 dB)")
  fi
}
if [ "$demo" != dataconf ]; then
  call clean "$@"
  call lossy --loss 10 --jitter 60 "$@"
  # The third call needs its own length: the cap falls at 10 s, lifts at
  # 20 s, and the picture has 15 s to come back.
  call bandwidth --net-profile 0:1000,10:300,20:0 --duration 35 "$@"
  echo_call "$@"
fi
t3=$(date +%s)
if [ "$demo" != calls ]; then
  echo
  echo "==== data conference: screen share A -> B, C through the relay ===="
  echo "$(machine) before the conference"
  # The report names each check it did not meet ("FAILED"); the demo goes on.
  if ! examples/loopback_call/conf_demo.sh "$caller" build/release/tests/dataconf_relay "$out/dataconf"; then
    first=$(grep -m1 'FAILED' "$out/dataconf/report.txt" 2>/dev/null | sed 's/^ *//' || true)
    failures+=("data conference: ${first:-an endpoint or the relay failed (see $out/dataconf/report.txt)}")
  fi
  echo "machine: load $(load) (1, 5, 15 min) after the conference"
fi
t4=$(date +%s)

[ "$demo" = dataconf ] || cat <<TEXT

==== files ====
$out/clean/, $out/lossy/, $out/bandwidth/ and $out/echo/ each hold (echo/ also
its silent a_silent.wav and its report.txt; b_speaker.wav there is B's own
voice as A's room and echo canceller sent it back):
  a_mic.wav, b_mic.wav          what each side's microphone spoke
  a_speaker.wav, b_speaker.wav  what each side's loudspeaker played
  a_received.y4m, b_received.y4m  the pictures each side showed of the other, at the
                                pace it showed them (a picture held until the next)
  a_received_0002s.png, ...     a snapshot of them every 2 s, and a_received_last.png
  a_received_sheet.png, ...     the snapshots side by side (ImageMagick's montage)
  call.csv, call.png            the per-second figures (rates, loss, jitter-buffer
                                delay and target, concealment, level; video rate
                                against the estimate and the cap, pictures shown,
                                PSNR, frozen time) and their chart
  delay.csv                     each second's mouth-to-ear delay and correlation
  call.pcap                     the wire as it arrived (SRTP: payloads encrypted)
  call_clear.pcap               the same wire decrypted with the call's keys
  logs/a, logs/b                the layer's own error logs (--logs DIR keeps every detail)
Open a pcap in Wireshark, then Analyze > Decode As: UDP ports 5004 and 6004 as
RTP, 5005 and 6005 as RTCP (audio), 5006 and 6006 as RTP, 5007 and 6007 as
RTCP (video); with tshark:
  tshark -r $out/lossy/call_clear.pcap -d udp.port==5004,rtp -d udp.port==6004,rtp \\
    -d udp.port==5005,rtcp -d udp.port==6005,rtcp -d rtp.pt==127,rtp_rfc2198 \\
    -d udp.port==5006,rtp -d udp.port==6006,rtp -d udp.port==5007,rtcp -d udp.port==6007,rtcp
TEXT
[ "$demo" = calls ] || cat <<TEXT
$out/dataconf/ holds the data conference's files:
  pushed_0002s.png, ..., pushed_last.png   the sharer's screen every 2 s and the last
  drawn_u2_*.png, drawn_u3_*.png           what viewers B and C drew, each beside the
                                           pushed picture it shows (*_pushed.png)
  pushed.csv, sent.csv                     the sharer's records: pictures pushed, RTP packets sent
  drawn_u2.csv, drawn_u3.csv               each viewer's pictures drawn (with their PSNR) and views
  received_u2.csv, received_u3.csv         each viewer's RTP packets received
  tracks_u1.txt, ...                       the event-track records each application got
  wb_u1_page1.png, ...                     each participant's whiteboard pages
  share.csv, share.png                     the per-second figures and their chart
  report.txt                               the report above; compare.txt ImageMagick's PSNR (A's cursor included)
  relay.pcap                               the relay's wire: the screen's RTP and RTCP on UDP
                                           ports 5004 and 5005 (SRTP), read them with
    tshark -r $out/dataconf/clear/relay.pcap -d udp.port==5004,rtp -d udp.port==5005,rtcp -d rtp.pt==125,h265
                                           (clear/ is a 3-s run in the clear; wire.txt the check)
  a.log, b.log, c.log, logs_u*/            each endpoint's output and the layer's logs
TEXT
echo "timing: deps $((t1 - t0)) s, build $((t2 - t1)) s, calls $((t3 - t2)) s, data conference $((t4 - t3)) s"
# The calls run in real time: on a machine busy past its cores an endpoint
# can be starved, and gaps and lower correlation follow.
machine
if [ ${#failures[@]} -gt 0 ]; then
  more=""
  [ ${#failures[@]} -gt 1 ] && more=" (and $((${#failures[@]} - 1)) more above)"
  echo "demo: FAILED: ${failures[0]}$more"
  exit 1
fi
echo "demo: every check held"
