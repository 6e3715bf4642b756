#!/usr/bin/env python3
"""GCC's warnings over the sources of every target a build compiles.

CI builds with clang; a user's or packager's default build and the demo's
compile with GCC, which warns where clang does not (a one-line if around a
GoogleTest assertion, a type of file-local linkage under a test class in a
unity batch, memset over a class with member initialisers, a variable only
an assert reads). This check runs GCC over what BUILD_DIR compiles for
TARGET... ("all": every library, example, test, benchmark and fuzz
replay), with the build's own include folders and definitions and the
default Release build's -O3 -DNDEBUG in place of the build's optimisation,
debug and sanitizer flags, so a warning GCC gives in one of our own files
fails the run that made it rather than the next default build:

- GCC's front end (-fsyntax-only: parsing, templates and every warning that
  needs no optimiser) over every source;
- an optimised compile (the Release build's -O3) of each file of
  OPTIMISER_SOURCES below, on its own, for the warnings only GCC's
  optimiser gives (uninitialised reads, bounds, truncation). Over every
  target that is a second whole build, several times the front end's cost,
  which CI cannot afford; these are the files where GCC 12 at -O3 found
  such warnings (tables of strings built from calls, vectors grown behind
  short headers, patches copied into buffers, paths formatted into fixed
  ones), kept in view so the check keeps those classes. Elsewhere such a
  warning shows in the GCC builds of scripts/demo.sh and soak.sh (which
  stop at it) and in a default build, which prints it.

  scripts/check_gcc.py [--idle-while FILE] BUILD_DIR JOBS TARGET...

The sources are the objects ninja needs for TARGET... in BUILD_DIR, found
in its compile_commands.json (the build folder need only be configured).
With --idle-while, each compiler run that starts while FILE exists runs at
the idle scheduling priority (chrt --idle): scripts/test.sh starts the
check beside its build and tests, which it then only fills the gaps of.
Prints every diagnostic and fails when there is one, when a compiler
cannot run, or when no source was found.

What keeps the front end's part lean (a cold run is paid on every CI run):
- The unity batches of one target and group are parsed as one translation
  unit first: the headers they share are read once. Where that says
  anything (two batches' file-scope names that clash, or a warning), the
  batches are halved until each speaks for itself as the build compiles
  it, so a diagnostic is always one the build's own batches give.
- A C++ translation unit gets the standard library's headers, and
  GoogleTest's or Google Benchmark's where it includes them, from a
  precompiled header made once for each set of flags that shares it.
"""
import hashlib
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor

# The default Release build's flags (CMAKE_CXX_FLAGS_RELEASE): NDEBUG
# takes the asserts out, which is where "set but not used" comes from.
RELEASE_FLAGS = ["-O3", "-DNDEBUG"]
OPTIMISER_SOURCES = [
    "examples/tests/wav_file_test.cc",
    "tests/dataconf/dataconf_logic_participant.cc",
    "tests/dataconf/dataconf_relay_join_probe.cc",
    "tests/screen_codec_inter_decisions_test.cc",
    "video_engine/video_coding/tests/generic_decoder_test.cc",
]
STD_HEADERS = ["algorithm", "array", "atomic", "chrono", "cmath", "condition_variable", "cstdint", "cstdio",
               "cstdlib", "cstring", "deque", "functional", "map", "memory", "mutex", "set", "string", "thread",
               "unordered_map", "utility", "vector"]
PRELUDES = {"gtest": ["gtest/gtest.h"], "benchmark": ["benchmark/benchmark.h"], "std": []}
BATCH = re.compile(r"^(.*_unity)/batch_(?:(.+)_)?\d+\.cc$")
INCLUDE = re.compile(r'^\s*#\s*include\s+[<"]([^>"]+)[>"]', re.M)


def objects_of(build, targets):
    out = subprocess.run(["ninja", "-C", build, "-t", "inputs", *targets],
                         check=True, capture_output=True, text=True).stdout
    return {line for line in out.splitlines() if line.endswith(".o")}


def gcc_flags(args):
    """The compile command's flags for GCC: without the compiler, the
    output, the compile-only flag, -Werror (every diagnostic is counted
    here) and the test build's optimisation, debug and sanitizer flags,
    which the default build does not have."""
    rest = []
    skip = False
    for a in args[1:]:
        if skip:
            skip = False
        elif a == "-o":
            skip = True
        elif a in ("-c", "-Werror") or re.match(r"-(O.*|g.*|f(no-)?sanitize.*)$", a):
            continue
        else:
            rest.append(a)
    return rest + RELEASE_FLAGS


