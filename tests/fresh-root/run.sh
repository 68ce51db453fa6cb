#!/usr/bin/env bash
# The README's commands on a fresh Debian 12: makes a minimal bookworm root
# (debootstrap --variant=minbase; the pristine root and the downloaded
# packages are kept in the build cache, tools/cache.sh), copies a clean
# clone of this repository's HEAD (or --commit REV) into it, and runs there,
# as root, the Quick start's two commands exactly as the README writes them:
# the run command on a virtual X server of the host's, until its window
# shows a frame and a key ends it with 0, then the test command. Then the
# other entry points the README documents: tools/build-web.sh,
# tools/build-windows.sh and resultro-preflight. Stops at the first step
# that fails and says, step by step, which packages it installed and how
# long it took. Needs root (re-runs itself with sudo otherwise) and
# installs debootstrap, Xvfb and xdotool on the host when they are missing.
#
# usage: run.sh [--commit REV] [--keep] [--quick-start-only]
set -euo pipefail
# Read whole before it runs, so an edit meanwhile cannot change a run.
{

usage() { echo "usage: $0 [--commit REV] [--keep] [--quick-start-only]" >&2; exit 2; }
repo=$(cd "$(dirname "$0")/../.." && pwd)

if [ "${1:-}" = --inside ]; then
  inside=1
  shift
else
  inside=0
  rev=HEAD keep=0 quick_only=0
  while [ $# -gt 0 ]; do
    case $1 in
      --commit) [ $# -ge 2 ] || usage; rev=$2; shift ;;
      --keep) keep=1 ;;
      --quick-start-only) quick_only=1 ;;
      -h|--help) echo "usage: $0 [--commit REV] [--keep] [--quick-start-only]"; exit 0 ;;
      *) usage ;;
    esac
    shift
  done
fi

say() { echo "fresh-root: $*"; }
die() { echo "fresh-root: $*" >&2; exit 1; }

