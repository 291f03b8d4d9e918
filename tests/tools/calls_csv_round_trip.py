#!/usr/bin/env python3
# linetick-calls --csv read back with Python's csv module under a German locale: every
# field is what --json says, the numbers have full stops, and writing the rows out again
# with the csv module gives the same bytes.
# Usage: calls_csv_round_trip.py LINETICK_CALLS CALLS_SEED
import csv
import io
import json
import os
import re
import subprocess
import sys
import tempfile

NUMBER = re.compile(r"^-?[0-9]+(\.[0-9]+)?(e[+-][0-9]+)?$")
NUMERIC = {"seconds", "minutes", "cost_pence", "added_pence", "cleared_pence"}


def german(env, folder):
    """de_DE.UTF-8 for the child processes: the system's own, else one made with localedef."""
    env.update(LC_ALL="de_DE.UTF-8", LANG="de_DE.UTF-8")
    listed = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.split()
    if "de_DE.utf8" not in listed:
        subprocess.run(["localedef", "-i", "de_DE", "-f", "UTF-8", folder + "/de_DE.UTF-8"],
                       capture_output=True)
        env["LOCPATH"] = folder
    probe = "import locale; locale.setlocale(locale.LC_ALL, ''); print(locale.localeconv()['decimal_point'])"
    point = subprocess.run([sys.executable, "-c", probe], env=env, capture_output=True, text=True)
    if point.stdout.strip() != ",":
        print("note: the C library has no German locale here; Qt's still reads LC_ALL")


def main():
    tool, seed = sys.argv[1], sys.argv[2]
    failures = []
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + "/config")
        env.pop("XDG_RUNTIME_DIR", None)
        subprocess.run([seed], env=env, check=True)
        german(env, home)
        run = lambda *args: subprocess.run([tool, "--all", *args], env=env, check=True,
                                           capture_output=True).stdout.decode("utf-8")
        text = run("--csv")
        objects = [json.loads(line) for line in run("--json").splitlines()]

    rows = list(csv.reader(io.StringIO(text, newline="")))
    header, rows = rows[0], rows[1:]
    if len(rows) != 4 or len(objects) != 4:
        failures.append(f"{len(rows)} rows and {len(objects)} objects, not 4 of each")
    for row, obj in zip(rows, objects):
        if list(obj) != header:
            failures.append(f"the JSON names {list(obj)} are not the header {header}")
        for name, field in zip(header, row):
            value = obj[name]
            if value is None:
                ok = field == ""
            elif isinstance(value, bool):
                ok = field == ("true" if value else "false")
            elif isinstance(value, str):
                ok = field == value
            else:
                ok = NUMBER.match(field) is not None and float(field) == value
            if name in NUMERIC and field and not NUMBER.match(field):
                ok = False
            if not ok:
                failures.append(f"{name}: CSV {field!r}, JSON {value!r}")

    # The awkward texts came through whole.
    texts = {r[header.index("call_type")] for r in rows} | {r[header.index("rate")] for r in rows}
    for want in ("two\r\nlines, \"quoted\"", "a,b \"c\"", "4,0 pence", "Caf\u00e9 \u2013 \u00fc",
                 "1.5"):
        if want not in texts:
            failures.append(f"{want!r} did not come back")

    again = io.StringIO(newline="")
    csv.writer(again, lineterminator="\r\n").writerows([header] + rows)
    if again.getvalue() != text:
        failures.append("written again by the csv module, the text differs:\n"
                        f"{text!r}\n{again.getvalue()!r}")

    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
