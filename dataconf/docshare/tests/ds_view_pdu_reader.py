#!/usr/bin/env python3
"""Reads a page-origin PDU and a view PDU with struct, independently of the
code that wrote them, and prints their fields one PDU per line."""
import struct
import sys


def header(data):
    kind, flags, reserved = struct.unpack_from("<BBB", data, 0)
    if flags & 0x04:
        (size,) = struct.unpack_from("<B", data, 3)
        return kind, flags, reserved, size, 4
    (size,) = struct.unpack_from("<I", data, 3)
    return kind, flags, reserved, size, 7


def main():
    with open(sys.argv[1], "rb") as f:
        org = f.read()
    with open(sys.argv[2], "rb") as f:
        view = f.read()
    kind, flags, reserved, size, at = header(org)
    assert size == len(org), (size, len(org))
    doc, page, x, y, r1, r2 = struct.unpack_from("<IIiiII", org, at)
    print("page_org type=0x%02x flags=0x%02x reserved=%d size=%d doc=%d page=%d x=%d y=%d r1=%d r2=%d"
          % (kind, flags, reserved, size, doc, page, x, y, r1, r2))
    kind, flags, reserved, size, at = header(view)
    assert size == len(view), (size, len(view))
    r0, mode, zoom, vdoc = struct.unpack_from("<iiiI", view, at)
    print("view type=0x%02x flags=0x%02x reserved=%d size=%d reserved0=%d mode=%d zoom=%d doc=%d"
          % (kind, flags, reserved, size, r0, mode, zoom, vdoc))


if __name__ == "__main__":
    main()
