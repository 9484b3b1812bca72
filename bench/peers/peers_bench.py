#!/usr/bin/env python3
"""korvessan-cli against the command-line tools a user would pick instead.

Every comparison runs both sides on the same files in one scratch folder,
interleaved (ours, theirs, theirs, ours, ...), with the inputs read into the
page cache before each run and every output synced to disk inside the timed
run. Prints one line per comparison and writes the rows as JSON for the
summary.

    peers_bench.py --cli PATH --scratch DIR --rows FILE [--mib N] [--reps N]
                   [--memory-mib N] [--big] [--only b,c,d,e,f]
"""

import argparse
import json
import os
import shutil
import sys

from measure import Step, StepFailed, describe, run_once, warm
from make_text import write_text as make_text
from peer_tools import CIPHERS, PASSPHRASE, Peers
from tree_bench import section_f

MIB = 1 << 20
RSS_LIMIT_KIB = 16 * 1024


def mib(kib: int) -> float:
    return kib / 1024


class Bench:
    def __init__(self, args):
        self.cli = args.cli
        self.dir = args.scratch
        self.reps = args.reps
        self.size = args.mib * MIB
        self.rows = []
        home = self.path("home")
        gnupg = self.path("gnupg")
        for d in (home, gnupg, self.path("out"), self.path("dec")):
            os.makedirs(d, mode=0o700, exist_ok=True)
        self.env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                        GNUPGHOME=gnupg, LC_ALL="C")
        self.log = open(self.path("tools.log"), "ab")
        self.passfile = self.path("passphrase.txt")
        with open(self.passfile, "w") as f:
            f.write(PASSPHRASE + "\n")
        self.peers = Peers(self)

    def path(self, *names) -> str:
        return os.path.join(self.dir, *names)

    # Our command lines.
    def encrypt(self, method, src, dst, compress="never"):
        argv = [self.cli, "encrypt", "-m", method, "-z", compress, "--passphrase-file", self.passfile, "-f",
                "--no-wipe", "-o", dst, src]
        return [Step(argv)]

    def decrypt(self, src, directory):
        return [Step([self.cli, "decrypt", "--passphrase-file", self.passfile, "-f", "-d", directory, src])]

    # Results.
    def record(self, section, name, ours, theirs, limit, target, ours_steps, theirs_steps, peer="",
               error=""):
        row = {"section": section, "name": name, "peer": peer, "target": target, "limit": limit,
               "ours_cmd": describe(ours_steps), "theirs_cmd": describe(theirs_steps) if theirs_steps else ""}
        if error:
            row.update(verdict="ERROR", error=error)
        else:
            ratio = ours[0] / theirs[0]
            row.update(ours_s=ours[0], theirs_s=theirs[0], ratio=ratio, ours_rss_kib=ours[1],
                       theirs_rss_kib=theirs[1], verdict="PASS" if ratio <= limit else "FAIL")
        self.rows.append(row)
        self.show(row)
        return row

    @staticmethod
    def show(row):
        label = row["name"] + (f" vs {row['peer']}" if row["peer"] else "")
        if row["verdict"] == "ERROR":
            print(f"{label:<40} ERROR {row['error']}", flush=True)
        else:
            print(f"{label:<40} ours {row['ours_s']:8.3f} s  theirs {row['theirs_s']:8.3f} s  "
                  f"ratio {row['ratio']:5.2f}  RSS {mib(row['ours_rss_kib']):6.1f} / "
                  f"{mib(row['theirs_rss_kib']):6.1f} MiB  target {row['target']:<8} {row['verdict']}",
                  flush=True)
        print(f"    ours:   {row['ours_cmd']}\n    theirs: {row['theirs_cmd']}", flush=True)

    def duel(self, ours_steps, theirs_steps, inputs, prepare=None):
        """Best time and peak RSS of each side; prepare(side) runs untimed before each run."""
        best = [[float("inf"), 0], [float("inf"), 0]]
        for rep in range(self.reps):
            # Alternating who goes first keeps either side from always following the other.
            for side in (0, 1) if rep % 2 == 0 else (1, 0):
                steps = theirs_steps if side else ours_steps
                if prepare:
                    prepare(side)
                warm(inputs)
                seconds, rss = run_once(steps, self.env, self.log)
                best[side][0] = min(best[side][0], seconds)
                best[side][1] = max(best[side][1], rss)
        return best

    def compare(self, section, name, ours_steps, theirs_steps, inputs, limit, target, peer="", prepare=None):
        try:
            ours, theirs = self.duel(ours_steps, theirs_steps, inputs, prepare)
        except (StepFailed, OSError) as failure:
            return self.record(section, name, None, None, limit, target, ours_steps, theirs_steps, peer,
                               error=str(failure))
        return self.record(section, name, ours, theirs, limit, target, ours_steps, theirs_steps, peer)

    def note(self, text):
        print(text, flush=True)


def same_bytes(a, b) -> bool:
    if not os.path.exists(b) or os.path.getsize(a) != os.path.getsize(b):
        return False
    with open(a, "rb") as fa, open(b, "rb") as fb:
        while True:
            x, y = fa.read(MIB), fb.read(MIB)
            if x != y:
                return False
            if not x:
                return True


