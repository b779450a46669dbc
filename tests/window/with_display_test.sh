#!/usr/bin/env bash
# The display wrapper against faults of its X programs: stand-ins early in PATH for an Xvfb that
# never speaks, one that exits at once, one that accepts clients and never answers, an openbox
# that never serves, an xprop that hangs; a command past the wrapper's limit; the wrapper ended
# by SIGTERM. Each run must end within its stated time, with its own message, leaving no process
# and no temporary folder behind. The wrapper's limits are shortened to seconds here.
set -uo pipefail

wrapper=$(dirname "$0")/with_display.sh
# The X client for the reconnecting case (x_client), when given.
x_client=${1:-}
declare -A real=([Xvfb]=$(command -v Xvfb) [openbox]=$(command -v openbox) [xprop]=$(command -v xprop))
python=$(command -v /usr/bin/python3 python3 | head -n1)

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
export VANTORI_X_CALL_LIMIT=1 VANTORI_STOP_LIMIT=1
slack=3
# limits XVFB WM: the wrapper's start limits; where the fault is not in that start, a real Xvfb
# or openbox gets room for a loaded machine.
limits() {
  export VANTORI_XVFB_LIMIT=$1 VANTORI_WM_LIMIT=$2
}

failures=0
log_line=
seconds_since() {
  awk -v from="$1" -v to="$EPOCHREALTIME" 'BEGIN { printf "%.2f", to - from }'
}
problem() {
  echo "FAILED: $case_name: $*" >&2
  failures=$((failures + 1))
}

# stand_in NAME BODY: an executable NAME in the stand-ins' folder; it notes its process id so
# that the check can see it is gone afterwards.
stand_in() {
  printf '#!/bin/sh\necho $$ >>"%s/pids"\n%s\n' "$root" "$2" >"$root/bin/$1"
  chmod +x "$root/bin/$1"
}

# An X server that takes connections on a free display and never sends a byte back.
silent_x_server() {
  cat >"$root/bin/Xvfb" <<EOF
#!$python
import os, socket, sys, time
with open("$root/pids", "a") as pids:
    pids.write(f"{os.getpid()}\\n")
fd = int(sys.argv[sys.argv.index("-displayfd") + 1])
for number in range(600, 1000):
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        server.bind(f"\\0/tmp/.X11-unix/X{number}")
    except OSError:
        continue
    if not os.path.exists(f"/tmp/.X11-unix/X{number}"):
        break
server.listen(16)
os.write(fd, f"{number}\\n".encode())
clients = []
while True:
    clients.append(server.accept())
EOF
  chmod +x "$root/bin/Xvfb"
}

# check SECONDS STATUS MESSAGE [wrapper arguments...]: runs the wrapper with the stand-ins and
# checks it ended within SECONDS, with STATUS, its error output holding MESSAGE (a grep -E
# pattern; empty: no error output at all) and, when log_line is set, that line of a stand-in's log, and that it left nothing
# behind.
check() {
  local seconds=$1 want_status=$2 message=$3
  shift 3
  mkdir -p "$root/tmp"
  local begun=$EPOCHREALTIME status
  TMPDIR=$root/tmp PATH="$root/bin:$PATH" timeout -k 1 $((seconds + 10)) \
    bash "$wrapper" "$@" >"$root/out" 2>"$root/err"
  status=$?
  report_and_clean "$begun" "$seconds" "$status" "$want_status" "$message"
}

