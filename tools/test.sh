#!/usr/bin/env bash
# Builds everything and runs every test: the README's test command, and
# what CI runs (with --werror). Arguments after -- go to ctest, e.g.
#   bash tools/test.sh -- -R '^e2e\.'
set -euo pipefail

usage() { echo "usage: $0 [--werror] [--build DIR] [--jobs N] [-- CTEST_ARGS...]" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
werror=()
jobs=$(nproc)
while [ $# -gt 0 ]; do
  case $1 in
    --werror) werror=(-DRESULTRO_WERROR=ON) ;;
    --build) [ $# -ge 2 ] || usage; build=$(realpath -m "$2"); shift ;;
    --jobs) [ $# -ge 2 ] && [[ $2 =~ ^[1-9][0-9]*$ ]] || usage; jobs=$2; shift ;;
    --) shift; break ;;
    -h|--help) echo "usage: $0 [--werror] [--build DIR] [--jobs N] [-- CTEST_ARGS...]"; exit 0 ;;
    *) usage ;;
  esac
  shift
done

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release "${werror[@]}"
cmake --build "$build" -j"$jobs"
ctest --test-dir "$build" --output-on-failure -j"$jobs" "$@"
