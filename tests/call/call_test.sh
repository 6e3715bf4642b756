#!/usr/bin/env bash
# End-to-end calls of the example caller, as CI runs them:
#   call_test.sh LOOPBACK_CALL clean   5 s in-process, 0 % loss, clear RTP:
#       each side's output correlates (>= 0.8) with the far input, and
#       tshark dissects RTP with RED and RTCP without a malformed packet;
#   call_test.sh LOOPBACK_CALL lossy   5 s in-process, 10 % loss, 60 ms
#       jitter, SRTP: redundancy recovers losses, no drop-out over 60 ms,
#       a MOS field for both sides, and no run of the clear payloads
#       appears in the protected capture;
#   call_test.sh LOOPBACK_CALL udp     5 s between two processes over UDP
#       on 127.0.0.1: both calls end well and correlate;
#   call_test.sh LOOPBACK_CALL bad     bad input: one line, exit 2, no files.
#
# The calls run in real time: on a machine loaded well past its cores an
# endpoint can be starved long enough to play a gap or drift in delay that
# the layer did not cause. A call that ends well but misses a figure of
# quality is therefore tried again, up to three times in all, and every
# attempt's figures are printed; a call that fails, a missing result, a
# tshark or SRTP finding, or bad-input handling fails at once.
set -euo pipefail

bin=${1:?loopback_call binary}
what=${2:?clean, lossy, udp or bad}

readonly kQualityMiss=3
if [[ -z ${CALL_TEST_ATTEMPT:-} ]]; then
  for attempt in 1 2 3; do
    code=0
    CALL_TEST_ATTEMPT=$attempt "$0" "$@" || code=$?
    [[ $code -eq $kQualityMiss ]] || exit $code
    echo "call_test $what: attempt $attempt missed a figure of quality (load: $(cut -d' ' -f1-3 /proc/loadavg))"
  done
  echo "call_test $what: every attempt missed a figure of quality" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "call_test $what: $*" >&2
  exit 1
}
# A figure of the call's quality below its mark: worth another attempt.
miss() {
  echo "call_test $what (attempt $CALL_TEST_ATTEMPT): $*" >&2
  exit $kQualityMiss
}
# The value of key=VALUE on a result line.
field() { sed -nE "s/.* $2=([^ ]+).*/\1/p" <<<"$1"; }
at_least() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a >= b) }'; }
# A MOS figure: a number from 1 to 5 (not "n/a").
is_mos() { [[ $1 =~ ^[0-9]+(\.[0-9]+)?$ ]] && awk -v m="$1" 'BEGIN { exit !(m >= 1 && m <= 5) }'; }
result_of() {
  local line
  line=$(grep "^result: side=$2 " "$1") || fail "no result line for side $2 in $1"
  echo "$line"
}
tshark_args=(-d udp.port==5004,rtp -d udp.port==6004,rtp -d udp.port==5005,rtcp
             -d udp.port==6005,rtcp -d rtp.pt==127,rtp_rfc2198)

case $what in
clean)
  "$bin" --duration 5 --no-srtp --out "$work/out" --pcap "$work/call.pcap" --quiet \
    >"$work/log" 2>&1 || { cat "$work/log"; fail "the call failed"; }
  cat "$work/log"
  for side in A B; do
    line=$(result_of "$work/log" $side)
    ncc=$(field "$line" ncc)
    at_least "$ncc" 0.8 || miss "side $side: correlation $ncc with the far input is below 0.8"
    is_mos "$(field "$line" mos)" || fail "side $side: the engine's MOS estimate is not on the 1 to 5 scale"
  done
  rtp=$(tshark -r "$work/call.pcap" "${tshark_args[@]}" -Y rtp -T fields -e rtp.p_type 2>/dev/null | wc -l)
  red=$(tshark -r "$work/call.pcap" "${tshark_args[@]}" -Y 'rtp.p_type==127' -T fields -e frame.number 2>/dev/null | wc -l)
  rtcp=$(tshark -r "$work/call.pcap" "${tshark_args[@]}" -Y rtcp -T fields -e frame.number 2>/dev/null | wc -l)
  # Malformed packets only: tshark also flags, as an expert error, the
  # network adaptation's feedback APP packets, whose name ("S" or "L" then
  # zero bytes) is not text; that is their wire format.
  malformed=$(tshark -r "$work/call.pcap" "${tshark_args[@]}" -Y '_ws.malformed' -T fields -e frame.number 2>/dev/null | wc -l)
  echo "tshark: $rtp RTP, $red with RED, $rtcp RTCP, $malformed malformed"
  [[ $rtp -gt 200 ]] || fail "tshark found only $rtp RTP packets"
  [[ $red -gt 0 ]] || fail "no RTP packet carried RED"
  [[ $rtcp -gt 0 ]] || fail "no RTCP packet was dissected"
  [[ $malformed -eq 0 ]] || fail "tshark reported $malformed malformed packets"
  ;;
