#!/usr/bin/env bash
# Formats C++ sources with the tree's .clang-format.
#   tools/format.sh                 every tracked .cpp and .h
#   tools/format.sh DIR|FILE...     only those
#   tools/format.sh --check [...]   changes nothing; lists the files that
#                                   would change and fails when there are any
set -euo pipefail
cd "$(dirname "$0")/.."
check=0
if [ "${1:-}" = "--check" ]; then
  check=1
  shift
fi
command -v clang-format >/dev/null || { echo "format: clang-format is missing (package clang-format)" >&2; exit 1; }
mapfile -t files < <(git ls-files -- "${@:-.}" | grep -E '\.(cpp|h)$' || true)
[ ${#files[@]} -gt 0 ] || exit 0
if [ $check = 1 ]; then
  status=0
  for f in "${files[@]}"; do
    if ! clang-format --style=file "$f" | cmp -s - "$f"; then
      echo "$f"
      status=1
    fi
  done
  exit $status
fi
clang-format -i --style=file "${files[@]}"