class Unit:
    """One translation unit as the build compiles it (a source, or the
    batches of one unity group), and how GCC is run on it."""

    def __init__(self, directory, flags, sources, files, prelude):
        self.directory = directory
        self.flags = flags      # the compiler and its flags, without the source
        self.sources = sources  # the batches, or the one source
        self.files = files      # the project files they hold
        self.prelude = prelude  # "gtest", "benchmark", "std" or None (C)


def members_of(source, root):
    """A source and, for a unity batch, the project files it includes."""
    files = [source]
    if BATCH.match(source):
        try:
            with open(source, errors="replace") as f:
                text = f.read()
        except OSError:
            return files
        files += [os.path.join(root, name) for name in INCLUDE.findall(text)]
    return files


def prelude_of(files, compiler):
    if compiler != "g++":
        return None
    found = "std"
    for path in files:
        try:
            with open(path, errors="replace") as f:
                names = INCLUDE.findall(f.read())
        except OSError:
            continue
        if any(n.startswith("benchmark/") for n in names):
            return "benchmark"
        if any(n.startswith("gtest/") or n.startswith("gmock/") for n in names):
            found = "gtest"
    return found


def units_of(build, objects, root):
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    groups = {}
    units = []
    for entry in entries:
        args = shlex.split(entry["command"])
        if "-o" not in args or args[args.index("-o") + 1] not in objects:
            continue
        source = entry["file"]
        flags = [a for a in gcc_flags(args) if a != source]
        compiler = "gcc" if source.endswith(".c") else "g++"
        match = BATCH.match(source)
        if match and compiler == "g++":
            key = (match.group(1), match.group(2), tuple(flags), entry["directory"])
            groups.setdefault(key, []).append(source)
        else:
            files = members_of(source, root)
            units.append(Unit(entry["directory"], [compiler, *flags], [source], files, prelude_of(files, compiler)))
    for (_, _, flags, directory), batches in groups.items():
        batches.sort()
        files = [f for batch in batches for f in members_of(batch, root)]
        units.append(Unit(directory, ["g++", *flags], batches, files, prelude_of(files, "g++")))
    return units


class Checker:
    def __init__(self, build, idle_while):
        self.work = os.path.join(build, "gcc_check")
        os.makedirs(self.work, exist_ok=True)
        self.idle_while = idle_while
        # The idle priority where this system grants it (else the normal one).
        self.chrt = shutil.which("chrt") if idle_while else None
        if self.chrt and subprocess.run([self.chrt, "--idle", "0", "true"], capture_output=True).returncode != 0:
            self.chrt = None
        self.pch = {}

    def run(self, args, directory):
        if self.idle_while and self.chrt and os.path.exists(self.idle_while):
            args = [self.chrt, "--idle", "0", *args]
        try:
            done = subprocess.run(args, cwd=directory, capture_output=True, text=True)
        except OSError as error:
            return 1, f"{args[0]}: {error}\n"
        text = done.stdout + done.stderr
        if done.returncode != 0 and not text.strip():
            text = f"{args[0]} exited with {done.returncode} on {args[-1]}\n"
        return done.returncode, text

    @staticmethod
    def prelude_flags(unit):
        """`unit`'s flags for its precompiled prelude: less its include
        folders and the project's own definitions, which the standard
        library, GoogleTest and Google Benchmark do not read (GCC takes a
        precompiled header only where the definitions it read and the
        code-generation flags are the same: -Winvalid-pch says so)."""
        flags = []
        skip = False
        for a in unit.flags:
            if skip:
                skip = False
            elif a in ("-I", "-isystem"):
                skip = True
            elif not re.match(r"-(I|isystem|DRTC_|D\w+_EXPORTS$)", a):
                flags.append(a)
        return flags

    @classmethod
    def prelude_key(cls, unit):
        if unit.prelude is None:
            return None
        text = " ".join([unit.prelude, unit.directory, *cls.prelude_flags(unit)])
        return hashlib.sha1(text.encode()).hexdigest()[:16]

    def make_prelude(self, unit):
        key = self.prelude_key(unit)
        header = os.path.join(self.work, f"prelude_{key}.h")
        with open(header, "w") as f:
            for name in PRELUDES[unit.prelude] + STD_HEADERS:
                f.write(f"#include <{name}>\n")
        code, text = self.run([*self.prelude_flags(unit), "-x", "c++-header", header, "-o", header + ".gch"],
                              unit.directory)
        # A prelude that does not build is left out: its units parse their
        # headers themselves.
        return key, header if code == 0 and not text.strip() else None

    def make_preludes(self, units, pool):
        # A prelude pays for itself from a few translation units on.
        wanted = {}
        for unit in units:
            key = self.prelude_key(unit)
            if key is not None:
                wanted.setdefault(key, []).append(unit)
        chosen = [us[0] for us in wanted.values() if len(us) >= 3]
        self.pch = dict(pool.map(self.make_prelude, chosen))

    def compile(self, unit, source, mode):
        args = list(unit.flags)
        key = self.prelude_key(unit)
        header = self.pch.get(key) if key is not None else None
        if header is not None:
            args += ["-Winvalid-pch", "-include", header]
        if mode == "merged":
            # A clash between two batches stops the merged run at once.
            args += ["-Wfatal-errors", "-fsyntax-only"]
        elif mode == "front end":
            args.append("-fsyntax-only")
        else:
            args += ["-S", "-o", os.devnull]
        return self.run([*args, source], unit.directory)

    def front_end(self, unit):
        return self.front_end_of(unit, unit.sources)

    def front_end_of(self, unit, batches):
        """The front end's diagnostics of `batches` (a unit's sources):
        parsed as one translation unit, and where that one says anything,
        halved until each batch speaks for itself."""
        if len(batches) == 1:
            return self.compile(unit, batches[0], "front end")[1]
        name = hashlib.sha1("\n".join(batches).encode()).hexdigest()[:16]
        path = os.path.join(self.work, f"merged_{name}.cc")
        with open(path, "w") as f:
            for batch in batches:
                with open(batch, errors="replace") as b:
                    f.write(b.read())
        code, text = self.compile(unit, path, "merged")
        os.remove(path)
        if code == 0 and not text.strip():
            return ""
        half = len(batches) // 2
        return self.front_end_of(unit, batches[:half]) + self.front_end_of(unit, batches[half:])

    def optimiser(self, job):
        unit, source = job
        return self.compile(unit, source, "optimiser")[1]


