#!/usr/bin/env bash
# The report of a test stage ended at its budget names the tests it was running, those ended at
# their time limit and those that never started.
set -uo pipefail
source "$(dirname "$0")/../../scripts/stage_report.sh"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
cat >"$root/log" <<'LOG'
Test project /build
    Start 1: net.Quick
    Start 2: window_display.Hangs
1/4 Test #1: net.Quick ........................   Passed    0.10 sec
    Start 3: window_display.TimesOut
2/4 Test #3: window_display.TimesOut ..........***Timeout 300.01 sec
LOG
cat >"$root/listing" <<'LIST'
Test project /build
  Test #1: net.Quick
  Test #2: window_display.Hangs
  Test #3: window_display.TimesOut
  Test #4: state.NeverStarted
  Test #5: video.AlsoNeverStarted

Total Tests: 5
LIST
report=$(overrun_report "$root/log" "$root/listing")
want="tests still running when it was ended:
  window_display.Hangs
tests ended at their time limit:
  window_display.TimesOut
tests that never started:
  state.NeverStarted
  video.AlsoNeverStarted"
if [ "$report" != "$want" ]; then
  echo "FAILED: the report was:" >&2
  echo "$report" >&2
  exit 1
fi
echo "the report names every test"
