#!/usr/bin/env python3
"""Lists product functions whose bodies reach a line limit.

    scripts/long_functions.py [limit] [paths...]

Scans C and C++ sources of the product (tests, benchmarks, fuzz targets and
test-only helpers are left out), strips comments, strings and preprocessor
lines, and measures each function from the line of its name to its closing
brace. Namespaces, classes, structs and extern "C" blocks are looked into; a
lambda or local class counts as part of its enclosing function. Prints
"lines file:line name" for each function of the limit or more lines
(default 150: a function that needs scrolling is several functions), the
longest first, and exits 1 when there is any.
"""
import os
import re
import sys

SKIP_DIRS = {"tests", "testing", "bench", "fuzz", "build", ".git", "third_party"}
EXTS = (".cc", ".cpp", ".c")


def strip(text):
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
        elif c == '"' or c == "'":
            if c == '"' and i > 0 and text[i - 1] == "R":
                m = re.match(r'"([^(]*)\(', text[i:])
                if m:
                    end = text.find(")" + m.group(1) + '"', i)
                    end = n if end < 0 else end + len(m.group(1)) + 2
                    out.append('""' + "\n" * text.count("\n", i, end))
                    i = end
                    continue
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    lines = "".join(out).split("\n")
    # Preprocessor lines (and their continuations) carry no braces of code.
    result, cont = [], False
    for line in lines:
        s = line.strip()
        if cont or s.startswith("#"):
            cont = s.endswith("\\")
            result.append("")
        else:
            result.append(line)
    return result


SCOPE_RE = re.compile(r'(\bnamespace\b[^;{]*|\bextern\s*""|\b(class|struct|union|enum)\b[^;{()]*)$')


def functions(path):
    lines = strip(open(path, encoding="utf-8", errors="replace").read())
    found = []
    stack = []  # entries: "scope" or ("func", start_line, name)
    head = ""   # text since the last ; { or } at scope level
    head_line = 0
    for ln, line in enumerate(lines, 1):
        for ch in line:
            in_func = any(e != "scope" for e in stack)
            if ch == "{":
                if in_func:
                    stack.append("inner")
                    continue
                h = head.strip()
                if SCOPE_RE.search(h) or h.endswith("=") or h == "" or h.endswith(","):
                    stack.append("scope")
                elif ")" in h or re.search(r"\bconst$|\boverride$|\bnoexcept$|\bfinal$", h):
                    m = re.search(r"([~\w:<>]+)\s*\((?:[^()]|\([^()]*\))*\)[^()]*$", h)
                    name = m.group(1) if m else h[-40:]
                    # A constructor's initialiser list: the name precedes the
                    # first parenthesis followed by ':'.
                    m2 = re.match(r".*?([~\w:]+)\s*\([^)]*\)\s*:[^:]", h, re.S)
                    if m2 and m and m.group(1) != m2.group(1) and "::" in m2.group(1):
                        name = m2.group(1)
                    stack.append(("func", head_line or ln, name))
                else:
                    stack.append("scope")
                head, head_line = "", 0
            elif ch == "}":
                if not stack:
                    continue
                e = stack.pop()
                if isinstance(e, tuple):
                    found.append((ln - e[1] + 1, e[1], e[2]))
                if not any(x != "scope" for x in stack):
                    head, head_line = "", 0
            elif not in_func:
                if ch == ";":
                    head, head_line = "", 0
                else:
                    if not head.strip() and not ch.isspace():
                        head_line = ln
                    head += ch
        if not any(e != "scope" for e in stack):
            head += " "
    return found


def main():
    args = sys.argv[1:]
    limit = 150
    if args and args[0].isdigit():
        limit = int(args.pop(0))
    roots = args or ["."]
    rows = []
    for root in roots:
        walk = [(root, [], [os.path.basename(root)])] if os.path.isfile(root) else os.walk(root)
        for d, dirs, files in walk:
            dirs[:] = [x for x in dirs if x not in SKIP_DIRS and not x.startswith("build")]
            for f in files:
                p = f if os.path.isfile(root) else os.path.join(d, f)
                if os.path.isfile(root):
                    p = root
                if not p.endswith(EXTS) or f.endswith("_test.cc"):
                    continue
                for n, line, name in functions(p):
                    if n >= limit:
                        rows.append((n, os.path.normpath(p), line, name))
    rows.sort(reverse=True)
    for n, p, line, name in rows:
        print(f"{n:5d} {p}:{line} {name}")
    return 1 if rows else 0


if __name__ == "__main__":
    sys.exit(main())
