# The machine's build cache, shared by every checkout of the project:
# libraries built from Debian's source packages for the browser and the
# Windows builds, each in a folder named by its version and build recipe,
# so a fresh clone finds what an earlier run built. Sourced by the build
# scripts. RESULTRO_CACHE moves it.

cache_root() {
  if [ -n "${RESULTRO_CACHE:-}" ]; then echo "$RESULTRO_CACHE"
  elif [ -n "${XDG_CACHE_HOME:-}" ]; then echo "$XDG_CACHE_HOME/resultro"
  elif [ -n "${HOME:-}" ]; then echo "$HOME/.cache/resultro"
  else echo /var/cache/resultro; fi
}

# cache_key TEXT...: a short digest of the texts (recipes, versions).
cache_key() {
  printf '%s\n' "$@" | sha256sum | cut -c1-16
}

# cache_lock DIR: holds DIR/.lock on descriptor 8 until cache_unlock, so
# two builds at once wait for each other instead of building into the
# same folder. Says so when it has to wait.
cache_lock() {
  mkdir -p "$1"
  exec 8>"$1/.lock"
  if ! flock -n 8; then
    echo "waiting for another build to finish with $1"
    flock 8
  fi
}

cache_unlock() {
  flock -u 8
  exec 8>&-
}
