#!/usr/bin/env python3
"""movadb against real dBASE II files and damaged copies of them.

Run: test_movadb.py MOVADB SHARED_DIR [unittest arguments]. Every test works
on copies of the real files in a temporary folder. Exported files are read
back with Python's own csv, json and sqlite3 modules and compared with the
records as a small independent reader below decodes them from the bytes."""

import csv
import json
import os
import random
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import unittest

MOVADB = None
REALDATA = None

# Data files and the indexes that belong to them; CODEA.NDX is stale.
PAIRS = [("ACCOUNT.DBF", ["ACCOUNT.NDX"]), ("CHART.DBF", ["CHART.NDX"]),
         ("BUILD.DBF", ["CODE.NDX"]), ("ACG.DBF", ["LASTNAME.NDX"]),
         ("PHONE.DBF", ["PHONE.NDX"])]


def real_files():
    files = {}
    for sub in ("propmgr", "misc"):
        d = os.path.join(REALDATA, sub)
        for name in os.listdir(d):
            if name.upper().endswith((".DBF", ".NDX")):
                files[name] = os.path.join(d, name)
    return files


def run(*args, cwd, input=None):
    p = subprocess.run([MOVADB, *args], cwd=cwd, capture_output=True, input=input)
    sanitizer = b"Sanitizer" in p.stderr or b"runtime error:" in p.stderr
    assert not sanitizer, p.stderr.decode(errors="replace")
    return p.returncode, p.stdout.decode("utf-8"), p.stderr.decode("utf-8")


def read_dbf(path):
    """Independent reader: (fields, records), records as lists of
    (deleted, [raw field bytes])."""
    b = open(path, "rb").read()
    count = b[1] | b[2] << 8
    fields, k, length = [], 0, 1
    while k < 32 and b[8 + 16 * k] != 0x0D:
        d = b[8 + 16 * k: 24 + 16 * k]
        name = d[:11].split(b"\0")[0].decode("ascii")
        fields.append((name, chr(d[11]), d[12], d[15]))
        length += d[12]
        k += 1
    records = []
    for n in range(count):
        rec = b[521 + n * length: 521 + (n + 1) * length].ljust(length, b" ")
        at, values = 1, []
        for f in fields:
            values.append(rec[at: at + f[2]])
            at += f[2]
        records.append((rec[0:1] == b"*", values))
    return fields, records


def expected_value(field, raw):
    """The value export must give: text, a decimal string, a bool or None."""
    _, t, _, _ = field
    if t == "N":
        s = raw.decode("ascii").strip()
        return None if s.strip(".-+") == "" else s
    if t == "L":
        c = raw[:1].upper()
        return True if c in (b"T", b"Y") else False if c in (b"F", b"N") else None
    return raw.rstrip(b" \0").decode("cp437")


def same_number(got, want):
    from decimal import Decimal
    return Decimal(str(got)) == Decimal(want)


class Workspace(unittest.TestCase):
    def setUp(self):
        if not os.path.isdir(REALDATA):
            self.skipTest("no real dBASE II files at " + REALDATA)
        self._tmp = tempfile.TemporaryDirectory()
        self.dir = self._tmp.name
        for name, path in real_files().items():
            shutil.copy(path, os.path.join(self.dir, name))

    def tearDown(self):
        self._tmp.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def movadb(self, *args, input=None):
        return run(*args, cwd=self.dir, input=input)


