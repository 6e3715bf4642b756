#!/usr/bin/env python3
"""Prints every test the run skipped, with its reason.

  list_skipped.py <ctest junit file> <skip log folder>

ctest reports a program whose tests skipped inside it as passed; the
programs' main writes those skips, with the reasons the tests gave, to the
folder (RTC_SKIP_LOG_DIR). The ctest entries ctest itself marked skipped (a
kernel table this processor cannot run) come from its JUnit file; their
reasons are among the programs' lines. Always exits 0: a skip is reported,
not failed.
"""
import glob
import os
import sys
import xml.etree.ElementTree as ElementTree


def ctest_skipped(junit):
    if not os.path.exists(junit):
        return []
    try:
        root = ElementTree.parse(junit).getroot()
    except ElementTree.ParseError as error:
        print(f"skipped tests: cannot read {junit}: {error}")
        return []
    return sorted(case.get("name", "?") for case in root.iter("testcase")
                  if case.find("skipped") is not None)


def program_skips(folder):
    rows = set()
    for path in glob.glob(os.path.join(folder, "*.tsv")):
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                parts = line.rstrip("\n").split("\t")
                if len(parts) == 3:
                    rows.add(tuple(parts))
    return sorted(rows)


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip())
        return 0
    rows = program_skips(sys.argv[2])
    entries = ctest_skipped(sys.argv[1])
    if not rows and not entries:
        print("skipped tests: none")
        return 0
    print(f"skipped tests: {len(rows)}")
    for program, test, reason in rows:
        print(f"  {program}: {test}: {reason}")
    if entries:
        print(f"ctest entries marked skipped: {', '.join(entries)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
