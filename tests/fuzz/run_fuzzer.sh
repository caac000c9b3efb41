#!/bin/sh
# Runs one fuzzer for a bounded time from its checked-in seeds; new inputs go to a
# scratch corpus in the build tree, so the seeds stay as they are.
set -eu
fuzzer=$1
seeds=$2
seconds=${ZELOLUN_FUZZ_SECONDS:-$3}
scratch="$(dirname "$fuzzer")/corpus-$(basename "$fuzzer")"
mkdir -p "$scratch"
exec "$fuzzer" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=3072 -print_final_stats=1 \
  "$scratch" "$seeds"