lossy)
  "$bin" --duration 5 --loss 10 --jitter 60 --seed 3 --out "$work/out" \
    --pcap "$work/call.pcap" --clear-pcap "$work/clear.pcap" --quiet \
    >"$work/log" 2>&1 || { cat "$work/log"; fail "the call failed"; }
  cat "$work/log"
  for side in A B; do
    line=$(result_of "$work/log" $side)
    [[ $(field "$line" rtp_lost) -gt 0 ]] || fail "side $side: the network lost nothing"
    [[ $(field "$line" recovered) -gt 0 ]] || miss "side $side: redundancy recovered nothing"
    gap=$(field "$line" longest_gap_ms)
    [[ $gap -ge 0 && $gap -le 60 ]] || miss "side $side: a drop-out of $gap ms"
    is_mos "$(field "$line" mos)" || fail "side $side: the engine's MOS estimate is not on the 1 to 5 scale"
  done
  # Payloads of the clear stream, 16 bytes (32 hex digits) at a time, must
  # not appear in the protected capture.
  tshark -r "$work/clear.pcap" "${tshark_args[@]}" -Y 'rtp && rtp.payload' -T fields \
    -e rtp.payload 2>/dev/null | tr -d ':' | awk 'length($0) >= 32 { print substr($0, 1, 32) }' \
    >"$work/clear_chunks"
  [[ -s $work/clear_chunks ]] || fail "the clear capture holds no RTP payload"
  od -An -v -tx1 "$work/call.pcap" | tr -d ' \n' >"$work/protected.hex"
  if grep -q -F -f "$work/clear_chunks" "$work/protected.hex"; then
    fail "a clear payload appears in the SRTP capture"
  fi
  echo "no clear payload in the protected capture ($(wc -l <"$work/clear_chunks") checked)"
  ;;
udp)
  rate=$("$bin" --device-rate)
  espeak-ng -v en-us+m3 -w "$work/a_raw.wav" "Side A calls over UDP, one two three four five." >/dev/null
  espeak-ng -v en-gb+f3 -w "$work/b_raw.wav" "Side B answers over UDP, six seven eight nine ten." >/dev/null
  sox "$work/a_raw.wav" -r "$rate" -c 1 -b 16 "$work/a.wav" repeat 3 trim 0 5
  sox "$work/b_raw.wav" -r "$rate" -c 1 -b 16 "$work/b.wav" repeat 3 trim 0 5
  for attempt in 1 2 3 4 5; do
    port=$((20000 + RANDOM % 20000))
    "$bin" --udp "$port" --duration 5 --wav-a "$work/b.wav" --far-wav "$work/a.wav" \
      --out "$work/b" --quiet >"$work/b.log" 2>&1 &
    listener=$!
    sleep 1
    if kill -0 "$listener" 2>/dev/null; then break; fi
    wait "$listener" || true
    grep -q "in use" "$work/b.log" || { cat "$work/b.log"; fail "the listener did not start"; }
  done
  "$bin" --peer "127.0.0.1:$port" --duration 5 --wav-a "$work/a.wav" --far-wav "$work/b.wav" \
    --out "$work/a" --quiet >"$work/a.log" 2>&1 || caller=$?
  wait "$listener" || listened=$?
  cat "$work/a.log" "$work/b.log"
  [[ ${caller:-0} -eq 0 ]] || fail "the calling side failed"
  [[ ${listened:-0} -eq 0 ]] || fail "the listening side failed"
  for side in A:a B:b; do
    line=$(result_of "$work/${side#*:}.log" "${side%:*}")
    ncc=$(field "$line" ncc)
    at_least "$ncc" 0.8 || miss "side ${side%:*}: correlation $ncc with the far input is below 0.8"
  done
  ;;
bad)
  expect_refusal() {
    local name=$1
    shift
    local out=$work/refused
    rm -rf "$out"
    set +e
    "$bin" --out "$out" --duration 1 "$@" >"$work/stdout" 2>"$work/stderr"
    local code=$?
    set -e
    [[ $code -eq 2 ]] || fail "$name: exit code $code, not 2"
    [[ $(wc -l <"$work/stderr") -eq 1 ]] || fail "$name: not one line: $(cat "$work/stderr")"
    [[ ! -e $out ]] || fail "$name: left $(ls -A "$out" | tr '\n' ' ') behind"
    echo "$name: $(cat "$work/stderr")"
  }
  expect_refusal "unknown option" --frobnicate
  expect_refusal "missing WAV" --wav-a "$work/none.wav"
  printf 'not a wav file at all' >"$work/text.wav"
  expect_refusal "not a WAV" --wav-a "$work/text.wav"
  sox -n -r 8000 -c 1 -b 16 "$work/narrow.wav" synth 1 sine 440
  expect_refusal "WAV at another rate" --wav-b "$work/narrow.wav"
  sox -n -r "$("$bin" --device-rate)" -c 2 -b 16 "$work/stereo.wav" synth 1 sine 440
  expect_refusal "stereo WAV" --wav-a "$work/stereo.wav"
  chmod 000 "$work/narrow.wav"
  if [[ $(id -u) -ne 0 ]]; then expect_refusal "unreadable WAV" --wav-a "$work/narrow.wav"; fi
  # A port in use: a listening side of the example holds it.
  for attempt in 1 2 3 4 5; do
    port=$((20000 + RANDOM % 20000))
    "$bin" --udp "$port" --duration 1 --out "$work/holder" --quiet >"$work/holder.log" 2>&1 &
    holder=$!
    sleep 1
    if kill -0 "$holder" 2>/dev/null; then break; fi
  done
  expect_refusal "port in use" --udp "$port"
  kill "$holder" 2>/dev/null || true
  wait "$holder" 2>/dev/null || true
  ;;
*)
  fail "unknown case (clean, lossy, udp, bad)"
  ;;
esac
echo "call_test $what: ok"
