#!/usr/bin/env bash
# Runs a command inside a private X display (Xvfb, 1920x1200x24: room for the launcher at its
# largest scale), optionally with the openbox window manager (--wm), and gives the command's
# exit status. Xvfb picks a free display number itself (-displayfd), so many can run at once.
#
# Usage: with_display.sh [--wm] [--limit SECONDS] COMMAND [ARGS...]
#   --limit  the whole run ends within SECONDS: the command is ended before then. CTest ends a
#            test at its limit with SIGKILL, which leaves no room for cleaning up, so CTest's
#            limit is given here and this script ends first, saying so.
# A listing of GoogleTest's tests (an argument --gtest_list_tests) runs without any display:
# the names need no X server, and an X fault must not hide every test from CTest.
#
# Limits in seconds, from the environment (the wrapper's own tests set them to seconds):
#   VANTORI_XVFB_LIMIT    Xvfb's start until it takes a client (60)
#   VANTORI_WM_LIMIT      openbox's start until it serves (60)
#   VANTORI_X_CALL_LIMIT  one xprop call: an X server that accepts and never answers (10)
#   VANTORI_STOP_LIMIT    from SIGTERM to SIGKILL when the processes are ended (5)
# The command gets VANTORI_XVFB_PID and VANTORI_WM_PID (empty without --wm), for its reports.
# Xvfb's and openbox's output goes to logs of their own, printed when something fails.
set -uo pipefail

me="with_display.sh"
with_wm=0
limit=
while [ $# -gt 0 ]; do
  case $1 in
    --wm) with_wm=1 ;;
    --limit) limit=$2 && shift ;;
    *) break ;;
  esac
  shift
done

for arg in "$@"; do
  if [ "$arg" = --gtest_list_tests ]; then
    unset DISPLAY WAYLAND_DISPLAY
    exec "$@"
  fi
done

xvfb_limit=${VANTORI_XVFB_LIMIT:-60}
wm_limit=${VANTORI_WM_LIMIT:-60}
call_limit=${VANTORI_X_CALL_LIMIT:-10}
stop_limit=${VANTORI_STOP_LIMIT:-5}

# Clock in milliseconds, into the variable now.
clock() {
  local t=${EPOCHREALTIME//[!0-9]/}
  now=$((t / 1000))
}
clock
started=$now

fail() {
  echo "$me: $*" >&2
}

# The logs and the display number are files whose folder is removed at once: they live on
# through the descriptors held here, so even a wrapper killed outright leaves no folder behind.
workdir=$(mktemp -d)
exec {display_fd}>"$workdir/display" {xvfb_log}>"$workdir/xvfb.log" {wm_log}>"$workdir/openbox.log"
rm -rf "$workdir"
display_file=/proc/$$/fd/$display_fd

# show_log NAME FD: the last lines of a log, when it has any.
show_log() {
  local file=/proc/$$/fd/$2
  [ -s "$file" ] || return 0
  echo "$me: $1's output (its last 40 lines):" >&2
  tail -n 40 "$file" | sed 's/^/  /' >&2
}

running() { kill -0 "$1" 2>/dev/null; }

# Every process is started in a group of its own (ended whole), dies with this script even
# when it is killed outright, keeps the standard input it is given and none of this script's
# own descriptors.
spawn() {
  setsid setpriv --pdeathsig KILL "$@" <&0 {display_fd}>&- {xvfb_log}>&- {wm_log}>&- &
}

# The sessions of a comma-separated list that still have a process that is not a zombie (its
# parent reaps it soon): one look at the process table for all of them, which on a loaded
# machine takes long enough to count.
live_sessions() {
  ps -o sid=,stat= -s "$1" 2>/dev/null | awk '$2 !~ /^Z/ { print $1 }'
}

# Ends every process of the sessions of the given processes. Each process spawned here leads a
# session of its own, and whatever it starts stays in that session even in a process group of
# its own (as a test's children are), so nothing it started outlives the run: SIGTERM, then
# SIGKILL for whatever is still there after the stop limit, counted on the clock.
stop() {
  local sid sids=() list
  for sid in "$@"; do
    [ -n "$sid" ] && sids+=("$sid")
  done
  [ ${#sids[@]} -gt 0 ] || return 0
  list=$(IFS=,; echo "${sids[*]}")
  for sid in "${sids[@]}"; do
    kill -TERM -- "-$sid" 2>/dev/null
  done
  pkill -TERM -s "$list" 2>/dev/null
  clock
  local until=$((now + stop_limit * 1000))
  while [ -n "$(live_sessions "$list")" ]; do
    if past "$until"; then
      pkill -KILL -s "$list" 2>/dev/null
      return
    fi
    sleep 0.05
  done
}

cmd_pid='' wm_pid='' xvfb_pid='' x_problem=''
# shellcheck disable=SC2317 # called by the trap
cleanup() {
  trap - TERM INT HUP
  stop "$cmd_pid" "$wm_pid" "$xvfb_pid"
}
trap cleanup EXIT
trap 'fail "ended by SIGTERM"; exit 143' TERM
trap 'fail "ended by SIGINT"; exit 130' INT
trap 'fail "ended by SIGHUP"; exit 129' HUP

# x_call UNTIL COMMAND...: an X client call, bounded by the call limit and by the time left
# until UNTIL (ms); its output in x_out, what went wrong in x_problem.
x_call() {
  local until=$1 bound=$((call_limit * 1000))
  shift
  clock
  ((until - now < bound)) && bound=$((until - now))
  ((bound < 250)) && bound=250
  x_out=$(timeout -k 1 "$((bound / 1000)).$(printf %03d $((bound % 1000)))" "$@" 2>&1)
  local status=$?
  case $status in
    0) ;;
    124 | 137)
      # A last call cut short by the deadline does not hide what was found before it.
      if ((bound == call_limit * 1000)) || [ -z "$x_problem" ]; then
        x_problem="$* got no answer within $((bound / 1000)).$((bound % 1000 / 100)) s"
      fi
      ;;
    *) x_problem="$* failed (status $status): ${x_out:-no message}" ;;
  esac
  return $status
}

