#!/usr/bin/env python3
"""Checks asyncify-path.json against the objects the page is linked from,
so that a rename breaks the build instead of the page.

Usage: asyncify_path.py OBJDUMP CXXFILT LIST IMPORTS OBJECT...

Every name in LIST must be a function some OBJECT defines, and every
function that calls one of them, or one of the comma-separated IMPORTS,
directly must be in LIST. (Calls through a function pointer, such as the
display layer's present, are not seen here: their targets are listed by
hand.)
"""
import json
import re
import subprocess
import sys

# The entry as the linker names it (main(argc, argv) becomes
# __main_argc_argv) and the C library's main that calls it.
TOOLCHAIN = {"main", "__main_argc_argv"}


def run(command, given=None):
    """What COMMAND printed; a tool that is missing or fails ends the check
    with what it said, not a traceback."""
    try:
        done = subprocess.run(command, input=given, capture_output=True, text=True)
    except OSError as e:
        sys.exit(f"asyncify_path.py: cannot run {command[0]}: {e.strerror}")
    if done.returncode != 0:
        said = done.stderr.strip().splitlines()[:5]
        sys.exit(f"asyncify_path.py: {command[0]} failed (exit {done.returncode})"
                 + "".join(f"\n  {line}" for line in said))
    return done.stdout


def main():
    objdump, cxxfilt, list_path, imports, objects = (
        sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:])
    with open(list_path) as f:
        listed = json.load(f)

    calls = {}  # mangled function -> mangled callees
    out = run([objdump, "-dr"] + objects)
    current = None
    for line in out.splitlines():
        start = re.match(r"^[0-9a-f]+ <(.+)>:$", line)
        if start:
            current = start.group(1) if start.group(1) != "CODE" else None
            if current:
                calls.setdefault(current, set())
            continue
        call = re.search(r"R_WASM_FUNCTION_INDEX_LEB\s+(\S+?)\+0", line)
        if call and current:
            calls[current].add(call.group(1))

    names = sorted(set(calls) | {c for cs in calls.values() for c in cs})
    demangled = run([cxxfilt], "\n".join(names) + "\n").splitlines()
    readable = dict(zip(names, demangled))

    defined = {readable[f] for f in calls}
    wanted = set(listed) | set(imports.split(","))
    problems = []
    for name in listed:
        if name not in defined and name not in TOOLCHAIN:
            problems.append(f"{list_path} names '{name}', which no object defines: renamed or "
                            "retyped? (a static function the compiler inlined is gone too: "
                            "keep it out of line)")
    for f, callees in sorted(calls.items()):
        name = readable[f]
        if name in wanted:
            continue
        for callee in sorted(callees):
            if readable[callee] in wanted:
                problems.append(f"'{name}' calls '{readable[callee]}' on the way to the frame "
                                f"wait but is not in {list_path}: add it")
                break
    for p in problems:
        print(f"asyncify_path.py: {p}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
