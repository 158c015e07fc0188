#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs cipher_bench and prints, in one table, how many times faster the cipher core is than
OpenSSL for each pair, next to the goal; the same pairs for sealing and unsealing at 1, 2, 4 and
all threads; the chain alone against OpenSSL's DES-CBC; the peak memory of Shifr and DeShifr on
1 MiB, 256 MiB and 1 GiB; and, unless --no-process, the whole-process comparison of
scripts/bench-process.sh on a 1 GiB text. The machine's core count heads the table.

    scripts/bench-ratios.py [path/to/cipher_bench] [--no-process] [extra benchmark flags...]

Each benchmark is repeated with the repetitions interleaved at random, and the medians are
compared, so that a burst of load on the machine does not decide a ratio.
"""
import json
import os
import subprocess
import sys
from pathlib import Path

PAIRS = [
    # One block per call under a key prepared once, and with the key's subkeys derived in every
    # call (DesBlock against DES_set_key_unchecked plus DES_ecb_encrypt), shown without a goal.
    ("BM_PreparedKeyBlock", "BM_OpenSSL_PreparedKeyBlock", 1.5),
    ("BM_DesBlock", "BM_OpenSSL_DesBlock", None),
    ("BM_Shifr", "BM_OpenSSL_SealPasses", 3.5),
    ("BM_DeShifr", "BM_OpenSSL_EcbDecrypt", 4.0),
    ("BM_Chain", "BM_OpenSSL_DesCbc", 2.0),
]
PEAK_SIZES_MIB = (1, 256, 1024)
# What counts as flat. A run's peak resident size moves by some tens of KiB from run to run with
# the pages of thread stacks and allocator arenas that happen to be touched, so each size is run
# PEAK_RUNS times and the smallest peak kept: the noise only ever adds. Memory is flat when the
# peaks on 256 MiB and on 1 GiB are both within PEAK_NOISE_KIB of the peak on 1 MiB. The
# allowance is 1/8192 of the largest file: anything kept per chunk of 16 KiB, even two bytes,
# or per MiB, even 128 bytes, goes past it on 1 GiB, and the 256 MiB size shows whether a
# difference grows with the file.
PEAK_RUNS = 3
PEAK_NOISE_KIB = 128


def main() -> int:
    root = Path(__file__).resolve().parent.parent
    args = sys.argv[1:]
    bench = root / "build/bin/cipher_bench"
    if args and not args[0].startswith("-"):
        bench = Path(args.pop(0))
    process = "--no-process" not in args
    args = [a for a in args if a != "--no-process"]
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
            # "BM_Shifr/real_time" and "BM_Shifr" name the same benchmark;
            # "BM_ShifrThreads/4/real_time" is BM_ShifrThreads at 4 threads.
            parts = b["run_name"].split("/")
            name = parts[0] if len(parts) < 2 or not parts[1].isdigit() else f"{parts[0]}/{parts[1]}"
            speed[name] = b["bytes_per_second"]

    ok = True
    cores = os.cpu_count()
    print(f"cipher core against OpenSSL on {cores} cores (medians of 5, MB/s)")
    print(f"{'pair':50} {'ours MB/s':>10} {'OpenSSL':>10} {'ratio':>7} {'goal':>6}")

    def row(label, ours, theirs, goal):
        nonlocal ok
        if ours not in speed or theirs not in speed:
            print(f"{label}: not measured")
            return
        ratio = speed[ours] / speed[theirs]
        verdict = ""
        if goal is not None:
            verdict = "ok" if ratio >= goal else "BELOW GOAL"
            ok = ok and ratio >= goal
        goal_text = f"{goal:6.2f}" if goal is not None else " " * 6
        print(f"{label:50} {speed[ours] / 1e6:10.1f} {speed[theirs] / 1e6:10.1f} "
              f"{ratio:7.2f} {goal_text}  {verdict}")

    for ours, theirs, goal in PAIRS:
        row(f"{ours} / {theirs}", ours, theirs, goal)

    counts = sorted({int(n.split("/")[1]) for n in speed if n.startswith("BM_ShifrThreads/")})
    print(f"\nscaling with threads (the machine has {cores})")
    for n in counts:
        row(f"BM_ShifrThreads/{n} / BM_OpenSSL_SealPasses", f"BM_ShifrThreads/{n}",
            "BM_OpenSSL_SealPasses", None)
    for n in counts:
        row(f"BM_DeShifrThreads/{n} / BM_OpenSSL_EcbDecrypt", f"BM_DeShifrThreads/{n}",
            "BM_OpenSSL_EcbDecrypt", None)

    print(f"\npeak memory (resident KiB of the one call, the least of {PEAK_RUNS} runs)")
    for call in ("seal", "unseal"):
        peaks = {}
        for mib in PEAK_SIZES_MIB:
            runs = []
            for _ in range(PEAK_RUNS):
                out = subprocess.run([str(bench), "--peak-memory", str(mib), call], check=True,
                                     capture_output=True, text=True).stdout
                runs.append(json.loads(out)["peak_rss_kib"])
            peaks[mib] = min(runs)
        small = peaks[PEAK_SIZES_MIB[0]]
        grew = any(peaks[mib] > small + PEAK_NOISE_KIB for mib in PEAK_SIZES_MIB[1:])
        ok = ok and not grew
        name = "Shifr" if call == "seal" else "DeShifr"
        sizes = ", ".join(f"{mib} MiB file {peaks[mib]} KiB" for mib in PEAK_SIZES_MIB)
        print(f"{name:8} {sizes}  {'GREW' if grew else 'ok'} "
              f"(flat: within {PEAK_NOISE_KIB} KiB of the {PEAK_SIZES_MIB[0]} MiB file)")

    if process:
        print()
        sys.stdout.flush()
        tessik = bench.parent / "tessik"
        done = subprocess.run([str(root / "scripts/bench-process.sh"), "1024", "1", str(tessik)])
        ok = ok and done.returncode == 0
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
