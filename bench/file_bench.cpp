// Encrypting and decrypting one large file through the whole pipeline
// (read, derive, compress, transform, write with checksum and sync),
// beside the raw transform of the same method on the same bytes, with the
// peak memory of each run. Every run happens in a child process, so its
// peak resident size is its own.
//
//   file_bench [--mib N] [--method N] [--dir DIR]

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/job/file_task.h"
#include "engine/job/job_settings.h"
#include "engine/job/key_material.h"
#include "engine/job/operation_code.h"
#include "engine/job/task_modes.h"
#include "engine/modes/mode_transform.h"
#include "engine/ops/worker.h"
#include "engine/settings/settings.h"
#include "platform/atomic_file.h"
#include "platform/byte_buffer.h"

namespace {

using Clock = std::chrono::steady_clock;

// A host that shows nothing and answers nothing: the runs here never ask.
class SilentHost : public kv::Host {
 public:
  kv::MessageAnswer messageBox(const std::string& text, const std::string&, kv::MessageButtons,
                               kv::MessageIcon, kv::WindowRef) override {
    std::fprintf(stderr, "message: %s\n", text.c_str());
    return kv::MessageAnswer::No;
  }
};

struct Measure {
  double seconds = 0;
  long peakKiB = 0;
};

// Runs `body` in a child process and reports its time (the body's own
// figure when it returns one above zero) and its peak memory.
template <class Body>
Measure inOneChild(Body&& body) {
  int fds[2];
  if (pipe(fds) != 0) std::exit(1);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const auto start = Clock::now();
    const double own = body();
    Measure m;
    m.seconds = own > 0 ? own : std::chrono::duration<double>(Clock::now() - start).count();
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    m.peakKiB = usage.ru_maxrss;
    if (write(fds[1], &m, sizeof m) != sizeof m) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  Measure m;
  if (read(fds[0], &m, sizeof m) != sizeof m) std::fprintf(stderr, "child failed\n");
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return m;
}

// The best of three runs: disk flushes on a shared machine vary a lot.
template <class Body>
Measure inChild(Body&& body) {
  Measure best = inOneChild(body);
  for (int i = 0; i < 2; ++i) {
    const Measure m = inOneChild(body);
    if (m.seconds < best.seconds) best = m;
  }
  return best;
}

std::vector<uint8_t> content(size_t size, bool compressible) {
  std::vector<uint8_t> data(size);
  std::mt19937_64 gen(7);
  if (!compressible) {
    for (size_t i = 0; i + 8 <= size; i += 8) {
      const uint64_t v = gen();
      std::memcpy(data.data() + i, &v, 8);
    }
    return data;
  }
  // Text-like: words from a small vocabulary.
  static const char* words[] = {"cipher ", "block ", "key ", "the ", "file ", "of ", "and ", "data\n"};
  size_t pos = 0;
  while (pos < size) {
    const char* w = words[gen() % 8];
    for (; *w && pos < size; ++w) data[pos++] = static_cast<uint8_t>(*w);
  }
  return data;
}

int runJob(const std::string& path, int op, uint8_t method) {
  SilentHost host;
  kv::JobSettings job(method);
  kv::KeyMaterial keys;
  const char passphrase[] = "benchmark passphrase";
  keys.passphrase.assign(reinterpret_cast<const uint8_t*>(passphrase), sizeof passphrase - 1);
  job.outputDir = kv::directoryPart(path);
  job.outputName = "bench.kvp";
  return kv::runJob(host, {path}, op, 0, job, keys);
}

}  // namespace