def make_random(path, size):
    with open(path, "wb") as f:
        left = size
        while left:
            n = min(left, 16 * MIB)
            f.write(os.urandom(n))
            left -= n


def synced(steps, out):
    return steps + [Step(["sync", out])]


def error_row(b, section, name, text):
    b.rows.append({"section": section, "name": name, "verdict": "ERROR", "error": text, "peer": "",
                   "target": "", "limit": 0})
    b.note(f"ERROR: {name}: {text}")


def check_round_trip(b, section, name, original, decrypted):
    if not same_bytes(original, decrypted):
        error_row(b, section, name + " round trip", f"{decrypted} is missing or differs from {original}")


def remove(*paths):
    for p in paths:
        if os.path.lexists(p):
            os.remove(p)


def outputs(ours, theirs):
    """Deletes the output of the side about to run, so no run overwrites an old file."""
    return lambda side: remove(theirs if side else ours)


def section_b(b, plain):
    b.note("\n== End to end, random data, outputs synced ==")
    enc_ours, enc_theirs = b.path("out", "ours.kv"), b.path("out", "theirs.enc")
    dec_ours, dec_theirs = b.path("dec", os.path.basename(plain)), b.path("dec", "theirs.out")
    for cipher, names in CIPHERS.items():
        method = names["ours"]
        ours_enc = b.encrypt(method, plain, enc_ours)
        ours_dec = b.decrypt(enc_ours, b.path("dec"))
        if cipher == "Blowfish":
            encrypt_peers, decrypt_peers = ["openssl"], ["gpg"]
            limits = (0.85, 0.5)
        else:
            offered = [t for t in ("openssl", "gpg", "mcrypt") if b.peers.offers(t, names[t])]
            encrypt_peers = decrypt_peers = offered
            limits = (1.0, 1.0)
        if not encrypt_peers:
            b.note(f"{cipher}: no command-line tool offers it (openssl, gpg, mcrypt checked)")
            b.rows.append({"section": "b", "name": f"{cipher} encrypt/decrypt", "verdict": "NO PEER",
                           "peer": "", "target": "", "limit": 0})
            continue
        for encrypt in (True, False):
            direction = "encrypt" if encrypt else "decrypt"
            tools = encrypt_peers if encrypt else decrypt_peers
            limit = limits[0] if encrypt else limits[1]
            target = f"<= {limit}" if limit < 1 else "faster"
            best = None
            for tool in tools:
                if encrypt:
                    theirs = synced(b.peers.steps(tool, names[tool], True, plain, enc_theirs), enc_theirs)
                    inputs = [plain]
                    prepare = outputs(enc_ours, enc_theirs)
                else:
                    opening = b.peers.steps(tool, names[tool], False, enc_theirs, dec_theirs)
                    theirs = synced(opening, dec_theirs)
                    inputs = [enc_ours, enc_theirs]
                    prepare = outputs(dec_ours, dec_theirs)
                ours = ours_enc if encrypt else ours_dec
                try:
                    if not encrypt:
                        # Each side decrypts a file it has just encrypted itself (untimed).
                        run_once(b.peers.steps(tool, names[tool], True, plain, enc_theirs), b.env, b.log)
                        run_once(ours_enc, b.env, b.log)
                    result = b.duel(ours, theirs, inputs, prepare)
                except (StepFailed, OSError) as failure:
                    b.record("b", f"{cipher} {direction}", None, None, limit, target, ours, theirs, tool,
                             error=str(failure))
                    continue
                if len(tools) > 1:
                    b.note(f"    candidate for {cipher} {direction}: {tool} {result[1][0]:.3f} s")
                if best is None or result[1][0] < best[1][1][0]:
                    best = (tool, result, theirs)
                if not encrypt:
                    check_round_trip(b, "b", f"{cipher} {tool}", plain, dec_theirs)
                    check_round_trip(b, "b", f"{cipher} ours", plain, dec_ours)
            if best:
                tool, (ours_r, theirs_r), theirs = best
                b.record("b", f"{cipher} {direction}", ours_r, theirs_r, limit, target,
                         ours_enc if encrypt else ours_dec, theirs, tool)
    remove(enc_ours, enc_theirs, dec_ours, dec_theirs)