report_and_clean() {
  local begun=$1 seconds=$2 status=$3 want_status=$4 message=$5 took pid
  took=$(seconds_since "$begun")
  echo "== $case_name: status $status after $took s: $(head -n1 "$root/err")"
  [ "$status" = 124 ] && [ "$want_status" != 124 ] && problem "did not end within $((seconds + 10)) s"
  [ "$status" = "$want_status" ] || problem "status $status, not $want_status"
  # A loaded machine (other tests beside this one on two cores) may overrun a start limit by a
  # few seconds; a run given --limit must end within it, as CTest ends the test then.
  local most=$((want_status == 124 ? seconds : seconds + slack))
  awk -v took="$took" -v most="$most" 'BEGIN { exit !(took <= most) }' ||
    problem "took $took s, more than $most s"
  if [ -z "$message" ]; then
    [ ! -s "$root/err" ] || problem "said something, though nothing failed"
  else
    grep -Eq "$message" "$root/err" || problem "no message matching: $message"
  fi
  if [ -n "$log_line" ]; then
    grep -Fq "  $log_line" "$root/err" || problem "the log's line \"$log_line\" not shown"
    log_line=
  fi
  # Processes may need a moment to be reaped after their group's SIGKILL.
  sleep 0.2
  while read -r pid; do
    # A zombie has ended: init reaps it when it gets to it.
    if ps -o stat= -p "$pid" 2>/dev/null | grep -qv '^Z'; then
      problem "left process $pid running: $(tr '\0' ' ' <"/proc/$pid/cmdline")"
      kill -KILL "$pid" 2>/dev/null
    fi
  done < <(cat "$root/pids" 2>/dev/null)
  [ -z "$(ls -A "$root/tmp")" ] || problem "left behind in its temporary folder: $(ls -A "$root/tmp")"
  if [ "$failures" != "${failures_before:-0}" ]; then
    sed 's/^/    /' "$root/err" >&2
  fi
  failures_before=$failures
  rm -rf "${root:?}/bin" "$root/tmp" "$root/pids"
  mkdir -p "$root/bin"
}

# stand_ins XVFB OPENBOX XPROP: the bodies of the three stand-ins; "real" runs the real program,
# "silent server" is the X server that never answers.
stand_ins() {
  local name body
  for name in Xvfb openbox xprop; do
    body=$1
    shift
    case $body in
      "silent server") silent_x_server ;;
      real) stand_in "$name" "exec '${real[$name]}' \"\$@\"" ;;
      *) stand_in "$name" "$body" ;;
    esac
  done
}

# shellcheck disable=SC2016 # expanded by the command's own shell
note_command='echo $$ >>"$0/pids"; exec sleep 600'
hang='exec sleep 600'
hang_on_check="case \"\$*\" in *_NET_SUPPORTING_WM_CHECK*) exec sleep 600 ;; esac; exec '${real[xprop]}' \"\$@\""
no_answer='xprop -root got no answer within [0-9.]+ s'

mkdir -p "$root/bin"

# One row a case: its name; the wrapper's start limits for Xvfb and openbox (where the fault is
# elsewhere, a real one gets room for a loaded machine); the stand-ins for Xvfb, openbox and
# xprop; a line the stand-ins' log must show; then check's arguments.
# shellcheck disable=SC2016
cases=(
  "a working display|20 20|real|real|real||20 0|"
  "a listing of tests needs no display|20 20|echo started >&2; exit 1|real|real||5 0|"
  "Xvfb that never speaks|3 3|echo 'stand-in: silent' >&2; $hang|real|real|stand-in: silent|5 1|Xvfb gave no display number within 3 s \\(it still runs, silent\\)"
  "Xvfb that exits at once|3 3|echo 'stand-in: no screens' >&2; exit 7|real|real|stand-in: no screens|3 1|Xvfb exited \\(status 7\\) before it took clients"
  "Xvfb that accepts and never answers|3 3|silent server|real|real||5 1|Xvfb at :[0-9]+ takes no client within 3 s: $no_answer"
  "xprop that hangs|3 3|real|real|$hang||6 1|Xvfb at :[0-9]+ takes no client within 3 s: $no_answer"
  "openbox that never serves|20 3|real|echo 'stand-in: no window manager here' >&2; $hang|real|stand-in: no window manager here|12 1|openbox did not serve within 3 s \\(attempts: 1\\): no check window yet"
  "xprop that hangs on the window manager's check|20 3|real|real|$hang_on_check||12 1|openbox did not serve within 3 s .*xprop -root _NET_SUPPORTING_WM_CHECK got no answer within"
  "a command past the wrapper's limit|20 20|real|real|real||10 124|ended the command at the limit of 10 s .*: sh -c"
  "a command that ignores SIGTERM past the limit|20 20|real|real|real||10 124|ended the command at the limit of 10 s .*: sh -c"
  "a display number that is not a number|3 3|printf '@@garbage##\\n' >&3; $hang|real|real||2 1|Xvfb gave \"@@garbage##\" as its display number, which is not a number"
)
# The wrapper's arguments of each case, in the same order.
arguments=(
  "--wm sh -c 'xprop -root _NET_SUPPORTED | grep -q _NET_ACTIVE_WINDOW'"
  "--wm sh -c '[ -z \"\${DISPLAY-}\" ] || exit 1' sh --gtest_list_tests"
  "--wm true" "--wm true" "--wm true" "--wm true" "--wm true" "--wm true"
  "--wm --limit 10 sh -c '$note_command' '$root'"
  "--wm --limit 10 sh -c 'trap \"\" TERM; $note_command' '$root'"
  "--wm true"
)
wrapper_arguments=()
for i in "${!cases[@]}"; do
  IFS='|' read -r case_name start_limits xvfb openbox xprop log_line bounds message <<<"${cases[$i]}"
  # shellcheck disable=SC2086 # two numbers each
  limits $start_limits
  stand_ins "$xvfb" "$openbox" "$xprop"
  eval "wrapper_arguments=(${arguments[$i]})"
  # shellcheck disable=SC2086
  check $bounds "$message" "${wrapper_arguments[@]}"
