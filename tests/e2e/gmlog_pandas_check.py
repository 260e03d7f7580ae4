#!/usr/bin/env python3
"""A log read by pandas, as a user reads one, has typed columns.

Usage: gmlog_pandas_check.py GMLOG WORKDIR

Runs gmlog on the simulated meter into a csv and a jsonl log, continues
each with --append (a resume event of every channel), and reads them with
pd.read_csv(f, comment="#") and pd.read_json(f, lines=True), as the
manual page shows. Expected: seq and channel_seq int64, channel numeric
(float64 where events of every channel leave it empty), t and round_trip
float64 (in jsonl, seq and channel_seq int64 once the start and stop
records are left out), and `df.channel == 1` finds the channel's readings.
"""
import os
import subprocess
import sys

import pandas as pd

gmlog, workdir = sys.argv[1], sys.argv[2]
failures = []


def check(what, ok):
    if not ok:
        failures.append(what)


def run(*args):
    done = subprocess.run([gmlog, "--sim", "--fast", "--channels=1,2", *args],
                          capture_output=True, text=True, timeout=120)
    if done.returncode != 0:
        sys.exit(f"gmlog {' '.join(args)} failed ({done.returncode}): {done.stderr}")


for form in ("csv", "jsonl"):
    path = os.path.join(workdir, f"typed.{form}")
    if os.path.exists(path):
        os.remove(path)
    run("--count=3", f"--output={path}")
    run("--count=2", f"--output={path}", "--append")
    if form == "csv":
        frame = pd.read_csv(path, comment="#")
        # A "#" inside a field would cut its row short: every row line
        # under the header must come back as one row.
        with open(path, encoding="utf-8") as f:
            rows = [line for line in f if line.strip() and not line.startswith("#")]
        check(f"{form}: {len(frame)} rows read of {len(rows) - 1}", len(frame) == len(rows) - 1)
        # Seconds in plain decimals (the simulated meter answers within
        # microseconds, so round_trip has some below 0.0001).
        cells = pd.read_csv(path, comment="#", dtype=str)
        for column in ("t", "round_trip"):
            check(f"{form}: {column} in exponent form",
                  not cells[column].dropna().str.contains("e").any())
    else:
        # The start and stop records have no seq: their NaN makes the
        # column float64 until they are left out.
        frame = pd.read_json(path, lines=True)
        frame = frame[frame.type.isin(["reading", "gap", "event"])]
        counts = frame[["seq", "channel_seq"]]
        check(f"{form}: a gap or event without seq", counts.notna().all().all())
        frame = frame.astype({"seq": "int64", "channel_seq": "int64"}) if not failures else frame
    for column, kinds in (("seq", "i"), ("channel_seq", "i"), ("channel", "if"),
                          ("t", "f"), ("round_trip", "f")):
        dtype = frame[column].dtype
        check(f"{form}: {column} is {dtype}", dtype.kind in kinds)
    readings = frame[frame.type == "reading"]
    check(f"{form}: channel == 1 finds {(readings.channel == 1).sum()} of 5",
          (readings.channel == 1).sum() == 5)
    resume = frame[frame.type == "event"]
    check(f"{form}: the resume event has no channel", resume.channel.isna().all() and len(resume) == 1)

if failures:
    sys.exit("typed columns: " + "; ".join(failures))
print("typed columns: ok")
