# Sourced by test.sh (and its own test): the report of a stage that ran out of its time.
# shellcheck shell=bash

# overrun_report LOG LISTING: what a stage was doing when its time ran out; LISTING is CTest's
# list of the stage's tests (ctest -N), when it ran tests.
overrun_report() {
  local log=$1 listing=$2
  if grep -q ' Start  *[0-9]*: ' "$log"; then
    # CTest prints "Start N: name" as a test begins and "k/n Test #N: name ..." as it ends.
    local running timed_out
    running=$(awk '/^ *Start +[0-9]+: / { sub(/:$/, "", $2); open[$2] = $3 }
      / Test +#[0-9]+: / { sub(/^#/, "", $3); sub(/:$/, "", $3); delete open[$3] }
      END { for (n in open) print "  " open[n] }' "$log")
    timed_out=$(grep -E ' Test +#[0-9]+: .*Timeout' "$log" | sed -E 's/.* Test +#[0-9]+: ([^ ]+) .*/  \1/')
    echo "tests still running when it was ended:"
    echo "${running:-  (none)}"
    echo "tests ended at their time limit:"
    echo "${timed_out:-  (none)}"
    # "Test #N: name" in the listing; those the log never started.
    local never
    never=$(awk 'FNR == NR { if (/^ *Start +[0-9]+: /) started[$3] = 1; next }
      / Test +#[0-9]+: / { name = $3; if (!(name in started)) print "  " name }' "$log" "$listing")
    echo "tests that never started:"
    echo "${never:-  (none)}"
  else
    echo "its last lines:"
    tail -n 10 "$log" | sed 's/^/  /'
  fi
}