def optimiser_jobs(units, root):
    """Each file of OPTIMISER_SOURCES that a unit holds, with that unit (for
    its flags). A file is compiled on its own, as a build without unity
    batches compiles it: its functions are optimised the same, at a fifth
    of its batch's cost."""
    wanted = {os.path.join(root, s) for s in OPTIMISER_SOURCES}
    jobs = []
    for unit in units:
        for path in sorted(wanted & set(unit.files)):
            jobs.append((unit, path))
    return jobs


def main():
    argv = sys.argv[1:]
    idle_while = None
    if len(argv) >= 2 and argv[0] == "--idle-while":
        idle_while, argv = os.path.abspath(argv[1]), argv[2:]
    if len(argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    build, jobs, targets = os.path.abspath(argv[0]), int(argv[1]), argv[2:]
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    start = time.monotonic()
    units = units_of(build, objects_of(build, targets), root)
    if not units:
        print(f"check_gcc: no source of {' '.join(targets)} in {build}", file=sys.stderr)
        return 1
    checker = Checker(build, idle_while)
    # The largest first, so no compiler runs alone at the end.
    units.sort(key=lambda u: -len(u.files))
    optimised = optimiser_jobs(units, root)
    try:
        with ThreadPoolExecutor(max(1, jobs)) as pool:
            checker.make_preludes(units, pool)
            reports = list(pool.map(checker.optimiser, optimised))
            reports += pool.map(checker.front_end, units)
    finally:
        # The precompiled headers are some hundred megabytes each.
        shutil.rmtree(checker.work, ignore_errors=True)
    reports = [r for r in reports if r.strip()]
    for report in reports:
        sys.stdout.write(report)
    sources = sum(len(u.sources) for u in units)
    print(f"check_gcc: front end over {sources} sources in {len(units)} runs, optimiser over "
          f"{len(optimised)} of the {len(OPTIMISER_SOURCES)} files kept in view, "
          f"{len(reports)} with GCC diagnostics, {time.monotonic() - start:.0f} s")
    if targets == ["all"] and len(optimised) < len(OPTIMISER_SOURCES):
        # A file kept in view that no target compiles any more (moved or
        # gone): the list must follow it, or its warnings drop out of view.
        kept = {os.path.relpath(path, root) for _, path in optimised}
        missing = sorted(set(OPTIMISER_SOURCES) - kept)
        print(f"check_gcc: no target compiles {', '.join(missing)} (OPTIMISER_SOURCES)")
        return 1
    return 1 if reports else 0


if __name__ == "__main__":
    sys.exit(main())