class Check(Workspace):
    def test_every_real_data_file_is_clean(self):
        for name in sorted(real_files()):
            if name.endswith(".DBF"):
                with self.subTest(name=name):
                    status, out, err = self.movadb("check", name)
                    self.assertEqual(status, 0, out + err)
                    self.assertTrue(out.endswith("no problems found\n"), out)

    def test_real_indexes_are_clean_and_check_never_writes(self):
        before = {n: open(self.path(n), "rb").read() for n in os.listdir(self.dir)}
        for data, indexes in PAIRS:
            with self.subTest(data=data):
                status, out, err = self.movadb("check", data, *indexes)
                self.assertEqual(status, 0, out + err)
        for n, content in before.items():
            self.assertEqual(open(self.path(n), "rb").read(), content, n)

    def test_stale_index_is_reported_with_its_first_mismatch(self):
        status, out, _ = self.movadb("check", "BUILD.DBF", "CODE.NDX", "CODEA.NDX")
        self.assertEqual(status, 1, out)
        self.assertNotIn("CODE.NDX: page", out)
        self.assertIn('CODEA.NDX: record 1: key "01", the index holds "01001"', out)
        self.assertIn("CODEA.NDX: key bcode gives 2 bytes but the index holds 5 bytes", out)
        self.assertRegex(out, r"\n\d+ problems found\n$")

    def test_damage_the_engine_tolerates_is_still_reported(self):
        # (name, offset from the end or start, new bytes, text expected)
        b = open(self.path("CHART.DBF"), "rb").read()
        cases = [
            ("cut", b[:521 + 51 * 50], "the header counts 97 records but the file"),
            ("no end mark", b[:521 + 51 * 97] + b"X" * 10, "no end-of-data mark"),
            ("flag", b[:521] + b"?" + b[522:], "record 1: deletion flag is byte 0x3F"),
        ]
        for label, content, text in cases:
            with self.subTest(label=label):
                open(self.path("BAD.DBF"), "wb").write(content)
                status, out, _ = self.movadb("check", "BAD.DBF")
                self.assertEqual(status, 1, out)
                self.assertIn(text, out)

    def test_index_tree_faults(self):
        nd = bytearray(open(self.path("CHART.NDX"), "rb").read())
        root = nd[2] | nd[3] << 8
        E = nd[7]
        leaf = bytearray(nd)
        leaf[root * 512 + 1: root * 512 + 3] = leaf[root * 512 + 1 + E: root * 512 + 3 + E]
        order = bytearray(nd)
        p = (nd[root * 512 + 1] | nd[root * 512 + 2] << 8) * 512
        order[p + 5: p + 5 + E - 4], order[p + 5 + E: p + 5 + 2 * E - 4] = \
            order[p + 5 + E: p + 5 + 2 * E - 4], order[p + 5: p + 5 + E - 4]
        far = bytearray(nd)
        far[p + 3: p + 5] = (60000).to_bytes(2, "little")
        cases = [(leaf, "reached twice"), (order, "out of order"),
                 (far, "points past the data (97 records)")]
        for content, text in cases:
            with self.subTest(text=text):
                open(self.path("BAD.NDX"), "wb").write(content)
                status, out, _ = self.movadb("check", "CHART.DBF", "BAD.NDX")
                self.assertEqual(status, 1, out)
                self.assertIn(text, out)

    def test_empty_indexes_dbase_ii_wrote_are_sound(self):
        # Their empty root page holds a stray child pointer.
        folder = os.path.join(REALDATA, "apps", "vidlog20")
        for name in ("VIDEOLOG.DBF", "VIDTAPE.NDX", "VIDTITLE.NDX"):
            shutil.copy(os.path.join(folder, name), self.path(name))
        status, out, err = self.movadb("check", "VIDEOLOG.DBF", "VIDTAPE.NDX", "VIDTITLE.NDX")
        self.assertEqual(status, 0, out + err)
        self.assertNotIn("out of range", out)
        self.assertIn("VIDTAPE.NDX: note: page 1: no keys, with a stray child pointer", out)

    def test_record_length_disagreeing_with_the_fields_is_reported(self):
        status, out, _ = self.movadb("check", "STATEMNT.DBF")
        self.assertIn("the header stores a record length of 371; the fields make 1000", out)

    def test_leaf_with_a_child_pointer_is_reported(self):
        nd = bytearray(open(self.path("CHART.NDX"), "rb").read())
        root = nd[2] | nd[3] << 8
        E = nd[7]
        leaf = (nd[root * 512 + 1] | nd[root * 512 + 2] << 8) * 512
        nd[leaf + 1 + E: leaf + 3 + E] = (1).to_bytes(2, "little")  # the second key's child
        open(self.path("BAD.NDX"), "wb").write(nd)
        status, out, _ = self.movadb("check", "CHART.DBF", "BAD.NDX")
        self.assertEqual(status, 1, out)
        self.assertIn("a leaf whose key 2 points to page 1", out)

    def test_unreadable_files_give_status_2(self):
        open(self.path("JUNK.DBF"), "wb").write(b"\x03" + b"\0" * 600)
        for args in (["JUNK.DBF"], ["MISSING.DBF"], [], ["a_name_too_long_for_dos.dbf"]):
            with self.subTest(args=args):
                status, _, err = self.movadb("check", *args)
                self.assertEqual(status, 2)
                self.assertTrue(err.startswith("movadb: "), err)

    def test_byte_flipped_files_never_crash(self):
        rng = random.Random(1985)
        targets = [("CHART.DBF", "CHART.NDX"), ("ACCOUNT.DBF", "ACCOUNT.NDX"),
                   ("TENANT.DBF", None), ("ACG.DBF", "LASTNAME.NDX")]
        statuses = set()
        for round_ in range(75):
            for data, index in targets:
                for name in (data, index):
                    if not name:
                        continue
                    content = bytearray(open(self.path(name), "rb").read())
                    # Header bytes more often: they steer the readers.
                    for _ in range(rng.randint(1, 4)):
                        limit = 600 if rng.random() < 0.6 else len(content)
                        i = rng.randrange(min(limit, len(content)))
                        content[i] = rng.randrange(256)
                    open(self.path("F" + name), "wb").write(content)
                args = ["F" + data] + (["F" + index] if index else [])
                status, out, err = self.movadb("check", *args)
                self.assertIn(status, (0, 1, 2), out + err)
                statuses.add(status)
        self.assertTrue({1, 2} <= statuses, statuses)


