#!/usr/bin/env python3
"""Markdown summary of one scripts/bench run: every ratio with its verdict.
Exits 1 when a row failed its target or could not be measured.

    summary.py [--cipher ROWS.tsv] [--peers ROWS.json]
"""

import argparse
import json
import os
import sys


def cipher_table(path):
    lines = ["### Cipher core: throughput ours ÷ Crypto++ (one thread), higher is better", "",
             "| # | cipher | mode | direction | kind | ours MB/s | Crypto++ MB/s | ratio | target | result |",
             "|---|---|---|---|---|---:|---:|---:|---:|---|"]
    with open(path) as f:
        for row in f:
            fields = row.rstrip("\n").split("\t")
            n, cipher, mode, direction, kind, ours, theirs, ratio, target, verdict = fields
            lines.append(f"| {n} | {cipher} | {mode} | {direction} | {kind} | {ours} | {theirs} | "
                         f"{float(ratio):.2f} | >= {target} | {verdict} |")
    return lines


def mib(kib):
    return f"{kib / 1024:.1f}"


def peer_tables(path):
    with open(path) as f:
        rows = json.load(f)
    timed = ["### Commands: time ours ÷ theirs, lower is better", "",
             "| comparison | peer | ours s | theirs s | ratio | ours RSS MiB | theirs RSS MiB | target "
             "| result |",
             "|---|---|---:|---:|---:|---:|---:|---|---|"]
    memory = ["### Peak memory of korvessan-cli", "", "| run | s | max RSS MiB | target | result |",
              "|---|---:|---:|---|---|"]
    for r in rows:
        if r["section"] == "e" and r["verdict"] in ("PASS", "FAIL"):
            memory.append(f"| {r['name']} | {r['ours_s']:.2f} | {mib(r['ours_rss_kib'])} | {r['target']} | "
                          f"{r['verdict']} |")
        elif "ours_bytes" in r:
            timed.append(f"| {r['name']} (bytes) | {r['peer']} | {r['ours_bytes']} | {r['theirs_bytes']} | "
                         f"{r['ratio']:.3f} | | | {r['target']} | {r['verdict']} |")
        elif r["verdict"] in ("PASS", "FAIL"):
            timed.append(f"| {r['name']} | {r['peer']} | {r['ours_s']:.4g} | {r['theirs_s']:.4g} | "
                         f"{r['ratio']:.3f} | {mib(r['ours_rss_kib'])} | {mib(r['theirs_rss_kib'])} | "
                         f"{r['target']} | {r['verdict']} |")
        elif r["section"] == "e":
            memory.append(f"| {r['name']} | | | {r.get('target', '')} | {r['verdict']} |")
        else:
            timed.append(f"| {r['name']} | {r.get('peer', '')} | | | | | | {r.get('target', '')} | "
                         f"{r['verdict']} |")
    return timed, memory, rows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cipher")
    parser.add_argument("--peers")
    args = parser.parse_args()
    print("## Summary\n")
    verdicts = []
    if args.cipher and os.path.exists(args.cipher):
        lines = cipher_table(args.cipher)
        verdicts += [line.rsplit("|", 2)[1].strip() for line in lines[4:]]
        print("\n".join(lines) + "\n")
    if args.peers and os.path.exists(args.peers):
        timed, memory, rows = peer_tables(args.peers)
        verdicts += [r["verdict"] for r in rows]
        print("\n".join(timed) + "\n")
        if len(memory) > 4:
            print("\n".join(memory) + "\n")
    counts = {v: verdicts.count(v) for v in dict.fromkeys(verdicts)}
    print("Totals: " + ", ".join(f"{n} {v}" for v, n in counts.items()))
    if args.peers and os.path.exists(args.peers):
        errors = [r for r in rows if r["verdict"] == "ERROR"]
        if errors:
            print("\nErrors:\n")
            for r in errors:
                print(f"- {r['name']}: {r['error']}")
    return 1 if {"FAIL", "ERROR"} & set(verdicts) else 0


if __name__ == "__main__":
    sys.exit(main())