# The Quick start's commands, one a line, as the README's first sh block
# under that heading holds them.
quick_start() {
  awk '/^## / { inside = ($0 == "## Quick start") } inside && /^```sh$/ { take = 1; next }
       take && /^```/ { exit } take && NF { print }' "$1"
}

# host_uri SUITE: where the host's apt lists take SUITE from, if anywhere.
host_uri() {
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk -v RS= -v s="$1" '{
        types = uris = suites = ""
        n = split($0, lines, "\n")
        for (i = 1; i <= n; i++) {
          if (lines[i] ~ /^Types:/) types = " " substr(lines[i], 7) " "
          else if (lines[i] ~ /^URIs:/) { split(substr(lines[i], 6), u, " "); uris = u[1] }
          else if (lines[i] ~ /^Suites:/) suites = " " substr(lines[i], 8) " "
        }
        if (types ~ / deb / && index(suites, " " s " ") && uris != "") { print uris; exit }
      }' "$f"
  done
  cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
    awk -v s="$1" '$1 == "deb" { sub(/^deb +(\[[^]]*\] +)?/, ""); if ($2 == s) { print $1; exit } }' ||
    true
}

if [ "$inside" -eq 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    exec sudo --preserve-env=RESULTRO_CACHE,RESULTRO_WERROR,XDG_CACHE_HOME bash "$0" "$@"
  fi
  start_all=$SECONDS
  bash "$repo/tools/apt-missing.sh" debootstrap xvfb xdotool x11-utils git
  commit=$(git -C "$repo" rev-parse --verify "$rev^{commit}") || die "no commit $rev"
  readme=$(git -C "$repo" show "$commit:README.md") || die "no README.md in $commit"
  mapfile -t commands < <(quick_start <(printf '%s\n' "$readme"))
  [ ${#commands[@]} -eq 2 ] ||
    die "the README's Quick start holds ${#commands[@]} command lines, not the run and the test command"
  case ${commands[0]} in *./build/bin/resultro) ;; *)
    die "the Quick start's first command does not end by running ./build/bin/resultro" ;;
  esac

  # --- the pristine root, made once a week -----------------------------------
  source "$repo/tools/cache.sh"
  cache=$(cache_root)/fresh-root
  # The host's own mirror (debootstrap's default when it has none).
  suite=bookworm
  mirror=$(host_uri $suite | sed -n 1p)
  security=$(host_uri $suite-security | sed -n 1p)
  recipe="debootstrap $(dpkg-query -W -f='${Version}' debootstrap) --variant=minbase $suite $mirror $security"
  pristine=$cache/root-$(cache_key "$recipe").tar
  mkdir -p "$cache/archives/partial" "$cache/debootstrap"
  cache_lock "$cache"
  if [ -f "$pristine" ] && [ -n "$(find "$pristine" -mtime +6)" ]; then
    say "the cached root is a week old: making it anew"
    rm -f "$pristine"
  fi
  if [ ! -f "$pristine" ]; then
    say "making a minimal $suite root with debootstrap (cached as $pristine)"
    t=$SECONDS
    # One an interrupted run left goes first (the lock says none is in
    # use); debootstrap's own mounts live in a namespace of its own.
    for old in /var/tmp/resultro-debootstrap.*; do rm -rf --one-file-system "$old"; done
    made=$(mktemp -d /var/tmp/resultro-debootstrap.XXXXXX)
    unshare --mount --propagation private debootstrap --variant=minbase --cache-dir="$cache/debootstrap" "$suite" "$made" ${mirror:+"$mirror"} \
      >"$made.log" 2>&1 || { tail -n 30 "$made.log" >&2; rm -rf --one-file-system "$made"; die "debootstrap failed"; }
    # The lists a new Debian 12 has: the release, its updates and security.
    base=$(awk '$1 == "deb" { print $2; exit }' "$made/etc/apt/sources.list")
    {
      echo "deb $base $suite main"
      echo "deb $base $suite-updates main"
      [ -z "$security" ] || echo "deb $security $suite-security main"
    } >"$made/etc/apt/sources.list"
    chmod 755 "$made"
    tar -C "$made" -cf "$pristine.part" . && mv "$pristine.part" "$pristine"
    # Roots of other recipes are not used again.
    find "$cache" -maxdepth 1 -name 'root-*.tar*' ! -path "$pristine" -delete
    rm -rf --one-file-system "$made" "$made.log"
    say "root made in $((SECONDS - t)) s"
  fi
  cache_unlock

  # --- a root of its own for this run ------------------------------------------
  work=$(mktemp -d /var/tmp/resultro-fresh-root.XXXXXX)
  root=$work/root
  logs=$work/logs
  mkdir -p "$root" "$logs"
  xvfb_pid=
  finish() {
    local rc=$?
    trap - EXIT
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
    # The mounts lived in the inner run's own namespace and went with it;
    # never delete through one that is somehow still there.
    if grep -qF " $root" /proc/self/mounts; then
      echo "fresh-root: $root still has mounts; left in place" >&2
    elif [ "$keep" -eq 1 ]; then
      echo "fresh-root: the root and its logs are kept in $work (remove with rm -rf --one-file-system $work)"
    elif [ "$rc" -ne 0 ]; then
      rm -rf --one-file-system "$root"
      echo "fresh-root: the logs are kept in $logs"
    else
      rm -rf --one-file-system "$work"
    fi
    echo "fresh-root: $((SECONDS - start_all)) s in all$([ "$rc" -eq 0 ] || echo ", failed")"
  }
  trap finish EXIT
  tar -C "$root" -xf "$pristine"
  chmod 755 "$work" "$root"
  # The root reaches the network as the host does: its resolver, and the
  # certificate authorities it trusts beside Debian's (a proxy's, say),
  # which ca-certificates takes in when a command installs it.
  cp -L /etc/resolv.conf "$root/etc/resolv.conf"
  if [ -d /usr/local/share/ca-certificates ]; then
    cp -a /usr/local/share/ca-certificates/. "$root/usr/local/share/ca-certificates/"
  fi
  git clone -q --no-hardlinks "$repo" "$root/root/resultro"
  git -C "$root/root/resultro" checkout -q --detach "$commit"
  say "a clean clone of $(git -C "$repo" log -1 --format='%h %s' "$commit") in $root/root/resultro"

  # A virtual X server on the host; the root reaches it through its socket.
  Xvfb -displayfd 3 -screen 0 1280x960x24 -nolisten tcp -noreset 3>"$work/display" >"$logs/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
  [ -s "$work/display" ] || die "Xvfb did not start: $(cat "$logs/xvfb.log")"
  display=$(cat "$work/display")

  # The inner run gets mount and process namespaces of its own: whatever
  # way it ends, its mounts go and nothing it started lingers.
  export FR_ROOT=$root FR_LOGS=$logs FR_ARCHIVES=$cache/archives FR_DISPLAY=$display
  export FR_RUN=${commands[0]} FR_TEST=${commands[1]} FR_QUICK_ONLY=$quick_only
  unshare --mount --propagation private --pid --fork --kill-child bash "$0" --inside
  exit 0
fi

# --- inside: mounts, then the steps -------------------------------------------
root=$FR_ROOT
logs=$FR_LOGS
# The first process of its namespace takes only the signals it handles.
trap 'exit 130' INT
trap 'exit 143' TERM
mount -t proc proc "$root/proc"
mount --rbind /sys "$root/sys"
mount --rbind /dev "$root/dev"
mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts "$root/dev/pts"
mount -t tmpfs -o mode=1777 shm "$root/dev/shm"
mount --bind "$FR_ARCHIVES" "$root/var/cache/apt/archives"
mkdir -p -m 1777 "$root/tmp/.X11-unix"
touch "$root/tmp/.X11-unix/X$FR_DISPLAY"
mount --bind "/tmp/.X11-unix/X$FR_DISPLAY" "$root/tmp/.X11-unix/X$FR_DISPLAY"
export DISPLAY=:$FR_DISPLAY

in_root() {
  chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb DISPLAY=":$FR_DISPLAY" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    ${RESULTRO_WERROR:+RESULTRO_WERROR=$RESULTRO_WERROR} \
    ${NODE_EXTRA_CA_CERTS:+NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt} \
    /bin/bash -c "cd /root/resultro && $1"
}
packages() { in_root "dpkg-query -W -f='\${db:Status-Abbrev} \${Package}\n'" | awk '$1 == "ii" { print $2 }' | sort; }
manual() { in_root "apt-mark showmanual" | sort; }

times=()
n=0
packages >"$logs/packages-0.txt"
manual >"$logs/manual-0.txt"
say "the root has $(wc -l <"$logs/packages-0.txt") packages"
# after NAME SECONDS: the packages step NAME installed, and its time.
after() {
  n=$((n + 1))
  packages >"$logs/packages-$n.txt"
  manual >"$logs/manual-$n.txt"
  local all asked
  all=$(comm -13 "$logs/packages-$((n - 1)).txt" "$logs/packages-$n.txt" | wc -l)
  asked=$(comm -13 "$logs/manual-$((n - 1)).txt" "$logs/manual-$n.txt" | tr '\n' ' ')
  if [ "$all" -eq 0 ]; then
    say "$1 installed nothing"
  else
    say "$1 installed $all packages (the whole list: $logs/packages-$n.txt); asked for: ${asked:-none}"
  fi
  times+=("$1: $2 s")
}
report() {
  say "step times:"
  printf '  %s\n' "${times[@]}"
}
trap report EXIT

# step NAME COMMAND: runs COMMAND in the clone, its output also in a log.
step() {
  local t=$SECONDS rc=0
  say "+ $2"
  in_root "$2" 2>&1 | tee "$logs/step-$((n + 1)).log" || rc=$?
  [ "$rc" -eq 0 ] || die "$1 failed (exit $rc): $2"
  after "$1" $((SECONDS - t))
}

# The run command: install, build and run; the window must show a frame,
# and a key must end it with 0.
t=$SECONDS
say "+ $FR_RUN"
in_root "$FR_RUN" >"$logs/step-1.log" 2>&1 &
pid=$!
tail -f "$logs/step-1.log" --pid=$pid &
win=
while kill -0 "$pid" 2>/dev/null; do
  for id in $(xdotool search --onlyvisible --name . 2>/dev/null); do
    if xprop -id "$id" _RESULTRO_PRESENTED 2>/dev/null | grep -q '= 1$'; then win=$id; break 2; fi
  done
  sleep 0.5
done
if [ -z "$win" ]; then
  rc=0
  wait "$pid" || rc=$?
  die "the run command ended (exit $rc) before its window showed a frame"
fi
geometry=$(xdotool getwindowgeometry "$win" | awk '/Geometry/ { print $2 }')
say "the show's window is up ($geometry); a key ends it"
sleep 2
xdotool windowfocus --sync "$win" 2>/dev/null || true
xdotool key space
for _ in $(seq 600); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
if kill -0 "$pid" 2>/dev/null; then die "a key did not end the show within 30 s"; fi
rc=0
wait "$pid" || rc=$?
[ "$rc" -eq 0 ] || die "the show ended with exit code $rc after a key, not 0"
say "the show ended with 0"
after "the run command" $((SECONDS - t))

step "the test command" "$FR_TEST"
[ "$FR_QUICK_ONLY" = 1 ] && exit 0

step "the browser build" "bash tools/build-web.sh"
step "the preflight" "./build/bin/resultro-preflight"
step "the Windows build" "bash tools/build-windows.sh"
# The kept packages that the lists no longer offer go.
in_root "apt-get autoclean -qq" >/dev/null 2>&1 || true
exit
}
