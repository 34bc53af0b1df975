#!/usr/bin/env python3
"""Writes PARTS.DBF, the small dBASE II data file the demo works on: a part
number, a name, a price with two decimals and a quantity."""

FIELDS = [("PARTNO", "C", 5, 0), ("NAME", "C", 16, 0), ("PRICE", "N", 8, 2), ("QTY", "N", 4, 0)]
ROWS = [
    ("P-104", "Hinge, brass", "3.75", "120"),
    ("P-017", "Bolt M6 x 40", "0.18", "2500"),
    ("P-233", "Drawer slide", "11.40", "36"),
    ("P-088", "Cabinet knob", "1.95", "410"),
    ("P-150", "Shelf bracket", "2.60", "75"),
]


def main():
    length = 1 + sum(f[2] for f in FIELDS)
    header = bytearray(521)
    header[0] = 2
    header[1:3] = len(ROWS).to_bytes(2, "little")
    header[3:6] = bytes((12, 13, 26))
    header[6:8] = length.to_bytes(2, "little")
    for i, (name, kind, width, decimals) in enumerate(FIELDS):
        o = 8 + 16 * i
        header[o:o + len(name)] = name.encode()
        header[o + 11], header[o + 12], header[o + 15] = ord(kind), width, decimals
    header[8 + 16 * len(FIELDS)] = 0x0D
    body = b""
    for row in ROWS:
        record = " "
        for (name, kind, width, _), value in zip(FIELDS, row):
            record += value.rjust(width) if kind == "N" else value.ljust(width)
        body += record.encode("ascii")
    data = bytes(header) + body + b"\x1a"
    data += b"\x1a" * (-len(data) % 512)
    with open("PARTS.DBF", "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