done

# A command that leaves processes behind, in its own process group and in groups of their own
# (as a test's children are), one of them ignoring SIGTERM: all end with the run, as soon as the
# command ends, and none holds the wrapper's output open (CTest waits for it to close).
case_name="what the command leaves running"
limits 20 20
stand_ins real real real
cat >"$root/leaves" <<'EOF'
#!/bin/sh
( ( exec sh -c 'echo $$ >>"$0/pids"; exec sleep 1009' "$1" & ) & )
perl -e 'setpgrp(0, 0); exec @ARGV' sh -c 'trap "" TERM; echo $$ >>"$0/pids"; exec sleep 1009' "$1" &
while [ "$(cat "$1/pids" 2>/dev/null | wc -l)" -lt 2 ]; do sleep 0.05; done
echo done
EOF
mkdir -p "$root/tmp"
begun=$EPOCHREALTIME
TMPDIR=$root/tmp PATH="$root/bin:$PATH" timeout -k 1 30 bash "$wrapper" --wm --limit 300 \
  sh "$root/leaves" "$root" 2>"$root/err" | cat >"$root/out"
report_and_clean "$begun" 8 "${PIPESTATUS[0]}" 0 ''
grep -qx done "$root/out" || problem "the command's output is missing"

if [ -n "$x_client" ]; then
  # Several displays at once, each taking a client that connects and leaves again as fast as it
  # can: every connection is taken (a server that resets when its last client leaves closes the
  # one that comes during the reset).
  case_name="clients that reconnect at once on several displays"
  limits 20 20
  stand_ins real real real
  mkdir -p "$root/tmp"
  begun=$EPOCHREALTIME
  runs=()
  for i in 1 2 3 4; do
    TMPDIR=$root/tmp PATH="$root/bin:$PATH" timeout -k 1 50 bash "$wrapper" "$x_client" reconnect 300 \
      >/dev/null 2>"$root/err.$i" &
    runs+=($!)
  done
  status=0
  for i in "${!runs[@]}"; do
    wait "${runs[$i]}" || { status=$?; cat "$root/err.$((i + 1))" >>"$root/err"; }
  done
  rm -f "$root"/err.*
  report_and_clean "$begun" 40 "$status" 0 ''
fi

case_name="the wrapper ended by SIGTERM"
limits 20 20
stand_ins real real real
mkdir -p "$root/tmp"
begun=$EPOCHREALTIME
TMPDIR=$root/tmp PATH="$root/bin:$PATH" bash "$wrapper" --wm sh -c "$note_command" "$root" \
  >"$root/out" 2>"$root/err" &
wrapper_pid=$!
# Three processes note themselves: Xvfb, openbox and the command.
for ((i = 0; i < 200 && $(wc -l 2>/dev/null <"$root/pids" || echo 0) < 3; i++)); do sleep 0.1; done
kill -TERM "$wrapper_pid"
stopped=$EPOCHREALTIME
for ((i = 0; i < 50; i++)); do
  kill -0 "$wrapper_pid" 2>/dev/null || break
  sleep 0.1
done
kill -KILL "$wrapper_pid" 2>/dev/null
wait "$wrapper_pid"
status=$?
ending=$(seconds_since "$stopped")
report_and_clean "$begun" 25 "$status" 143 'ended by SIGTERM'
echo "   from SIGTERM to its end: $ending s"
awk -v took="$ending" 'BEGIN { exit !(took <= 2) }' || problem "took $ending s to end after SIGTERM"

if [ "$failures" != 0 ]; then
  echo "$failures problems" >&2
  exit 1
fi
echo "all cases held"
