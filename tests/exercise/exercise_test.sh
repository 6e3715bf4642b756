#!/bin/sh
# The random application in the test run.
#   exercise_test.sh EXERCISE seeds            a fixed set of seeds, a short round each
#   exercise_test.sh EXERCISE late-delivery    a close whose deliveries go on, injected
#   exercise_test.sh EXERCISE refused-request  a close that never completes, injected
# The seeds pass when every round held; an injected fault passes only when
# the exerciser caught it, as the invariant it breaks (the run ends with
# the exerciser's failure report, which is printed).
set -u
exe=$1
mode=$2
case $mode in
  seeds)
    for seed in 11 27 58 64; do
      "$exe" --seed "$seed" --steps 40 || { echo "exercise_test: seed $seed failed (replay: exercise --seed $seed --steps 40)"; exit 1; }
    done
    ;;
  late-delivery | refused-request)
    want="late delivery: "
    [ "$mode" = refused-request ] && want="did not take effect: MEDIA_CloseStream"
    out=$("$exe" --inject "$mode" 2>&1)
    rc=$?
    printf '%s\n' "$out" | grep -v '^  #' | tail -20
    if [ "$rc" -ne 1 ] || ! printf '%s\n' "$out" | grep -q "^failure: .*$want"; then
      echo "exercise_test: the injected $mode was not caught as '$want' (exit $rc)"
      exit 1
    fi
    ;;
  *)
    echo "exercise_test: unknown mode $mode"
    exit 2
    ;;
esac
