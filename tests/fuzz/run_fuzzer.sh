#!/usr/bin/env bash
# Runs one libFuzzer target for a while: run_fuzzer.sh BINARY SECONDS CORPUS_DIR SEED_DIR
# New inputs go into CORPUS_DIR (in the build tree); SEED_DIR holds the checked-in seeds
# and the regression inputs of fixed findings, which run first on every start. An input
# that fails is saved under findings/ beside CORPUS_DIR.
set -euo pipefail
binary=$1 seconds=$2 corpus=$3 seeds=$4
findings=$(dirname "$corpus")/../findings/$(basename "$binary")
mkdir -p "$corpus" "$findings"
dirs=("$corpus")
[[ -d $seeds ]] && dirs+=("$seeds")
exec "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$findings/" "${dirs[@]}"
