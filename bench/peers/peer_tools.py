"""Command lines of the tools a user would pick instead of korvessan-cli."""

import os
import shutil

from measure import Step, StepFailed, run_once

PASSPHRASE = "correct horse battery staple"

# Our method and each tool's name for every cipher (None: the tool lacks it).
# Ours runs CBC; gpg offers only OpenPGP's CFB, which chains the same way
# (serial encryption, independent blocks on decryption).
CIPHERS = {
    "Blowfish": {"ours": "blowfish-cbc", "openssl": "bf-cbc", "gpg": "BLOWFISH", "mcrypt": "blowfish"},
    "CAST": {"ours": "cast-cbc", "openssl": "cast5-cbc", "gpg": "CAST5", "mcrypt": "cast-128"},
    "GOST": {"ours": "gost-cbc", "openssl": None, "gpg": None, "mcrypt": "gost"},
    "IDEA": {"ours": "idea-cbc", "openssl": "idea-cbc", "gpg": "IDEA", "mcrypt": "idea"},
    "RC-5": {"ours": "rc5-cbc", "openssl": "rc5-cbc", "gpg": None, "mcrypt": "rc5"},
}


class Peers:
    """`bench` gives the passphrase file, the environment, the log and scratch paths."""

    def __init__(self, bench):
        self.b = bench
        self.openssl_providers = []
        # OpenSSL 3 keeps Blowfish, CAST5 and IDEA in its legacy provider.
        for providers in ([], ["-provider", "legacy", "-provider", "default"]):
            self.openssl_providers = providers
            if self.offers("openssl", "bf-cbc"):
                break

    def openssl(self, name, encrypt, src, dst):
        argv = ["openssl", "enc", *self.openssl_providers, "-" + name, "-pbkdf2", "-pass",
                "file:" + self.b.passfile]
        return [Step(argv + ["-e" if encrypt else "-d", "-in", src, "-out", dst])]

    def gpg(self, algo, encrypt, src, dst, compress=False):
        argv = ["gpg", "--batch", "--yes", "--quiet", "--pinentry-mode", "loopback", "--passphrase-file",
                self.b.passfile]
        if encrypt:
            argv += ["--symmetric", "--cipher-algo", algo] + ([] if compress else ["-z", "0"])
        else:
            argv += ["--decrypt"]
        return [Step(argv + ["-o", dst, src])]

    def mcrypt(self, algo, encrypt, src, dst):
        argv = ["mcrypt", "--quiet", "--force", "-a", algo, "-m", "cbc", "-k", PASSPHRASE]
        return [Step(argv + ([] if encrypt else ["-d"]), stdin=src, stdout=dst)]

    def steps(self, tool, name, encrypt, src, dst):
        return getattr(self, tool)(name, encrypt, src, dst)

    def offers(self, tool, name) -> bool:
        """Whether the tool is installed and round-trips a small file with the cipher."""
        if not name or shutil.which(tool) is None:
            return False
        plain, sealed, opened = (self.b.path(n) for n in ("probe.txt", "probe.enc", "probe.out"))
        with open(plain, "w") as f:
            f.write("probe\n" * 100)
        try:
            run_once(self.steps(tool, name, True, plain, sealed), self.b.env, self.b.log)
            run_once(self.steps(tool, name, False, sealed, opened), self.b.env, self.b.log)
            with open(plain, "rb") as a, open(opened, "rb") as b:
                return a.read() == b.read()
        except (StepFailed, OSError):
            return False
        finally:
            for p in (plain, sealed, opened):
                if os.path.exists(p):
                    os.remove(p)
