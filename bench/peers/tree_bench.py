"""Whole folders: korvessan-cli's -R runs over a tree of many small files and
a tree of a few large ones.

The small tree is timed per file against a `find ... -exec gpg` loop over
500 of its files (a gpg start costs about a third of a second, so the whole
tree would take an hour) and `shred -u` over the same 500 for the wipe; each
of our runs is also held to 1,000 files a second. The large tree is timed
against one file of the same total size. Every run's peak memory is held to
64 MiB.
"""

import os
import shutil

from measure import Step, StepFailed, run_once, warm

KIB = 1 << 10
MIB = 1 << 20
SMALL_FOLDERS, SMALL_PER_FOLDER, SMALL_SIZE = 100, 100, 4 * KIB
LARGE_FILES, LARGE_SIZE = 20, 50 * MIB
PEER_FOLDERS = 5  # 500 files for the gpg and shred loops
TREE_RSS_LIMIT_KIB = 64 * 1024
FILES_PER_SECOND = 1000


def make_tree(root, folders, per_folder, size):
    """root/dNNN/fNNN.txt of random bytes; returns the files in order."""
    files = []
    for d in range(folders):
        folder = os.path.join(root, f"d{d:03}")
        os.makedirs(folder, exist_ok=True)
        for f in range(per_folder):
            path = os.path.join(folder, f"f{f:03}.txt")
            with open(path, "wb") as out:
                out.write(os.urandom(size))
            files.append(path)
    return files


def files_under(root, ending):
    found = []
    for folder, _, names in os.walk(root):
        found += [os.path.join(folder, n) for n in names if n.endswith(ending)]
    return sorted(found)


def delete(paths):
    for p in paths:
        if os.path.lexists(p):
            os.remove(p)


def synced_copy(files, source_root, target_root):
    """Copies the files to the same places under target_root, synced."""
    copies = []
    for f in files:
        copy = os.path.join(target_root, os.path.relpath(f, source_root))
        os.makedirs(os.path.dirname(copy), exist_ok=True)
        shutil.copyfile(f, copy)
        copies.append(copy)
    os.sync()
    return copies


