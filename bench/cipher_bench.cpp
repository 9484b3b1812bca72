// Throughput of the twenty methods in both directions over one large
// buffer, beside Crypto++ running the same cipher in the same mode on one
// thread, with each row's target ratio; plus SHA-1 and the 200-pass
// passphrase stretch. Ours may use both cores where blocks are independent.
//
//   cipher_bench [--mib N] [--reps N] [--method N] [--rows FILE]
//
// --rows writes one tab-separated line per row for scripts/bench's summary.

#include <cryptopp/blowfish.h>
#include <cryptopp/cast.h>
#include <cryptopp/gost.h>
#include <cryptopp/idea.h>
#include <cryptopp/modes.h>
#include <cryptopp/rc5.h>
#include <cryptopp/sha.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/cipher/cipher_id.h"
#include "engine/cipher/mash.h"
#include "engine/cipher/sha1.h"
#include "engine/job/file_task.h"
#include "engine/job/key_material.h"
#include "engine/job/task_modes.h"
#include "engine/modes/mode_transform.h"
#include "platform/byte_buffer.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs `body` `reps` times and keeps the shortest wall time, so a repetition slowed by other
// activity on the machine does not set the figure. With `reps` of zero it would return 1e30, but
// `main` rejects that count.
double bestSeconds(int reps, const std::function<void()>& body) {
  double best = 1e30;
  for (int i = 0; i < reps; ++i) {
    const auto start = Clock::now();
    body();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

// Decimal megabytes, while the buffer is sized in MiB. For example, 64 MiB (67,108,864 bytes) in
// 0.5 s gives 134.2 MB/s.
double mbPerSecond(size_t bytes, double seconds) { return bytes / seconds / 1e6; }

// Crypto++ running the textbook mode of the same cipher; Korvessan's variants
// cost the same per block as the textbook modes.
struct CryptoppCipher {
  // Only ECB and CBC decryption use `dec`. OFB, CFB and the counter mode run the forward cipher in
  // both directions, so they take `enc` even when decrypting.
  std::unique_ptr<CryptoPP::BlockCipher> enc, dec;
};

// All five ciphers key from the front of the same key array: Blowfish takes 56 bytes, CAST-128 16,
// GOST 32, IDEA 16, and RC5 16 bytes with 12 rounds.
CryptoppCipher cryptoppCipher(kv::CipherId id, const uint8_t* key) {
  CryptoppCipher c;
  switch (id) {
    case kv::CipherId::Blowfish:
      c.enc = std::make_unique<CryptoPP::Blowfish::Encryption>(key, 56);
      c.dec = std::make_unique<CryptoPP::Blowfish::Decryption>(key, 56);
      break;
    case kv::CipherId::Cast128:
      c.enc = std::make_unique<CryptoPP::CAST128::Encryption>(key, 16);
      c.dec = std::make_unique<CryptoPP::CAST128::Decryption>(key, 16);
      break;
    case kv::CipherId::Gost:
      c.enc = std::make_unique<CryptoPP::GOST::Encryption>(key, 32);
      c.dec = std::make_unique<CryptoPP::GOST::Decryption>(key, 32);
      break;
    case kv::CipherId::Idea:
      c.enc = std::make_unique<CryptoPP::IDEA::Encryption>(key, 16);
      c.dec = std::make_unique<CryptoPP::IDEA::Decryption>(key, 16);
      break;
    case kv::CipherId::Rc5:
      c.enc = std::make_unique<CryptoPP::RC5::Encryption>(key, 16, 12);
      c.dec = std::make_unique<CryptoPP::RC5::Decryption>(key, 16, 12);
      break;
  }
  return c;
}

// Each call builds a fresh mode object from `iv`, so every timed repetition starts from the same
// chaining state, just as `ours` restarts from `keys.iv`.
void cryptoppRun(kv::CipherId id, kv::ChainingMode mode, bool encrypt, CryptoppCipher& c, const uint8_t* iv,
                 const uint8_t* in, uint8_t* out, size_t size) {
  using namespace CryptoPP;
  // GOST's OFB and CFB rows are timed against Crypto++ CTR in both directions. A counter transform
  // is its own inverse, so `encrypt` plays no part on this path.
  const bool counter =
      id == kv::CipherId::Gost && (mode == kv::ChainingMode::Ofb || mode == kv::ChainingMode::Cfb);
  if (counter) {
    CTR_Mode_ExternalCipher::Encryption m(*c.enc, iv);
    m.ProcessData(out, in, size);
    return;
  }
  switch (mode) {
    case kv::ChainingMode::Ecb:
      if (encrypt) {
        ECB_Mode_ExternalCipher::Encryption m(*c.enc);
        m.ProcessData(out, in, size);
      } else {
        ECB_Mode_ExternalCipher::Decryption m(*c.dec);
        m.ProcessData(out, in, size);
      }
      break;
    case kv::ChainingMode::Cbc:
      if (encrypt) {
        CBC_Mode_ExternalCipher::Encryption m(*c.enc, iv);
        m.ProcessData(out, in, size);
      } else {
        CBC_Mode_ExternalCipher::Decryption m(*c.dec, iv);
        m.ProcessData(out, in, size);
      }
      break;
    // OFB only XORs a keystream, so one Encryption object serves both directions.
    case kv::ChainingMode::Ofb: {
      OFB_Mode_ExternalCipher::Encryption m(*c.enc, iv);
      m.ProcessData(out, in, size);
      break;
    }
    case kv::ChainingMode::Cfb:
      if (encrypt) {
        CFB_Mode_ExternalCipher::Encryption m(*c.enc, iv);
        m.ProcessData(out, in, size);
      } else {
        // CFB decryption still runs the block cipher forward, hence `c.enc`, not `c.dec`.
        CFB_Mode_ExternalCipher::Decryption m(*c.enc, iv);
        m.ProcessData(out, in, size);
      }
      break;
  }
}

// Blocks that can be computed independently (ECB, CBC and CFB decryption,
// GOST's counter transform) may be spread over the cores and interleaved;
// the other directions chain every block to the previous one.
bool isParallel(kv::CipherId id, kv::ChainingMode mode, bool encrypt) {
  // Matches the counter comparison in `cryptoppRun`: both GOST directions count as parallel.
  if (id == kv::CipherId::Gost && (mode == kv::ChainingMode::Ofb || mode == kv::ChainingMode::Cfb))
    return true;
  switch (mode) {
    case kv::ChainingMode::Ecb: return true;
    // CBC and CFB decryption need only the previous ciphertext block, which is already in the
    // input, so their blocks are independent. Encryption must wait for each previous output. OFB's
    // keystream chains in both directions.
    case kv::ChainingMode::Cbc:
    case kv::ChainingMode::Cfb: return !encrypt;
    case kv::ChainingMode::Ofb: return false;
  }
  return false;
}

// The least throughput ratio ours/Crypto++ a row must reach. IDEA and GOST
// are the slowest ciphers per block, so interleaving pays off most there.
double targetRatio(kv::CipherId id, kv::ChainingMode mode, bool encrypt) {
  // Worked cases: IDEA ECB encrypt needs 4.0, Blowfish CBC decrypt needs 2.5, and Blowfish CBC
  // encrypt (serial) needs 1.1.
  if (!isParallel(id, mode, encrypt)) return 1.1;
  return id == kv::CipherId::Idea || id == kv::CipherId::Gost ? 4.0 : 2.5;
}

const char* modeName(kv::ChainingMode mode) {
  switch (mode) {
    case kv::ChainingMode::Ecb: return "ECB";
    case kv::ChainingMode::Cbc: return "CBC";
    case kv::ChainingMode::Ofb: return "OFB";
    case kv::ChainingMode::Cfb: return "CFB";
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  size_t mib = 64;
  int reps = 3;
  int only = 0;  // one method, or all
  const char* rowsPath = nullptr;
  // Options are read as name/value pairs. An unknown name is skipped along with the word after it,
  // and a last word without a value is ignored. For example, "--mib 8 --reps 5" gives 8 MiB and 5
  // repetitions.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--mib") == 0) mib = std::strtoul(argv[i + 1], nullptr, 10);
    if (std::strcmp(argv[i], "--reps") == 0) reps = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--method") == 0) only = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--rows") == 0) rowsPath = argv[i + 1];
  }
  // `strtoul` and `atoi` give 0 for a non-number, so a malformed `--mib` or `--reps` also lands
  // here and exits with 2.
  if (mib == 0 || reps <= 0) {
    std::fprintf(stderr, "usage: cipher_bench [--mib N] [--reps N] [--method N] [--rows FILE]\n");
    return 2;
  }
  FILE* rows = nullptr;
  if (rowsPath != nullptr && (rows = std::fopen(rowsPath, "w")) == nullptr) {
    std::perror(rowsPath);
    return 2;
  }
  // For example, 64 << 20 = 67,108,864 bytes. The `uint32_t` casts below require `size` to stay
  // under 4 GiB, which means `--mib` at most 4095.
  const size_t size = mib << 20;

  // Seed 1 makes the buffer, key and IV identical from run to run. Filling 8 bytes per step fits
  // because `size` is a multiple of 2^20.
  std::mt19937_64 gen(1);
  std::vector<uint8_t> plain(size);
  for (size_t i = 0; i < size; i += 8) {
    const uint64_t v = gen();
    std::memcpy(plain.data() + i, &v, 8);
  }
  uint8_t key[56], iv[8];
  for (auto& b : key) b = static_cast<uint8_t>(gen());
  for (auto& b : iv) b = static_cast<uint8_t>(gen());

  // The transforms take a `TaskProgress`. Here it is built on a `FileTask` whose `RunContext`
  // points at `keys`, and `keys` is refilled for every method below.
  kv::KeyMaterial keys;
  kv::RunContext run;
  run.keyMaterial = &keys;
  kv::FileTask task(run);
  kv::TaskProgress progress(task);
  kv::ByteBuffer in(plain.data(), static_cast<uint32_t>(size));
  kv::ByteBuffer out(static_cast<uint32_t>(size));
  std::vector<uint8_t> reference(size);

  std::printf("%zu MiB, best of %d; Crypto++ runs the textbook mode of the same cipher on one thread\n", mib,
              reps);
  std::printf("(* = Korvessan's variant of the mode; GOST OFB/CFB against Crypto++ CTR)\n");
  std::printf(
      "ratio = throughput ours/Crypto++ (higher is better); target: serial >= 1.1, parallel >= 2.5,\n"
      "IDEA and GOST parallel >= 4\n\n");
  std::printf("%-3s %-9s %-4s %-8s %10s %10s %7s %-3s %6s %s\n", "#", "cipher", "mode", "dir", "ours MB/s",
              "C++ MB/s", "ratio", "", "target", "result");
  // Starts high so the first measured ratio replaces it. It ends as the lowest ratio of all rows.
  double worst = 1e9;
  int passed = 0, measured = 0;
  // `--method N` keeps only that method number; the default 0 runs every method from
  // `kFirstMethod` to `kLastMethod`.
  for (uint8_t method = kv::kFirstMethod; method <= kv::kLastMethod; ++method) {
    if (only != 0 && method != only) continue;
    const kv::CipherId id = kv::cipherOf(method);
    const kv::ChainingMode mode = kv::modeOf(method);
    // Our side gets the cipher's own key length, cut from the same key bytes Crypto++ received.
    keys.key.assign(key, kv::keyLengthOf(id));
    keys.iv.assign(iv, 8);
    CryptoppCipher cpp = cryptoppCipher(id, key);
    // Marks the rows where our mode is a variant of the textbook one. These rows, and every GOST
    // row, are printed with "*".
    const bool variant =
        (id == kv::CipherId::Cast128 && mode != kv::ChainingMode::Ecb) ||
        (id == kv::CipherId::Idea && mode == kv::ChainingMode::Cbc) ||
        (id == kv::CipherId::Rc5 && (mode == kv::ChainingMode::Cbc || mode == kv::ChainingMode::Cfb));
    // Both directions consume `plain` as input; decryption is simply timed on it as if it were
    // ciphertext.
    for (bool encrypt : {true, false}) {
      const kv::ModeTransform transform =
          encrypt ? kv::encryptTransformOf(method) : kv::decryptTransformOf(method);
      const double ours = bestSeconds(
          reps, [&] { transform(in, kv::modeKeyOf(keys), progress, out, static_cast<uint32_t>(size)); });
      const double theirs = bestSeconds(
          reps, [&] { cryptoppRun(id, mode, encrypt, cpp, iv, plain.data(), reference.data(), size); });
      // A ratio of seconds, inverted, so a value above 1 means ours is faster. For example, ours
      // 0.2 s against theirs 0.5 s gives 2.50.
      const double ratio = theirs / ours;
      const double target = targetRatio(id, mode, encrypt);
      const bool pass = ratio >= target;
      worst = std::min(worst, ratio);
      passed += pass;
      ++measured;
      std::printf("%-3d %-9s %-4s %-8s %10.1f %10.1f %7.2f %-3s %6.1f %s\n", method, kv::cipherName(id),
                  modeName(mode), encrypt ? "encrypt" : "decrypt", mbPerSecond(size, ours),
                  mbPerSecond(size, theirs), ratio, variant || id == kv::CipherId::Gost ? "*" : "", target,
                  pass ? "PASS" : "FAIL");
      // The rows file carries one extra column, serial or parallel, that the printed table leaves
      // out.
      if (rows != nullptr) {
        std::fprintf(rows, "%d\t%s\t%s\t%s\t%s\t%.1f\t%.1f\t%.3f\t%.1f\t%s\n", method, kv::cipherName(id),
                     modeName(mode), encrypt ? "encrypt" : "decrypt",
                     isParallel(id, mode, encrypt) ? "parallel" : "serial", mbPerSecond(size, ours),
                     mbPerSecond(size, theirs), ratio, target, pass ? "PASS" : "FAIL");
      }
    }
  }

  // SHA-1 over the same buffer.
  uint8_t digest[20];
  // SHA-1 has no target; its last column is the same theirs/ours ratio as the cipher rows.
  kv::Sha1Digest sha;
  const double shaOurs =
      bestSeconds(reps, [&] { sha.DigestOnce(digest, plain.data(), static_cast<uint32_t>(size)); });
  const double shaTheirs =
      bestSeconds(reps, [&] { CryptoPP::SHA1().CalculateDigest(digest, plain.data(), size); });
  std::printf("\n%-26s %10.1f %10.1f %6.2f\n", "SHA-1", mbPerSecond(size, shaOurs),
              mbPerSecond(size, shaTheirs), shaTheirs / shaOurs);

  // The passphrase stretch: 200 passes to 64 bytes (Blowfish's key + IV).
  uint8_t stretched[64];
  // `sizeof` counts the literal's terminating zero, so `sizeof passphrase - 1` passes only the
  // visible bytes.
  const uint8_t passphrase[] = "correct horse battery\x01\x02\x03\x04\x05\x06\x07\x08";
  // 200 derivations are timed together per repetition, and the printed figure divides by `calls`.
  // So the microseconds shown are mash / 200 × 1e6.
  const int calls = 200;
  const double mash = bestSeconds(reps, [&] {
    for (int i = 0; i < calls; ++i) kv::Mash(passphrase, sizeof passphrase - 1, stretched, 64, 200);
  });
  std::printf("%-26s %10.1f us per derivation (800 SHA-1 digests)\n", "Mash, 200 passes, 64 B",
              mash / calls * 1e6);
  std::printf("\nworst cipher ratio ours/Crypto++: %.2f; %d of %d rows meet their target\n", worst, passed,
              measured);
  // Both sides share this process, so only their joint peak is known.
  rusage usage{};
  // `ru_maxrss` is reported in kilobytes on Linux, so dividing by 1024 gives MiB.
  getrusage(RUSAGE_SELF, &usage);
  std::printf("max RSS of the process (both sides, 3 buffers of %zu MiB): %.1f MiB\n", mib,
              usage.ru_maxrss / 1024.0);
  // The exit status is 0 even when rows FAIL; the verdicts are only reported.
  if (rows != nullptr) std::fclose(rows);
  return 0;
}