past() {
  clock
  [ "$now" -ge "$1" ]
}

# -noreset: without it the server resets whenever its last client leaves, and closes a client
# that connects during the reset (a program that opens the display a second time, a window
# manager started just after the first check).
spawn Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp -noreset 3>&$display_fd \
  </dev/null >&$xvfb_log 2>&1
xvfb_pid=$!
xvfb_until=$((started + xvfb_limit * 1000))
# Xvfb writes its display number once it accepts clients.
while [ ! -s "$display_file" ]; do
  if ! running "$xvfb_pid"; then
    wait "$xvfb_pid"
    fail "Xvfb exited (status $?) before it took clients"
    show_log Xvfb "$xvfb_log"
    exit 1
  fi
  if past "$xvfb_until"; then
    fail "Xvfb gave no display number within $xvfb_limit s (it still runs, silent)"
    show_log Xvfb "$xvfb_log"
    exit 1
  fi
  sleep 0.1
done
number=$(head -n1 "$display_file")
if ! [[ $number =~ ^[0-9]+$ ]]; then
  fail "Xvfb gave \"$number\" as its display number, which is not a number"
  show_log Xvfb "$xvfb_log"
  exit 1
fi
DISPLAY=":$number"
export DISPLAY
unset WAYLAND_DISPLAY
# The display number can come a moment before the server takes its first client.
until x_call "$xvfb_until" xprop -root; do
  if ! running "$xvfb_pid"; then
    wait "$xvfb_pid"
    fail "Xvfb at $DISPLAY exited (status $?) before it took a client"
    show_log Xvfb "$xvfb_log"
    exit 1
  fi
  if past "$xvfb_until"; then
    fail "Xvfb at $DISPLAY takes no client within $xvfb_limit s: $x_problem"
    show_log Xvfb "$xvfb_log"
    exit 1
  fi
  sleep 0.1
done

if [ "$with_wm" = 1 ]; then
  start_wm() {
    spawn openbox --sm-disable </dev/null >&$wm_log 2>&1
    wm_pid=$!
  }
  start_wm
  # The window manager serves once its check window exists and the root window lists
  # _NET_ACTIVE_WINDOW among what it supports; before that xdotool's activation and the
  # window manager's keys reach nothing. A loaded two-core machine may take many seconds.
  wm_until=$((now + wm_limit * 1000))
  wm_starts=1
  wm_ready=0
  x_problem="no check window yet"
  until past "$wm_until"; do
    # A window manager that gave up at its start (it lost the display) is started again.
    if ! running "$wm_pid"; then
      sleep 0.5
      start_wm
      wm_starts=$((wm_starts + 1))
      continue
    fi
    if x_call "$wm_until" xprop -root _NET_SUPPORTING_WM_CHECK; then
      check=$(sed -n 's/.*window id # \(0x[0-9a-fA-F]*\).*/\1/p' <<<"$x_out")
      if [ -z "$check" ]; then
        x_problem="no check window yet"
      elif x_call "$wm_until" xprop -id "$check" _NET_SUPPORTING_WM_CHECK &&
        x_call "$wm_until" xprop -root _NET_SUPPORTED; then
        if grep -qw _NET_ACTIVE_WINDOW <<<"$x_out"; then
          wm_ready=1
          break
        fi
        x_problem="_NET_ACTIVE_WINDOW missing from _NET_SUPPORTED on the root window"
      fi
    fi
    sleep 0.1
  done
  if [ "$wm_ready" != 1 ]; then
    fail "openbox did not serve within $wm_limit s (attempts: $wm_starts): $x_problem"
    show_log openbox "$wm_log"
    show_log Xvfb "$xvfb_log"
    exit 1
  fi
fi

# For the command's failure reports: which processes serve its display.
export VANTORI_XVFB_PID=$xvfb_pid VANTORI_WM_PID=$wm_pid
# The command runs in the background so that a signal reaches the traps at once.
spawn "$@"
cmd_pid=$!
if [ -n "$limit" ]; then
  # Room for ending everything before the limit: the stop limit, the SIGKILL after it and the
  # logs, each a look at the process table or a program's start, which take seconds on a
  # loaded machine.
  cmd_until=$((started + (limit - stop_limit - 4) * 1000))
  while running "$cmd_pid" && ! past "$cmd_until"; do
    sleep 0.1
  done
  if running "$cmd_pid"; then
    fail "ended the command at the limit of $limit s ($(((now - started) / 1000)) s after" \
      "the display's start): $*"
    stop "$cmd_pid" "$wm_pid" "$xvfb_pid"
    cmd_pid='' wm_pid='' xvfb_pid=''
    show_log openbox "$wm_log"
    show_log Xvfb "$xvfb_log"
    exit 124
  fi
fi
wait "$cmd_pid"
status=$?
# What the command left running in its session is ended on the way out, with the display.
if [ "$status" != 0 ]; then
  show_log openbox "$wm_log"
  show_log Xvfb "$xvfb_log"
fi
exit "$status"
