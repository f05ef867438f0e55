#!/usr/bin/env bash
# The system calls of one init with a 64 MiB module, cold and warm, as strace sees them:
#   module_init_syscalls.sh WORK_DIR java [JVM options...] -cp CLASSPATH
# Runs ModuleInitBench once per state under strace -f and counts the calls of the thread
# that ran init between the bench's two marker look-ups, by name.
set -euo pipefail
work=$1
shift
for state in cold warm; do
  trace="$work/strace-$state.txt"
  strace -f -qq -o "$trace" "$@" com.qlmx.bench.ModuleInitBench "$work" once "$state" 2>/dev/null
  echo "one $state init: system calls of the calling thread between the markers"
  awk '
    /vemo-bench-marker-begin/ { thread = $1; counting = 1; next }
    counting && $1 == thread && /vemo-bench-marker-end/ { counting = 0 }
    counting && $1 == thread {
      call = $2; sub(/\(.*/, "", call)
      if (call ~ /^</ || call == "") next      # the rest of a call that another line began
      count[call]++; total++
    }
    END {
      for (c in count) printf "    %-18s %6d\n", c, count[c] | "sort -k2 -n -r"
      close("sort -k2 -n -r")
      printf "    %-18s %6d\n", "all", total
    }' "$trace"
done
