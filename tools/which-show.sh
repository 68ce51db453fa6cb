#!/usr/bin/env bash
# Sourced by the browser and Windows builds: which edition to build. The
# one given (--show or RESULTRO_SHOW), else the one the native build folder
# build/ keeps, else the project's default. which_show ROOT [GIVEN] sets
# show_file (absolute) and show_said (the words for the build's first line).
which_show() {
  local root=$1 given=${2:-${RESULTRO_SHOW:-}} kept=$1/build/generated/show_choice.txt
  if [ -n "$given" ]; then
    if [ -f "$given" ]; then
      show_file=$(realpath "$given")
    elif [ -f "$root/$given" ]; then
      show_file=$(realpath "$root/$given")
    else
      echo "no show file $given (relative to here or to the sources)" >&2
      return 1
    fi
    show_said="as given"
  elif [ -f "$kept" ]; then
    show_file=$(cat "$kept")
    [ -f "$show_file" ] || { echo "build/ keeps the show $show_file, which is gone" >&2; return 1; }
    show_said="the one build/ keeps; --show FILE builds another"
  else
    show_file=$root/$(sed -n 's/^set(RESULTRO_SHOW "\([^"]*\)".*/\1/p' "$root/CMakeLists.txt")
    show_said="the default; --show FILE builds another"
  fi
  show_said="the show ${show_file#"$root"/} ($show_said)"
}
