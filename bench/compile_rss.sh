#!/usr/bin/env bash
# A compiler launcher (CMAKE_CXX_COMPILER_LAUNCHER="compile_rss.sh;LOG") that
# runs one compile under GNU time and appends "max_rss_kb user_s sys_s object"
# to LOG, so a build can report its peak compiler memory and its costliest
# translation units. The compile's own exit status is kept.
log=$1
shift
obj=-
prev=
for arg in "$@"; do
  [ "$prev" = -o ] && obj=$arg
  prev=$arg
done
exec /usr/bin/time -a -o "$log" -f "%M %U %S $obj" "$@"