def section_c(b, text):
    b.note("\n== Compressed encryption of text (Blowfish both sides) ==")
    ours_out, theirs_out = b.path("out", "text.kv"), b.path("out", "text.gpg")
    ours = b.encrypt("blowfish-cbc", text, ours_out, compress="always")
    theirs = synced(b.peers.gpg("BLOWFISH", True, text, theirs_out, compress=True), theirs_out)
    row = b.compare("c", "compressed encrypt", ours, theirs, [text], 0.4, "<= 0.4", "gpg -c",
                    prepare=outputs(ours_out, theirs_out))
    if row["verdict"] != "ERROR":
        ours_size, theirs_size = os.path.getsize(ours_out), os.path.getsize(theirs_out)
        ratio = ours_size / theirs_size
        size_row = {"section": "c", "name": "compressed size", "peer": "gpg -c", "target": "<= 1.0",
                    "limit": 1.0, "ours_bytes": ours_size, "theirs_bytes": theirs_size, "ratio": ratio,
                    "verdict": "PASS" if ratio <= 1.0 else "FAIL"}
        b.rows.append(size_row)
        b.note(f"{'compressed size vs gpg -c':<40} ours {ours_size} B  theirs {theirs_size} B  "
               f"ratio {ratio:5.3f}  target <= 1.0    {size_row['verdict']}")
        try:
            run_once(b.decrypt(ours_out, b.path("dec")), b.env, b.log)
            check_round_trip(b, "c", "compressed", text, b.path("dec", os.path.basename(text)))
        except StepFailed as failure:
            error_row(b, "c", "compressed round trip", str(failure))
    remove(ours_out, theirs_out, b.path("dec", os.path.basename(text)))


def section_d(b, plain):
    b.note("\n== Statistics and wipe ==")
    b.compare("d", "stats", [Step([b.cli, "stats", plain])], [Step(["ent", plain])], [plain], 0.025,
              "<= 0.025", "ent")
    victim = b.path("out", "victim.bin")

    def fresh_victim(side):
        # A synced copy, so no dirty pages of the copy are written during the timed run.
        shutil.copyfile(plain, victim)
        fd = os.open(victim, os.O_RDONLY)
        os.fsync(fd)
        os.close(fd)

    ours = [Step([b.cli, "wipe", "-r", "1", "-y", victim])]
    theirs = [Step(["shred", "-n", "3", "-u", victim])]
    b.compare("d", "wipe, 3 synced passes", ours, theirs, [], 1.0, "<= 1.0", "shred", prepare=fresh_victim)
    if os.path.exists(victim):
        error_row(b, "d", "wipe", f"{victim} still exists after the wipe")
        os.remove(victim)


def memory_run(b, name, steps, limit_kib=RSS_LIMIT_KIB):
    try:
        seconds, rss = run_once(steps, b.env, b.log)
    except (StepFailed, OSError) as failure:
        error_row(b, "e", name, str(failure))
        return False
    verdict = "PASS" if rss <= limit_kib else "FAIL"
    b.rows.append({"section": "e", "name": name, "peer": "", "target": f"<= {limit_kib // 1024} MiB", "limit": limit_kib,
                   "ours_s": seconds, "ours_rss_kib": rss, "verdict": verdict, "ours_cmd": describe(steps)})
    b.note(f"{name:<40} {seconds:8.3f} s  max RSS {mib(rss):6.1f} MiB  target <= {limit_kib // 1024} MiB  {verdict}")
    return True


def section_e(b, size, label, with_text=True):
    need = size * (4 if with_text else 3) + 256 * MIB
    if shutil.disk_usage(b.dir).free < need:
        b.note(f"\nskipped the {label} memory runs: less than {need // MIB} MiB free in {b.dir}")
        return
    b.note(f"\n== Peak memory, {label} file ==")
    kinds = [("random", make_random, "never")] + ([("text", make_text, "always")] if with_text else [])
    for kind, maker, compress in kinds:
        src = b.path(f"{kind}-{size}.bin")
        enc = b.path("out", f"{kind}-{size}.kv")
        dec = b.path("dec", os.path.basename(src))
        maker(src, size)
        how = "compressed" if compress == "always" else "not compressed"
        if memory_run(b, f"encrypt {label} {kind}, {how}", b.encrypt("blowfish-cbc", src, enc, compress)):
            if memory_run(b, f"decrypt {label} {kind}, {how}", b.decrypt(enc, b.path("dec"))):
                check_round_trip(b, "e", f"{label} {kind}", src, dec)
        remove(src, enc, dec)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--cli", required=True)
    parser.add_argument("--scratch", required=True)
    parser.add_argument("--rows", required=True, help="JSON file for the summary")
    parser.add_argument("--mib", type=int, default=256)
    parser.add_argument("--reps", type=int, default=3)
    parser.add_argument("--memory-mib", type=int, default=1024)
    parser.add_argument("--big", action="store_true", help="also a 4 GiB - 8 bytes file")
    parser.add_argument("--only", default="b,c,d,e,f")
    args = parser.parse_args()
    sections = set(args.only.split(","))
    b = Bench(args)
    print(f"{args.mib} MiB files, best of {args.reps}, scratch {args.scratch}", flush=True)
    try:
        plain, text = b.path("random.bin"), b.path("text.txt")
        if sections & {"b", "d"}:
            make_random(plain, b.size)
        if "c" in sections:
            make_text(text, b.size)
        if "b" in sections:
            section_b(b, plain)
        if "c" in sections:
            section_c(b, text)
        if "d" in sections:
            section_d(b, plain)
        remove(plain, text)
        if "e" in sections:
            section_e(b, args.memory_mib * MIB, f"{args.memory_mib} MiB")
            if args.big:
                section_e(b, 4 * 1024 * MIB - 8, "4 GiB - 8 B", with_text=False)
        if "f" in sections:
            section_f(b)
    finally:
        with open(args.rows, "w") as f:
            json.dump(b.rows, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
