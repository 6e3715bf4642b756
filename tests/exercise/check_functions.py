#!/usr/bin/env python3
"""Fails when the exerciser's list of flat functions (exercise_functions.inc)
or its breadth operations (exercise_*_calls.cc, written by gen_calls.py)
disagree with the three interfaces' headers: a function added to a header
must be counted, and called.

    check_functions.py ROOT
"""
import os
import re
import subprocess
import sys
import tempfile

root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
here = os.path.join(root, "tests", "exercise")
sys.path.insert(0, here)
import gen_calls  # noqa: E402

names = []
for area in ("media", "engine", "conf"):
    for header in gen_calls.HEADERS[area]:
        names += [d[1] for d in gen_calls.declarations(header)]
listed = re.findall(r'EXERCISE_FUNCTION\("[a-z]+", ([A-Za-z0-9_]+)\)', open(os.path.join(here, "exercise_functions.inc")).read())
status = 0
for missing in sorted(set(names) - set(listed)):
    print("check_functions: %s is declared but not in exercise_functions.inc" % missing)
    status = 1
for extra in sorted(set(listed) - set(names)):
    print("check_functions: %s is in exercise_functions.inc but no header declares it" % extra)
    status = 1
# The breadth operations as the generator writes them now.
with tempfile.TemporaryDirectory() as tmp:
    gen_calls.HERE = tmp
    for area in ("media", "engine", "conf"):
        gen_calls.generate(area)
        name = "exercise_%s_calls.cc" % area
        if open(os.path.join(tmp, name)).read() != open(os.path.join(here, name)).read():
            print("check_functions: %s is not what gen_calls.py writes now: run tests/exercise/gen_calls.py" % name)
            status = 1
called = set()
for name in os.listdir(here):
    if name.endswith(".cc"):
        called |= set(re.findall(r"\b((?:MEDIA_|Media_|Meida_|Audio_|OXE_V_|wuj_conf_)[A-Za-z0-9_]*)\s*\(", open(os.path.join(here, name)).read()))
for never in sorted(set(names) - called):
    print("check_functions: nothing in tests/exercise calls %s" % never)
    status = 1
print("check_functions: %d functions, %s" % (len(set(names)), "all listed and called" if status == 0 else "FAILED"))
sys.exit(status)
