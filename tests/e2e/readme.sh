#!/usr/bin/env bash
# The README against what the programs and scripts say themselves, all
# in one place: every figure resultro-capture --help gives (the default
# span is the built show's own; the shipped show's is also the README's),
# and the Quick start's test command, which is the one CI runs.
source "$(dirname "$0")/lib.sh"
set +e # every check runs; failures are summed up at the end
src=$RESULTRO_SOURCE_DIR
readme_file=$src/README.md
tool=$RESULTRO_BIN_DIR/resultro-capture

if [ -x "$tool" ]; then
    help=$("$tool" --help) || fail_later "--help exited $?"
    span=$(tr '\n' ' ' <<<"$help" | sed -n 's/.*pass of the pages, \([0-9]*\) frames at 60 fps, *\([0-9.]*\) s.*/\1 \2/p')
    [ -n "$span" ] || fail_later "--help states no default span"
    # The README separates thousands.
    readme=$(sed 's/\([0-9]\),\([0-9]\{3\}\)/\1\2/g' "$readme_file")
    for n in $(grep -o '[0-9][0-9.]*[0-9]\|[0-9]' <<<"$help" | sort -u); do
        case " $span " in *" $n "*) continue ;; esac
        grep -q "\(^\|[^0-9.]\)$n\([^0-9]\|\.[^0-9]\|$\)" <<<"$readme" ||
            fail_later "--help says $n, the README nowhere"
    done
    if [ "$(realpath "$SHOW_FILE")" = "$(realpath "$src/show/quorvanta25.show")" ]; then
        for n in $span; do
            grep -q "\(^\|[^0-9.]\)$n\([^0-9]\|\.[^0-9]\|$\)" <<<"$readme" ||
                fail_later "--help gives the shipped show's span as $n, the README nowhere"
        done
    fi
fi

# The Quick start's second command runs tools/test.sh; .ci/run runs both
# commands, read from the README, on a fresh root.
quick=$(awk '/^## Quick start/{q=1} q&&/^```/{n++; next} q&&n==1{print}' "$readme_file")
[ "$(sed -n 2p <<<"$quick")" = "bash tools/install-deps.sh --tests && bash tools/test.sh" ] ||
    fail_later "the Quick start's test command is not 'bash tools/install-deps.sh --tests && bash tools/test.sh'"
grep -q '^RESULTRO_WERROR=ON bash tests/fresh-root/run.sh$' "$src/.ci/run" ||
    fail_later ".ci/run does not run the README's commands on a fresh root with warnings as errors"
finish_checks "the README agrees with the programs and CI"