class Export(Workspace):
    def compare(self, name, rows):
        fields, records = read_dbf(self.path(name))
        self.assertEqual(len(rows), len(records))
        for row, (deleted, raw) in zip(rows, records):
            self.assertEqual(row[0], deleted)
            for f, value, r in zip(fields, row[1:], raw):
                want = expected_value(f, r)
                if f[1] == "N" and want is not None and value is not None:
                    self.assertTrue(same_number(value, want), (f, value, want))
                else:
                    self.assertEqual(value, want, (name, f))

    def test_every_format_reads_back(self):
        for name in sorted(real_files()):
            if not name.endswith(".DBF"):
                continue
            fields, _ = read_dbf(self.path(name))
            columns = ["_deleted"] + [f[0] for f in fields]
            with self.subTest(name=name, format="csv"):
                status, _, err = self.movadb("export", name, "--csv", "out.csv")
                self.assertEqual(status, 0, err)
                with open(self.path("out.csv"), newline="", encoding="utf-8") as f:
                    rows = list(csv.reader(f))
                self.assertEqual(rows[0], columns)
                conv = []
                for row in rows[1:]:
                    out = [row[0] == "true"]
                    for fd, v in zip(fields, row[1:]):
                        if fd[1] == "L":
                            out.append({"true": True, "false": False, "": None}[v])
                        elif fd[1] == "N":
                            out.append(v or None)
                        else:
                            out.append(v)
                    conv.append(out)
                self.compare(name, conv)
            with self.subTest(name=name, format="json"):
                status, out, err = self.movadb("export", name, "--json", "-")
                self.assertEqual(status, 0, err)
                data = json.loads(out, parse_float=str, parse_int=str)
                self.assertTrue(all(list(d) == columns for d in data))
                self.compare(name, [[d[c] for c in columns] for d in data])
            with self.subTest(name=name, format="sqlite"):
                status, _, err = self.movadb("export", name, "--sqlite", "out.db", "--table", "t")
                self.assertEqual(status, 0, err)
                db = sqlite3.connect(self.path("out.db"))
                rows = db.execute("SELECT * FROM t ORDER BY rowid").fetchall()
                types = {r[1]: r[2] for r in db.execute("PRAGMA table_info(t)")}
                db.close()
                os.remove(self.path("out.db"))
                for fd in fields:
                    self.assertEqual(types[fd[0]], {"C": "TEXT", "L": "BOOLEAN"}.get(
                        fd[1], "INTEGER" if fd[3] == 0 else "REAL"))
                conv = [[bool(r[0])] + [bool(v) if fd[1] == "L" and v is not None else v
                                        for fd, v in zip(fields, r[1:])] for r in rows]
                self.compare(name, conv)

    def test_deleted_records_and_code_page_437(self):
        b = bytearray(open(self.path("CHART.DBF"), "rb").read())
        b[521] = ord("*")
        b[521 + 5: 521 + 8] = b"\x81\x9b\xe1"  # u-umlaut, cent, sharp s
        open(self.path("MARKED.DBF"), "wb").write(b)
        status, out, _ = self.movadb("export", "MARKED.DBF", "--json", "-")
        self.assertEqual(status, 0)
        first = json.loads(out)[0]
        self.assertIs(first["_deleted"], True)
        self.assertTrue(first["DESC"].startswith("\u00fc\u00a2\u00df"), first)

    def test_sqlite_table_is_written_in_one_go(self):
        self.assertEqual(self.movadb("export", "CHART.DBF", "--sqlite", "o.db")[0], 0)
        status, _, err = self.movadb("export", "CHART.DBF", "--sqlite", "o.db")
        self.assertEqual(status, 2)
        self.assertIn("table CHART exists (--append adds to it, --replace writes it anew)", err)
        db = sqlite3.connect(self.path("o.db"))
        self.assertEqual(db.execute('SELECT count(*) FROM "CHART"').fetchone()[0], 97)


    # A small file of every kind of field, one record deleted.
    SMALL = [("NAME", "C", 7, 0), ("QTY", "N", 4, 0), ("PRICE", "N", 7, 3), ("OK", "L", 1, 0)]
    SMALL_ROWS = [b"apple     3  6.000T", b"pear;    12 12.500F", b'say "x"   1  0.125 ']

    def small(self):
        write_dbf(self.path("SMALL.DBF"), self.SMALL, self.SMALL_ROWS)
        b = bytearray(open(self.path("SMALL.DBF"), "rb").read())
        b[521 + 20] = ord("*")  # the second record deleted
        open(self.path("SMALL.DBF"), "wb").write(b)

    def sqlite3_shell(self, *commands):
        """What the sqlite3 shell itself prints for commands on out.db."""
        p = subprocess.run(["sqlite3", self.path("out.db")], input="\n".join(commands) + "\n",
                           capture_output=True, text=True, cwd=self.dir)
        self.assertEqual(p.stderr, "")
        return p.stdout

    def test_csv_options_as_the_sqlite3_shell_imports_them(self):
        self.small()
        every = ["_deleted", "NAME", "QTY", "PRICE", "OK"]
        rows = [("false", "apple", "3", "6.000", "true"), ("true", "pear;", "12", "12.500", "false"),
                ("false", 'say "x"', "1", "0.125", "")]
        cases = [
            # (export options, the shell's .separator, columns, rows)
            ([], ",", every, rows),
            (["--delimiter", ";", "--line-end", "lf"], ";", every, rows),
            (["--delimiter=tab", "--deleted", "omit"], "\\t", every[1:],
             [r[1:] for r in rows if r[0] == "false"]),
            (["--deleted=keep", "--fields", "qty,NAME"], ",", ["QTY", "NAME"],
             [(r[2], r[1]) for r in rows]),
        ]
        for options, separator, columns, want in cases:
            with self.subTest(options=options):
                for f in ("out.csv", "out.db"):
                    if os.path.exists(self.path(f)):
                        os.remove(self.path(f))
                status, _, err = self.movadb("export", "SMALL.DBF", "--csv", "out.csv", *options)
                self.assertEqual(status, 0, err)
                raw = open(self.path("out.csv"), "rb").read()
                crlf = 0 if "lf" in options else raw.count(b"\n")
                self.assertEqual(raw.count(b"\r\n"), crlf)
                out = self.sqlite3_shell(".mode csv", '.separator "%s"' % separator,
                                         ".import out.csv t", ".mode list", ".separator |",
                                         "SELECT name FROM pragma_table_info('t');",
                                         "SELECT * FROM t;")
                lines = out.splitlines()
                self.assertEqual(lines[:len(columns)], columns)
                got = [tuple(line.split("|")) for line in lines[len(columns):]]
                self.assertEqual(sorted(got), sorted(want))

    def test_sqlite_decimals_as_real_or_exact_text(self):
        self.small()
        for option, shown in ((None, "real|6.0\nreal|12.5\nreal|0.125\n"),
                              ("text", "text|6.000\ntext|12.500\ntext|0.125\n"),
                              ("real", "real|6.0\nreal|12.5\nreal|0.125\n")):
            with self.subTest(option=option):
                args = ["--decimals", option] if option else []
                status, _, err = self.movadb("export", "SMALL.DBF", "--sqlite", "out.db",
                                             "--table", "t", "--replace", *args)
                self.assertEqual(status, 0, err)
                self.assertEqual(
                    self.sqlite3_shell("SELECT typeof(PRICE), PRICE FROM t ORDER BY rowid;"), shown)
                self.assertEqual(self.sqlite3_shell("SELECT typeof(QTY) FROM t LIMIT 1;"),
                                 "integer\n")

    def test_append_and_replace_existing_tables_and_files(self):
        self.small()
        ex = lambda *a: self.movadb("export", "SMALL.DBF", *a)
        self.assertEqual(ex("--sqlite", "out.db", "--table", "t")[0], 0)
        self.assertEqual(ex("--sqlite", "out.db", "--table", "t", "--append")[0], 0)
        self.assertEqual(self.sqlite3_shell("SELECT count(*) FROM t;"), "6\n")
        self.assertEqual(ex("--sqlite", "out.db", "--table", "t", "--replace",
                            "--deleted", "omit", "--fields", "NAME")[0], 0)
        self.assertEqual(self.sqlite3_shell("SELECT * FROM t ORDER BY 1;"), 'apple\nsay "x"\n')
        self.assertEqual(ex("--csv", "out.csv")[0], 0)
        self.assertEqual(ex("--csv", "out.csv", "--append")[0], 0)
        lines = open(self.path("out.csv"), newline="").read().split("\r\n")
        self.assertEqual(len(lines), 1 + 6 + 1)  # one header, six rows, the last line end
        self.assertEqual(lines.count(lines[0]), 1)
        self.assertEqual(ex("--csv", "out.csv", "--replace")[0], 0)
        self.assertEqual(len(open(self.path("out.csv"), newline="").read().split("\r\n")), 5)
        for bad in (["--json", "o.json", "--append"], ["--csv", "o", "--append", "--replace"],
                    ["--json", "-", "--delimiter", ";"], ["--csv", "o", "--fields", "NOPE"],
                    ["--csv", "o", "--deleted", "some"], ["--csv", "o", "--line-end", "cr"],
                    ["--csv", "o", "--delimiter", "ab"]):
            with self.subTest(bad=bad):
                status, out, err = ex(*bad)
                self.assertEqual(status, 2)
                self.assertTrue(err.startswith("movadb: "), err)


