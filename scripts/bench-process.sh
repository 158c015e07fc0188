#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Whole processes on a text file of 1 GiB (or the size given), timed with /usr/bin/time, best of
# the runs given (1 by default):
#   tessik encode (the look at the text, sealing plus signature.ini) against
#     openssl enc -des-ecb (the sealed file) plus openssl enc -des-cbc (the CBC-MAC, its last block)
#   tessik decode (the text given back, checked against signature.ini) against
#     openssl enc -d -des-ecb
# Also checks that both sides wrote the same sealed bytes and the same signature. The files live
# in a folder under /tmp that goes at the end.
# Usage: scripts/bench-process.sh [MiB] [runs] [path/to/tessik]
set -euo pipefail
cd "$(dirname "$0")/.."
mib="${1:-1024}"
runs="${2:-1}"
tessik="${3:-build/bin/tessik}"
bench="$(dirname "$tessik")/cipher_bench"
for program in "$tessik" "$bench"; do
    [ -x "$program" ] || { echo "$program not found; build first (scripts/build.sh)" >&2; exit 2; }
done

work="$(mktemp -d /tmp/bench-process-XXXXXX)"
trap 'rm -rf "$work"' EXIT

# The delivered default key 0x5A3C7E91D2B4086F as its eight bytes, least significant first, and
# tessik's initial chaining value "Tessik.C".
key=6F08B4D2917E3C5A
iv=54657373696B2E43
ossl=(openssl enc -provider legacy -provider default -nopad -K "$key")
# The same key for tessik, as its number. --force: a text cut off at its size may end in a CR
# alone, which the encode would otherwise ask about.
opts=(--key 0x5A3C7E91D2B4086F --force)

"$bench" --write-text "$work/plain.txt" "$mib"
size=$(stat -c %s "$work/plain.txt")
if ((size % 8)); then
    echo "the text must be a whole number of blocks for openssl -nopad" >&2
    exit 2
fi

# best <label> <command...>: the shortest elapsed time of the runs and the largest peak memory.
best() {
    local label="$1" t m bt="" bm=0
    shift
    for ((i = 0; i < runs; i++)); do
        /usr/bin/time -o "$work/time" -f "%e %M" "$@" >/dev/null
        read -r t m <"$work/time"
        if [ -z "$bt" ] || awk "BEGIN{exit !($t < $bt)}"; then bt=$t; fi
        ((m > bm)) && bm=$m
    done
    printf '%s %s %s\n' "$label" "$bt" "$bm"
}

results="$work/results"
{
    best ours_encode "$tessik" encode "${opts[@]}" "$work/plain.txt" "$work/sealed"
    best openssl_ecb "${ossl[@]}" -des-ecb -in "$work/plain.txt" -out "$work/ossl.sealed"
    best openssl_cbc_mac bash -c "$(printf '%q ' "${ossl[@]}") -des-cbc -iv $iv -in '$work/plain.txt' | tail -c 8 > '$work/ossl.sig'"
    best ours_decode "$tessik" decode "${opts[@]}" "$work/sealed" "$work/back.txt"
    best openssl_ecb_decrypt "${ossl[@]}" -d -des-ecb -in "$work/sealed" -out "$work/ossl.back"
} >"$results"

same="yes"
cmp -s "$work/sealed" "$work/ossl.sealed" || same="NO (sealed files differ)"
cmp -s "$work/signature.ini" "$work/ossl.sig" || same="NO (signatures differ)"
cmp -s "$work/plain.txt" "$work/back.txt" || same="NO (decoded text differs)"

awk -v mib="$mib" -v same="$same" -v cores="$(nproc)" '
    { t[$1] = $2; m[$1] = $3 }
    END {
        printf "whole processes on a %d MiB text, %d cores (best elapsed s, peak KiB)\n", mib, cores
        printf "  %-34s %8.2f s %9d KiB\n", "tessik encode", t["ours_encode"], m["ours_encode"]
        printf "  %-34s %8.2f s %9d KiB\n", "openssl des-ecb + des-cbc MAC", \
            t["openssl_ecb"] + t["openssl_cbc_mac"], m["openssl_ecb"]
        printf "  %-34s %8.2f x   (goal 3.50)\n", "encode ratio", \
            (t["openssl_ecb"] + t["openssl_cbc_mac"]) / t["ours_encode"]
        printf "  %-34s %8.2f s %9d KiB\n", "tessik decode, checked", t["ours_decode"], m["ours_decode"]
        printf "  %-34s %8.2f s %9d KiB\n", "openssl -d des-ecb", t["openssl_ecb_decrypt"], \
            m["openssl_ecb_decrypt"]
        printf "  %-34s %8.2f x   (goal 4.00)\n", "decode ratio", t["openssl_ecb_decrypt"] / t["ours_decode"]
        printf "  %-34s %s\n", "same sealed bytes and signature", same
    }' "$results"
