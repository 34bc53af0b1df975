"""Writing and reading dBASE II data and index files in end-to-end cases,
independently of the run-time. A case imports it in its setup section:

    import sys; sys.path.insert(0, root + "/tests/e2e"); from dbfkit import *
"""


NO_DATE = (0, 0, 0)  # a header whose date of last update was never set
RUN_DATE = (7, 4, 86)  # the date every case runs on (--today 1986-07-04)


def dbf(fields, records, count=None, date=(1, 2, 85), length=None, mark=True, pad=True):
    """A data file: fields as (name, type, width, decimals), records as full
    texts (deletion flag first). count and length store other numbers in the
    header than the records give; mark=False leaves out the 0x1A after the
    last record and pad=False the 0x1A fill to the end of its block."""
    L = 1 + sum(f[2] for f in fields)
    h = bytearray(521)
    h[0] = 2
    h[1:3] = (len(records) if count is None else count).to_bytes(2, "little")
    h[3:6] = bytes(date)
    h[6:8] = (L if length is None else length).to_bytes(2, "little")
    for i, (name, t, w, d) in enumerate(fields):
        o = 8 + 16 * i
        h[o:o + len(name)] = name.encode()
        h[o + 11], h[o + 12], h[o + 15] = ord(t), w, d
    h[8 + 16 * len(fields) if len(fields) < 32 else 520] = 0x0D
    for r in records:
        assert len(r) == L, (r, L)
    b = bytes(h) + "".join(records).encode("latin-1") + (b"\x1a" if mark else b"")
    return b + b"\x1a" * (-len(b) % 512 if pad else 0)


def fields_of(b):
    """The (name, type, width, decimals) of a data file's descriptors."""
    out = []
    for i in range(32):
        o = 8 + 16 * i
        if b[o] == 0x0D:
            break
        name = b[o:o + 11].split(b"\0")[0].decode("latin-1")
        out.append((name, chr(b[o + 11]), b[o + 12], b[o + 15]))
    return out


def raw_records(b):
    """The records of a data file as another reader sees them, as bytes: the
    header's count of records of the header's length each."""
    L = b[6] | b[7] << 8
    n = b[1] | b[2] << 8
    return [b[521 + i * L:521 + (i + 1) * L] for i in range(n)]


def records(b):
    """The records of a data file as texts."""
    return [r.decode("latin-1") for r in raw_records(b)]


def check_written(b, date=RUN_DATE):
    """A data file as this system writes a new one: version 2, the date, the
    record length the fields give, the terminator after the descriptors,
    the records, then 0x1A to the end of the last record's block and not a
    byte more; returns its records."""
    assert b[0] == 2, b[0]
    assert tuple(b[3:6]) == tuple(date), tuple(b[3:6])
    fs = fields_of(b)
    assert 1 <= len(fs) <= 32
    L = 1 + sum(f[2] for f in fs)
    assert (b[6] | b[7] << 8) == L
    k = len(fs)
    assert b[8 + 16 * k if k < 32 else 520] == 0x0D
    n = b[1] | b[2] << 8
    end = 521 + n * L
    assert len(b) == (end // 512 + 1) * 512, (len(b), end)
    assert set(b[end:]) == {0x1A}
    names = [f[0] for f in fs]
    assert len(set(names)) == len(names), names
    return records(b)


def index_pairs(b):
    """The (key, record) pairs of an index file in leaf order, read and
    checked independently (node fill, inner keys, equal depth)."""
    kl, E, m = b[6] - 2, b[7], b[8]
    assert E == kl + 4 and m == 509 // E
    out, depths = [], set()

    def walk(p, depth, root):
        o = 512 * p
        n, left = b[o], b[o + 1] | b[o + 2] << 8
        assert n <= m and (root or n >= m // 2), (p, n)
        it = [(b[o + 5 + i * E:o + 5 + i * E + kl], b[o + 3 + i * E] | b[o + 4 + i * E] << 8,
               b[o + 5 + i * E + kl] | b[o + 6 + i * E + kl] << 8) for i in range(n)]
        if left == 0:
            depths.add(depth)
            out.extend((k, r) for k, r, _ in it)
            return (it[-1][0], it[-1][1]) if it else None
        last = walk(left, depth + 1, False)
        for k, r, right in it:
            assert last == (k, r), (p, last, k, r)
            last = walk(right, depth + 1, False)
        return last

    root = b[2] | b[3] << 8
    if root:
        walk(root, 0, True)
    assert len(depths) <= 1
    return out