def write_dbf(path, fields, rows):
    """A dBASE II file from (name, type, width, decimals) and rows of bytes."""
    header = bytearray(b" " * 521)
    header[0] = 2
    header[1:3] = len(rows).to_bytes(2, "little")
    header[3:6] = bytes([1, 2, 85])
    length = 1 + sum(f[2] for f in fields)
    header[6:8] = length.to_bytes(2, "little")
    for k, (name, t, w, d) in enumerate(fields):
        desc = name.encode().ljust(11, b"\0") + t.encode() + bytes([w, 0, 0, d])
        header[8 + 16 * k: 24 + 16 * k] = desc
    header[8 + 16 * len(fields)] = 0x0D
    body = b"".join(b" " + r for r in rows)
    data = bytes(header) + body + b"\x1a"
    data += b"\x1a" * (-len(data) % 512)
    open(path, "wb").write(data)


class Import(Workspace):
    FIELDS = [("NAME", "C", 8, 0), ("PRICE", "N", 7, 2), ("PAID", "L", 1, 0)]

    def setUp(self):
        super().setUp()
        write_dbf(self.path("SHAPE.DBF"), self.FIELDS, [])

    def test_round_trip_through_csv(self):
        for name in ("TENANT.DBF", "CHART.DBF", "DBASE_02.DBF"):
            with self.subTest(name=name):
                self.assertEqual(self.movadb("export", name, "--csv", "a.csv")[0], 0)
                status, _, err = self.movadb("import", "a.csv", "--structure", name, "--to", "NEW.DBF")
                self.assertEqual(status, 0, err)
                self.assertEqual(self.movadb("export", "NEW.DBF", "--csv", "b.csv")[0], 0)
                self.assertEqual(open(self.path("a.csv"), "rb").read(),
                                 open(self.path("b.csv"), "rb").read())
                if name != "DBASE_02.DBF":  # its "    ." fields come back blank: both are zero
                    self.assertEqual(read_dbf(self.path("NEW.DBF"))[1], read_dbf(self.path(name))[1])
                self.assertEqual(self.movadb("check", "NEW.DBF")[0], 0)
                os.remove(self.path("NEW.DBF"))

    def test_round_trip_through_json_and_standard_input(self):
        for name in ("TENANT.DBF", "CHART.DBF", "ACCOUNT.DBF"):
            with self.subTest(name=name):
                self.assertEqual(self.movadb("export", name, "--json", "a.json")[0], 0)
                status, _, err = self.movadb("import", "a.json", "--structure", name,
                                             "--to", "NEW.DBF")
                self.assertEqual(status, 0, err)
                self.assertEqual(read_dbf(self.path("NEW.DBF"))[1], read_dbf(self.path(name))[1])
                os.remove(self.path("NEW.DBF"))
                # The same text on standard input, read as JSON by --format.
                text = open(self.path("a.json"), "rb").read()
                status, _, err = self.movadb("import", "-", "--format=json", "--structure", name,
                                             "--to", "NEW.DBF", input=text)
                self.assertEqual(status, 0, err)
                self.assertEqual(read_dbf(self.path("NEW.DBF"))[1], read_dbf(self.path(name))[1])
                os.remove(self.path("NEW.DBF"))

    def test_json_values_are_formatted_as_fields(self):
        text = ('[{"paid": true, "name": "M\\u00fcller", "price": 12.5, "_deleted": false},\n'
                ' {"name": "a,\\"b\\"", "price": -3, "paid": "no", "_deleted": true},\n'
                ' {"name": null, "price": null, "paid": null}]')
        open(self.path("in.json"), "w", encoding="utf-8").write(text)
        status, _, err = self.movadb("import", "in.json", "--structure", "SHAPE.DBF", "--to", "N.DBF")
        self.assertEqual(status, 0, err)
        _, records = read_dbf(self.path("N.DBF"))
        self.assertEqual(records, [
            (False, [b"M\x81ller  ", b"  12.50", b"T"]),
            (True, [b'a,"b"   ', b"  -3.00", b"F"]),
            (False, [b"        ", b"       ", b" "]),
        ])

    def test_bad_json_is_named_and_nothing_is_written(self):
        cases = [
            ('{"NAME": "x"}', "not a JSON array of objects, at byte 1: '[' expected"),
            ('[{"NAME": ["x"]}]', "a nested object or array has no field to go to"),
            ('[{"NAME": "x"', "'}' expected"),
            ('[{"NAME": "x"}] junk', "text after the array"),
            ('[{"NAME": "x\\q"}]', "unknown escape"),
            ('[{"PRICE": "12x"}]', 'object 1, column PRICE: not a number: "12x"'),
            ('[{"NAME": "x"}, {"NAME": "Ninechars"}]', "object 2, column NAME: too long"),
        ]
        for text, message in cases:
            with self.subTest(message=message):
                open(self.path("bad.json"), "w", encoding="utf-8").write(text)
                status, _, err = self.movadb("import", "bad.json", "--structure", "SHAPE.DBF",
                                             "--to", "OUT.DBF")
                self.assertIn(status, (1, 2))
                self.assertIn(message, err)
                self.assertFalse(os.path.exists(self.path("OUT.DBF")))

    def test_values_are_formatted_as_fields(self):
        text = ('paid,name,Price,_deleted\r\ntrue,"Müller",12.5,false\n'
                'no,"a,""b""",-3,yes\n,,,\n')
        open(self.path("in.csv"), "w", encoding="utf-8").write(text)
        status, _, err = self.movadb("import", "in.csv", "--structure", "SHAPE.DBF", "--to", "N.DBF")
        self.assertEqual(status, 0, err)
        _, records = read_dbf(self.path("N.DBF"))
        self.assertEqual(records, [
            (False, [b"M\x81ller  ", b"  12.50", b"T"]),
            (True, [b'a,"b"   ', b"  -3.00", b"F"]),
            (False, [b"        ", b"       ", b" "]),
        ])
        size = os.path.getsize(self.path("N.DBF"))
        self.assertEqual(size % 512, 0)

    def test_structure_file_from_copy_structure_extended(self):
        rows = [b"CODE      C002000", b"AMOUNT    N010002", b"OK        L001000"]
        write_dbf(self.path("STRU.DBF"), [("FIELD:NAME", "C", 10, 0), ("FIELD:TYPE", "C", 1, 0),
                                          ("FIELD:LEN", "N", 3, 0), ("FIELD:DEC", "N", 3, 0)], rows)
        open(self.path("in.csv"), "w").write("CODE,AMOUNT,OK\nAB,1234567.5,T\n")
        status, _, err = self.movadb("import", "in.csv", "--structure", "STRU.DBF", "--to", "S.DBF")
        self.assertEqual(status, 0, err)
        fields, records = read_dbf(self.path("S.DBF"))
        self.assertEqual(fields, [("CODE", "C", 2, 0), ("AMOUNT", "N", 10, 2), ("OK", "L", 1, 0)])
        self.assertEqual(records, [(False, [b"AB", b"1234567.50", b"T"])])

    def test_bad_values_are_named_and_nothing_is_written(self):
        cases = [
            ("NAME\nNinechars\n", "row 2, column NAME: too long: 9 characters for a field of width 8"),
            ("PRICE\n12x\n", 'row 2, column PRICE: not a number: "12x"'),
            ("PRICE\n\n1.5\n123456.0\n", 'row 3, column PRICE: too many digits: "123456.0"'),
            ("PRICE\n1.255\n", "more decimals than the field's 2"),
            ("PAID\nmaybe\n", 'row 2, column PAID: not a logical value: "maybe"'),
            ("NAME\n\u20ac\n", "row 2, column NAME: character U+20AC has no code page 437 form"),
            ("NAME,PRICE\nx\n", "row 2: 1 values for 2 columns"),
            ("NAME,COLOUR\nx,y\n", 'row 1, column 2: "COLOUR" is not a field of the structure'),
            ('NAME\n"open\n', "row 2: a quote is never closed"),
        ]
        for text, message in cases:
            with self.subTest(message=message):
                open(self.path("bad.csv"), "w", encoding="utf-8").write(text)
                status, _, err = self.movadb("import", "bad.csv", "--structure", "SHAPE.DBF",
                                             "--to", "OUT.DBF")
                self.assertIn(status, (1, 2))
                self.assertIn(message, err)
                self.assertFalse(os.path.exists(self.path("OUT.DBF")))

    def test_every_error_of_a_file_is_listed(self):
        open(self.path("bad.csv"), "w").write("NAME,PRICE\nok,1\nwaytoolongname,x\nfine,99999\n")
        status, _, err = self.movadb("import", "bad.csv", "--structure", "SHAPE.DBF", "--to", "O.DBF")
        self.assertEqual(status, 1)
        self.assertEqual(len([l for l in err.splitlines() if "row " in l]), 3, err)

    def test_existing_target_is_not_overwritten(self):
        open(self.path("in.csv"), "w").write("NAME\nx\n")
        status, _, err = self.movadb("import", "in.csv", "--structure", "SHAPE.DBF", "--to", "chart.dbf")
        self.assertEqual(status, 2)
        self.assertIn("exists", err)
        self.assertEqual(open(self.path("CHART.DBF"), "rb").read(),
                         open(real_files()["CHART.DBF"], "rb").read())


