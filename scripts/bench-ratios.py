#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs cipher_bench and prints, for each pair, how many times faster the cipher core is than
OpenSSL, next to the goal; then the peak memory of sealing a 1 MiB and a 256 MiB file.

    scripts/bench-ratios.py [path/to/cipher_bench] [extra benchmark flags...]

Each benchmark is repeated with the repetitions interleaved at random, and the medians are
compared, so that a burst of load on the machine does not decide a ratio.
"""
import json
import subprocess
import sys
from pathlib import Path

PAIRS = [
    ("BM_DesBlock", "BM_OpenSSL_DesBlock", 1.0),
    ("BM_Shifr", "BM_OpenSSL_SealPasses", 1.5),
    ("BM_DeShifr", "BM_OpenSSL_EcbDecrypt", 1.0),
]


def main() -> int:
    root = Path(__file__).resolve().parent.parent
    args = sys.argv[1:]
    bench = root / "build/bin/cipher_bench"
    if args and not args[0].startswith("-"):
        bench = Path(args.pop(0))
    if not bench.exists():
        print(f"{bench} not found; build first (scripts/build.sh)", file=sys.stderr)
        return 2

    run = subprocess.run(
        [str(bench), "--benchmark_format=json", "--benchmark_repetitions=5",
         "--benchmark_enable_random_interleaving=true", "--benchmark_report_aggregates_only=true",
         *args],
        check=True, capture_output=True, text=True)
    report = json.loads(run.stdout)

    speed = {}
    for b in report["benchmarks"]:
        if b.get("aggregate_name") == "median":
            # "BM_Shifr/real_time" and "BM_Shifr" name the same benchmark.
            speed[b["run_name"].split("/")[0]] = b["bytes_per_second"]

    ok = True
    print(f"{'pair':48} {'ours MB/s':>10} {'OpenSSL':>10} {'ratio':>7} {'goal':>6}")
    for ours, theirs, goal in PAIRS:
        if ours not in speed or theirs not in speed:
            print(f"{ours} / {theirs}: not measured")
            continue
        ratio = speed[ours] / speed[theirs]
        verdict = "ok" if ratio >= goal else "BELOW GOAL"
        ok = ok and ratio >= goal
        print(f"{ours + ' / ' + theirs:48} {speed[ours] / 1e6:10.1f} {speed[theirs] / 1e6:10.1f} "
              f"{ratio:7.2f} {goal:6.2f}  {verdict}")

    peaks = {}
    for mib in (1, 256):
        out = subprocess.run([str(bench), "--peak-memory", str(mib)], check=True,
                             capture_output=True, text=True).stdout
        peaks[mib] = json.loads(out)["peak_rss_kib"]
    grew = peaks[256] > peaks[1]
    ok = ok and not grew
    print(f"peak memory of Shifr: 1 MiB file {peaks[1]} KiB, 256 MiB file {peaks[256]} KiB  "
          f"{'GREW' if grew else 'ok'}")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