class TreeBench:
    def __init__(self, bench):
        self.b = bench
        self.tree = bench.path("tree")

    # One side, best of the bench's repetitions (`reps` overrides it).
    def best(self, steps, prepare, inputs=(), reps=None):
        best_s, peak = float("inf"), 0
        for _ in range(reps or self.b.reps):
            prepare()
            warm(list(inputs))
            seconds, rss = run_once(steps, self.b.env, self.b.log)
            best_s, peak = min(best_s, seconds), max(peak, rss)
        return best_s, peak

    def ours(self, command, root, *options):
        return [Step([self.b.cli, command, "-R", *options, root])]

    def crypt_options(self):
        return ["--passphrase-file", self.b.passfile, "-f"]

    def row(self, name, peer, ours, theirs, limit, target, ours_steps, theirs_steps):
        self.b.record("f", name, ours, theirs, limit, target, ours_steps, theirs_steps, peer)

    def memory_row(self, name, seconds, rss, steps):
        verdict = "PASS" if rss <= TREE_RSS_LIMIT_KIB else "FAIL"
        self.b.rows.append({"section": "e", "name": name, "peer": "", "target": "<= 64 MiB",
                            "limit": TREE_RSS_LIMIT_KIB, "ours_s": seconds, "ours_rss_kib": rss,
                            "verdict": verdict, "ours_cmd": " && ".join(s.text() for s in steps)})
        self.b.note(f"{name:<40} {seconds:8.3f} s  max RSS {rss / 1024:6.1f} MiB  target <= 64 MiB  {verdict}")

    def pace_row(self, what, seconds, count, steps):
        # Held to a budget of one millisecond a file: "theirs" is the budget.
        self.row(f"{what}, per file", f"{FILES_PER_SECOND:,} files/s", (seconds / count, 0),
                 (1 / FILES_PER_SECOND, 0), 1.0, "<= 1.0", steps, [])

    def small(self):
        b = self.b
        b.note(f"\n== Folders: {SMALL_FOLDERS * SMALL_PER_FOLDER} files of {SMALL_SIZE // KIB} KiB in "
               f"{SMALL_FOLDERS} folders ==")
        root = os.path.join(self.tree, "small")
        originals = make_tree(root, SMALL_FOLDERS, SMALL_PER_FOLDER, SMALL_SIZE)
        count = len(originals)
        peer_files = [f for f in originals if os.path.basename(os.path.dirname(f)) < f"d{PEER_FOLDERS:03}"]
        peer_dirs = sorted({os.path.dirname(f) for f in peer_files})
        gpg = ["gpg", "--batch", "--yes", "--quiet", "--pinentry-mode", "loopback", "--passphrase-file", b.passfile]

        # Encryption: ours over the tree, gpg over 500 files, every output synced.
        encrypt = self.ours("encrypt", root, "-m", "blowfish-cbc", "-z", "never", "--no-wipe",
                            *self.crypt_options())
        ours = self.best(encrypt, lambda: delete(files_under(root, ".kvp")), originals)
        gpg_outputs = [f + ".gpg" for f in peer_files]
        gpg_encrypt = [Step(["find", *peer_dirs, "-type", "f", "-name", "*.txt", "-exec", *gpg, "--symmetric",
                             "--cipher-algo", "BLOWFISH", "-z", "0", "-o", "{}.gpg", "{}", ";"]),
                       Step(["sync", *gpg_outputs])]
        theirs = self.best(gpg_encrypt, lambda: delete(gpg_outputs), peer_files, reps=1)
        self.row("small-file encrypt -R, per file", "gpg -c loop", (ours[0] / count, ours[1]),
                 (theirs[0] / len(peer_files), theirs[1]), 0.05, "<= 0.05", encrypt, gpg_encrypt)
        self.pace_row("small-file encrypt -R", ours[0], count, encrypt)
        self.memory_row("encrypt -R, small files", ours[0], ours[1], encrypt)

        # Decryption of what was just encrypted: the plain files are deleted first.
        decrypt = self.ours("decrypt", root, *self.crypt_options())
        sealed = files_under(root, ".kvp")
        ours = self.best(decrypt, lambda: delete(originals), sealed)
        if len(files_under(root, ".txt")) != count:
            b.note("ERROR: decrypt -R did not give back every file")
        gpg_plain = [f + ".out" for f in gpg_outputs]
        gpg_decrypt = [Step(["find", *peer_dirs, "-type", "f", "-name", "*.gpg", "-exec", *gpg, "-o", "{}.out",
                             "--decrypt", "{}", ";"]),
                       Step(["sync", *gpg_plain])]
        theirs = self.best(gpg_decrypt, lambda: delete(gpg_plain), gpg_outputs, reps=1)
        self.row("small-file decrypt -R, per file", "gpg -d loop", (ours[0] / count, ours[1]),
                 (theirs[0] / len(peer_files), theirs[1]), 0.05, "<= 0.05", decrypt, gpg_decrypt)
        self.pace_row("small-file decrypt -R", ours[0], count, decrypt)
        self.memory_row("decrypt -R, small files", ours[0], ours[1], decrypt)
        delete(gpg_outputs + gpg_plain + sealed)

        # The wipe: each run gets a fresh synced copy of the tree.
        victims = os.path.join(self.tree, "victims")
        wipe = self.ours("wipe", victims, "-r", "1", "-y")

        def fresh_tree():
            shutil.rmtree(victims, ignore_errors=True)
            synced_copy(originals, root, victims)

        ours = self.best(wipe, fresh_tree)
        if os.path.exists(victims):
            b.note(f"ERROR: {victims} still exists after wipe -R")
        shred_victims = [os.path.join(victims, os.path.relpath(f, root)) for f in peer_files]
        shred = [Step(["shred", "-n", "3", "-u", *shred_victims])]
        theirs = self.best(shred, lambda: (shutil.rmtree(victims, ignore_errors=True),
                                           synced_copy(peer_files, root, victims)))
        self.row("small-file wipe -R -r 1, per file", "shred -u", (ours[0] / count, ours[1]),
                 (theirs[0] / len(peer_files), theirs[1]), 1.0, "<= 1.0", wipe, shred)
        self.pace_row("small-file wipe -R", ours[0], count, wipe)
        self.memory_row("wipe -R, small files", ours[0], ours[1], wipe)
        shutil.rmtree(victims, ignore_errors=True)
        shutil.rmtree(root, ignore_errors=True)

    def large(self):
        b = self.b
        total = LARGE_FILES * LARGE_SIZE
        b.note(f"\n== Folders: {LARGE_FILES} files of {LARGE_SIZE // MIB} MiB against one of "
               f"{total // MIB} MiB ==")
        root = os.path.join(self.tree, "large")
        originals = make_tree(root, 1, LARGE_FILES, LARGE_SIZE)
        single_root = os.path.join(self.tree, "single")
        os.makedirs(single_root)
        single = os.path.join(single_root, "all.txt")
        with open(single, "wb") as out:
            for f in originals:
                with open(f, "rb") as part:
                    shutil.copyfileobj(part, out, MIB)
        os.sync()

        options = ["-m", "blowfish-cbc", "-z", "never", "--no-wipe", *self.crypt_options()]
        runs = [("encrypt", lambda r: delete(files_under(r, ".kvp")), options),
                ("decrypt", lambda r: delete(files_under(r, ".txt")), self.crypt_options())]
        for command, prepare, opts in runs:
            tree_steps = self.ours(command, root, *opts)
            one_steps = self.ours(command, single_root, *opts)
            tree_inputs = files_under(root, ".txt" if command == "encrypt" else ".kvp")
            one_inputs = files_under(single_root, ".txt" if command == "encrypt" else ".kvp")
            ours = self.best(tree_steps, lambda: prepare(root), tree_inputs)
            theirs = self.best(one_steps, lambda: prepare(single_root), one_inputs)
            self.row(f"large-file {command} -R", f"one {total // MIB} MiB file", ours, theirs, 1.0, "<= 1.0",
                     tree_steps, one_steps)
            self.memory_row(f"{command} -R, large files", ours[0], ours[1], tree_steps)

        victims, single_victims = os.path.join(self.tree, "victims"), os.path.join(self.tree, "single-victims")
        wipe_tree = self.ours("wipe", victims, "-r", "1", "-y")
        wipe_one = self.ours("wipe", single_victims, "-r", "1", "-y")

        def fresh(files, source, target):
            shutil.rmtree(target, ignore_errors=True)
            synced_copy(files, source, target)

        ours = self.best(wipe_tree, lambda: fresh(originals, root, victims))
        theirs = self.best(wipe_one, lambda: fresh([single], single_root, single_victims))
        self.row("large-file wipe -R -r 1", f"one {total // MIB} MiB file", ours, theirs, 1.0, "<= 1.0",
                 wipe_tree, wipe_one)
        self.memory_row("wipe -R, large files", ours[0], ours[1], wipe_tree)
        for folder in (root, single_root, victims, single_victims):
            shutil.rmtree(folder, ignore_errors=True)


def section_f(b):
    need = 6 * LARGE_FILES * LARGE_SIZE + 512 * MIB
    if shutil.disk_usage(b.dir).free < need:
        b.note(f"\nskipped the folder runs: less than {need // MIB} MiB free in {b.dir}")
        return
    bench = TreeBench(b)
    try:
        bench.small()
        bench.large()
    except (StepFailed, OSError) as failure:
        b.rows.append({"section": "f", "name": "folder runs", "verdict": "ERROR", "error": str(failure),
                       "peer": "", "target": "", "limit": 0})
        b.note(f"ERROR: folder runs: {failure}")
    finally:
        shutil.rmtree(bench.tree, ignore_errors=True)
