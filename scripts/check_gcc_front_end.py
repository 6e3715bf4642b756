#!/usr/bin/env python3
"""GCC's front end over the sources of the demo's release build.

scripts/demo.sh builds the library and its programs with GCC, and every
build fails on a warning; CI builds only with clang. This check runs GCC's
front end (-fsyntax-only: parsing, templates, the warnings that need no
optimiser) over what the demo's build compiles, with the clang build's own
flags, so a warning only GCC gives (a member type of file-local linkage in
a unity batch, memcpy into a class, a variable set but never read) fails
the test run instead of the next demo. The warnings that come from GCC's
optimiser (uninitialised reads, bounds, truncation) need a whole second
build and are left to the GCC builds themselves.

  scripts/check_gcc_front_end.py BUILD_DIR JOBS TARGET...

The sources are the objects ninja needs for TARGET... in BUILD_DIR, found
in its compile_commands.json. Prints every diagnostic and fails when there
is one, when a compiler cannot run, or when no source was found.
"""
import json
import os
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor


def objects_of(build, targets):
    out = subprocess.run(["ninja", "-C", build, "-t", "inputs", *targets],
                         check=True, capture_output=True, text=True).stdout
    return {line for line in out.splitlines() if line.endswith(".o")}


def gcc_commands(build, objects):
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    commands = []
    for entry in entries:
        args = shlex.split(entry["command"])
        if "-o" not in args or args[args.index("-o") + 1] not in objects:
            continue
        # The compiler (CMake writes no launcher here) is replaced; the
        # output and the compile-only flag give way to -fsyntax-only.
        rest = []
        skip = False
        for a in args[1:]:
            if skip:
                skip = False
            elif a == "-o":
                skip = True
            elif a != "-c":
                rest.append(a)
        compiler = "gcc" if entry["file"].endswith(".c") else "g++"
        commands.append((entry["directory"], [compiler, *rest, "-fsyntax-only"]))
    return commands


def run(command):
    directory, args = command
    try:
        done = subprocess.run(args, cwd=directory, capture_output=True, text=True)
    except OSError as error:
        return f"{args[0]}: {error}\n"
    text = done.stdout + done.stderr
    if done.returncode != 0 and not text.strip():
        text = f"{args[0]} exited with {done.returncode} on {args[-2]}\n"
    return text


def main():
    if len(sys.argv) < 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    build, jobs, targets = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    commands = gcc_commands(build, objects_of(build, targets))
    if not commands:
        print(f"check_gcc_front_end: no source of {' '.join(targets)} in {build}", file=sys.stderr)
        return 1
    with ThreadPoolExecutor(max(1, jobs)) as pool:
        reports = [r for r in pool.map(run, commands) if r.strip()]
    for report in reports:
        sys.stdout.write(report)
    print(f"check_gcc_front_end: {len(commands)} sources, {len(reports)} with GCC diagnostics")
    return 1 if reports else 0


if __name__ == "__main__":
    sys.exit(main())