int main(int argc, char** argv) {
  size_t mib = 256;
  int method = 2;
  std::string dir = std::filesystem::temp_directory_path() / "kv-file-bench";
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--mib") == 0) mib = std::strtoul(argv[i + 1], nullptr, 10);
    if (std::strcmp(argv[i], "--method") == 0) method = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--dir") == 0) dir = argv[i + 1];
  }
  if (mib == 0 || mib >= 4096 || method < 1 || method > 20) {
    std::fprintf(stderr, "usage: file_bench [--mib N (1..4095)] [--method 1..20] [--dir DIR]\n");
    return 2;
  }
  // Settings live in a private folder for the run.
  const std::string config = dir + "/config";
  std::filesystem::create_directories(config);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  const size_t size = mib << 20;
  const std::string source = dir + "/bench.dat";

  std::printf("%zu MiB file, method %d, in %s; peak memory as a multiple of the file size\n\n", mib, method,
              dir.c_str());
  std::printf("%-14s %-9s %9s %9s %9s %8s\n", "data", "step", "MB/s", "raw MB/s", "pipe/raw", "peak");
  for (bool compressible : {false, true}) {
    // The parent never holds the data, so each child's peak is its own.
    inOneChild([&] {
      const std::vector<uint8_t> data = content(size, compressible);
      std::ofstream out(source, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(size));
      return 0.0;
    });
    // Compression: never for the random data, always for the text.
    kv::writeEncryptionPageSettings(static_cast<uint8_t>(method), 0);
    kv::writeGeneralPageSettings(200, 1, compressible ? 1 : 0, 1, 1);

    // The raw transform over the same bytes, timed alone.
    auto rawRun = [&](bool encrypt) {
      return inChild([&] {
        std::ifstream in(source, std::ios::binary);
        std::vector<uint8_t> data(size);
        in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(size));
        kv::KeyMaterial keys;
        std::vector<uint8_t> key(56, 0x42), iv(8, 0x17);
        keys.key.assign(key.data(), 56);
        keys.iv.assign(iv.data(), 8);
        kv::RunContext run;
        run.keyMaterial = &keys;
        kv::FileTask task(run);
        kv::TaskProgress progress(task);
        kv::ByteBuffer input(data.data(), static_cast<uint32_t>(size));
        kv::ByteBuffer output(static_cast<uint32_t>(size));
        const auto t = encrypt ? kv::encryptTransformOf(static_cast<uint8_t>(method))
                               : kv::decryptTransformOf(static_cast<uint8_t>(method));
        const auto start = Clock::now();
        t(input, kv::modeKeyOf(keys), progress, output, static_cast<uint32_t>(size));
        return std::chrono::duration<double>(Clock::now() - start).count();
      });
    };
    const Measure rawEnc = rawRun(true), rawDec = rawRun(false);

    // Each encryption replaces bench.kvp; each decryption starts without
    // the source, which it writes again.
    const Measure enc = inChild([&] {
      runJob(source, kv::EncryptWithPassword, static_cast<uint8_t>(method));
      return 0.0;
    });
    const Measure dec = inChild([&] {
      std::filesystem::rename(source, source + ".keep");
      const auto start = Clock::now();
      runJob(dir + "/bench.kvp", kv::DecryptWithPassword, 0);
      const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
      if (!std::filesystem::exists(source)) std::fprintf(stderr, "decryption wrote no output\n");
      std::filesystem::rename(source + ".keep", source);
      return seconds;
    });
    std::filesystem::remove(dir + "/bench.kvp");

    const char* label = compressible ? "text, zlib" : "random, plain";
    const double fileKiB = static_cast<double>(size) / 1024;
    std::printf("%-14s %-9s %9.1f %9.1f %9.2f %7.2fx\n", label, "encrypt", size / enc.seconds / 1e6,
                size / rawEnc.seconds / 1e6, rawEnc.seconds / enc.seconds, enc.peakKiB / fileKiB);
    std::printf("%-14s %-9s %9.1f %9.1f %9.2f %7.2fx\n", label, "decrypt", size / dec.seconds / 1e6,
                size / rawDec.seconds / 1e6, rawDec.seconds / dec.seconds, dec.peakKiB / fileKiB);
  }
  std::filesystem::remove_all(dir);
  return 0;
}