class Maintain(Workspace):
    def test_reindex_rebuilds_stale_and_damaged_indexes(self):
        self.assertEqual(self.movadb("reindex", "BUILD.DBF", "CODEA.NDX")[0], 0)
        self.assertEqual(self.movadb("check", "BUILD.DBF", "CODEA.NDX")[0], 0)
        nd = bytearray(open(self.path("CHART.NDX"), "rb").read())
        nd[600:640] = b"\x07" * 40
        open(self.path("CHART.NDX"), "wb").write(nd)
        self.assertEqual(self.movadb("check", "CHART.DBF", "CHART.NDX")[0], 1)
        status, out, err = self.movadb("reindex", "CHART.DBF", "CHART.NDX")
        self.assertEqual(status, 0, err)
        self.assertEqual(out, "CHART.NDX: rebuilt on acctno, 97 keys\n")
        status, out, _ = self.movadb("check", "CHART.DBF", "CHART.NDX")
        self.assertEqual(status, 0, out)

    def test_info_shows_the_structure(self):
        write_dbf(self.path("TWO.DBF"), [("NAME", "C", 8, 0), ("AGE", "N", 3, 0),
                                          ("RATE", "N", 6, 2)], [])
        status, out, _ = self.movadb("info", "TWO.DBF")
        self.assertEqual(status, 0)
        self.assertEqual(out, "Structure For File:  TWO.DBF\n"
                              "No.  of  Records :   00000\n"
                              "Date of Last Update: 01/02/85\n"
                              "Primary Use Data Base\n"
                              "Field     Name      Type Width   Dec\n"
                              "001     NAME         C    008\n"
                              "002     AGE          N    003    \n"
                              "003     RATE         N    006    002\n"
                              "**** TOTAL ****         00018\n")

    def test_show_prints_records_as_a_table(self):
        status, out, err = self.movadb("show", "CHART.DBF", "3")
        self.assertEqual(status, 0, err)
        self.assertEqual(out.splitlines()[0].split(), ["Record#", "ACCTNO", "DESC", "ITEM"])
        self.assertRegex(out.splitlines()[1], r"^     3   1020    Cash in Bank")
        status, out, _ = self.movadb("show", "CHART.DBF")
        self.assertEqual(len(out.splitlines()), 1 + 20 + 1)
        self.assertIn("... 77 more records (--all shows them)", out)
        status, out, _ = self.movadb("show", "CHART.DBF", "--all")
        self.assertEqual(len(out.splitlines()), 1 + 97)
        status, out, _ = self.movadb("show", "ACCOUNT.DBF")
        # Numbers right-aligned under their right-aligned name.
        lines = out.splitlines()
        self.assertEqual(lines[0].index("AMOUNT") + 6, lines[2].index("-5000.00") + 8)
        for bad in (["CHART.DBF", "98"], ["CHART.DBF", "x"], ["CHART.DBF", "1", "--all"]):
            with self.subTest(bad=bad):
                status, out, err = self.movadb("show", *bad)
                self.assertEqual(status, 2)
                self.assertTrue(err.startswith("movadb: "), err)

    def test_help_version_and_usage(self):
        status, out, _ = self.movadb("--version")
        self.assertEqual(status, 0)
        self.assertRegex(out, r"^movadb \d+\.\d+\.\d+\n$")
        status, out, _ = self.movadb("--help")
        self.assertEqual(status, 0)
        self.assertIn("movadb check FILE.DBF", out)
        self.assertEqual(self.movadb()[0], 2)
        self.assertEqual(self.movadb("frobnicate")[0], 2)


if __name__ == "__main__":
    MOVADB = os.path.abspath(sys.argv[1])
    REALDATA = os.path.join(os.path.abspath(sys.argv[2]), "realdata")
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=1, warnings="ignore")
