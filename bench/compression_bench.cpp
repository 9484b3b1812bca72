// Compressors for the zlib-format body: zlib one-shot, ParallelDeflate, ISA-L and libdeflate on text,
// already-compressed data and a mix; decompression speed of zlib, libdeflate and ISA-L, and whether
// each rejects the damaged streams zlib rejects. Every compressor's output must be restored by plain
// `uncompress`. Usage: compression_bench [MiB per input, default 256]
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <time.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/ops/parallel_deflate.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Only differences of this value mean anything, since steady_clock's epoch is arbitrary.
double wallNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Process CPU time summed over all threads. With two busy threads, cpu MB/s falls below wall MB/s;
// for example, 1 s wall and 1.9 s CPU.
double cpuNow() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The last `memcpy` copies only what remains, so `size` need not be a multiple of 8. A fixed seed
// repeats the data across runs.
Bytes randomBytes(size_t size, uint64_t seed) {
  Bytes out(size);
  std::mt19937_64 random(seed);
  for (size_t i = 0; i < size; i += 8) {
    const uint64_t v = random();
    std::memcpy(out.data() + i, &v, std::min<size_t>(8, size - i));
  }
  return out;
}

// The system's documentation (licences, read-me files, pages) in path order, repeated to `size`; the
// repeat period is far beyond deflate's window, so it compresses like fresh text.
Bytes textBytes(size_t size) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator("/usr/share", fs::directory_options::skip_permission_denied,
                                                  error);
       it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (error) break;
    // With an error code, a failed status check reads as "not a regular file", and the entry is
    // skipped.
    if (!it->is_regular_file(error)) continue;
    const std::string name = it->path().filename().string();
    const std::string ext = it->path().extension().string();
    if (name == "copyright" || ext == ".txt" || ext == ".md" || ext == ".html") files.push_back(it->path());
  }
  // Sorting fixes the concatenation order, so ratios repeat between runs on the same system.
  std::sort(files.begin(), files.end());
  Bytes corpus;
  // The corpus is capped at the smaller of `size` and 64 MiB.
  const size_t limit = std::min<size_t>(size, 64u << 20);
  for (const fs::path& path : files) {
    std::ifstream in(path, std::ios::binary);
    Bytes content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file containing a zero byte is taken as binary and left out.
    if (std::find(content.begin(), content.end(), 0) != content.end()) continue;
    corpus.insert(corpus.end(), content.begin(), content.end());
    // The check comes after the whole file is appended, so the corpus can overshoot `limit`; the
    // printed byte count clamps to it.
    if (corpus.size() >= limit) break;
  }
  // With no usable files, a single 'x' keeps the repeat loop below making progress; the input then
  // becomes a run of one letter.
  if (corpus.empty()) corpus.assign(1, 'x');
  std::printf("text: %zu bytes of /usr/share documentation from %zu files, repeated\n",
              std::min(corpus.size(), limit), files.size());
  Bytes out;
  out.reserve(size);
  // The corpus is repeated until `size` is reached, and the last copy is partial. For example, a
  // 40 MiB corpus and 256 MiB give six full copies plus 16 MiB.
  while (out.size() < size) {
    const size_t n = std::min(corpus.size(), size - out.size());
    out.insert(out.end(), corpus.begin(), corpus.begin() + n);
  }
  return out;
}

// Alternating 1 MiB runs of the two.
Bytes mixBytes(const Bytes& text, const Bytes& random) {
  // Each run copies the same offsets from its source, so the text and random parts are the inputs'
  // own bytes in place. Bytes 0 to 1 MiB come from text, 1 to 2 MiB from random, and so on.
  Bytes out(std::min(text.size(), random.size()));
  const size_t run = 1 << 20;
  for (size_t at = 0; at < out.size(); at += run) {
    const Bytes& from = (at / run) % 2 == 0 ? text : random;
    std::memcpy(out.data() + at, from.data() + at, std::min(run, out.size() - at));
  }
  return out;
}

// --- compressors: each returns the zlib stream, empty on failure -------------------------------

Bytes zlibOneShot(const Bytes& in, int level) {
  // `compressBound` is zlib's worst-case size, so `compress2` cannot run out of room. The vector
  // is then cut to the real length.
  Bytes out(compressBound(in.size()));
  uLongf length = out.size();
  if (compress2(out.data(), &length, in.data(), in.size(), level) != Z_OK) return {};
  out.resize(length);
  return out;
}

// The sink appends each piece and always reports success, at level 6. Reserving `compressBound`
// keeps regrowth out of the timing. A failed `write` or `finish` yields an empty result.
Bytes parallelDeflate(const Bytes& in, unsigned threads, size_t chunkSize = kv::ParallelDeflate::kChunkSize) {
  Bytes out;
  out.reserve(compressBound(in.size()));
  kv::ParallelDeflate deflater(
      [&out](const uint8_t* data, size_t length) {
        out.insert(out.end(), data, data + length);
        return true;
      },
      threads, 6, chunkSize);
  // The file pipeline hands over 1 MiB pieces.
  for (size_t at = 0; at < in.size(); at += 1 << 20) {
    if (!deflater.write(in.data() + at, std::min<size_t>(1 << 20, in.size() - at))) return {};
  }
  if (!deflater.finish()) return {};
  return out;
}

// ISA-L's streaming deflate, fed 1 MiB at a time like the pipeline would.
Bytes isalDeflate(const Bytes& in, int level) {
  // Per-level scratch sizes are ISA-L's defaults; `level` indexes this table, so it must be 0 to
  // 3.
  static const uint32_t kLevelBuffer[] = {ISAL_DEF_LVL0_DEFAULT, ISAL_DEF_LVL1_DEFAULT, ISAL_DEF_LVL2_DEFAULT,
                                          ISAL_DEF_LVL3_DEFAULT};
  Bytes levelBuffer(kLevelBuffer[level]);
  isal_zstream stream;
  isal_deflate_init(&stream);
  // `IGZIP_ZLIB` wraps the deflate data in a zlib header and trailer, so plain `uncompress` can
  // check it.
  stream.gzip_flag = IGZIP_ZLIB;
  stream.level = static_cast<uint32_t>(level);
  stream.level_buf = levelBuffer.data();
  stream.level_buf_size = static_cast<uint32_t>(levelBuffer.size());
  stream.flush = NO_FLUSH;
  // One output buffer, never grown: input plus 1/16 plus 1 MiB. If it fills before the end, the
  // result is empty.
  Bytes out(in.size() + in.size() / 16 + (1 << 20));
  stream.next_out = out.data();
  stream.avail_out = static_cast<uint32_t>(out.size());
  // The loop keeps going after the input runs out until `end_of_stream` is set. For empty input,
  // the first pass sets it with `n` = 0 and feeds nothing.
  for (size_t at = 0; at < in.size() || !stream.end_of_stream;) {
    const size_t n = std::min<size_t>(1 << 20, in.size() - at);
    stream.next_in = const_cast<uint8_t*>(in.data() + at);
    stream.avail_in = static_cast<uint32_t>(n);
    at += n;
    stream.end_of_stream = at == in.size();
    // Repeats until ISA-L has taken the whole piece; the call can return with input left over.
    while (stream.avail_in > 0) {
      if (isal_deflate(&stream) != COMP_OK) return {};
    }
  }
  // After the last piece, further calls flush pending output and the trailer until the state
  // reaches `ZSTATE_END`. Running out of output space counts as failure.
  while (stream.internal_state.state != ZSTATE_END) {
    if (isal_deflate(&stream) != COMP_OK || stream.avail_out == 0) return {};
  }
  out.resize(stream.total_out);
  return out;
}

Bytes libdeflateWhole(const Bytes& in, int level) {
  // Compresses the whole buffer in one call. A null compressor (a level libdeflate rejects) or a
  // returned length of 0 gives an empty vector, which `compressionTable` reports as a failure.
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
  if (compressor == nullptr) return {};
  Bytes out(libdeflate_zlib_compress_bound(compressor, in.size()));
  const size_t length = libdeflate_zlib_compress(compressor, in.data(), in.size(), out.data(), out.size());
  libdeflate_free_compressor(compressor);
  out.resize(length);
  return out;
}

// --- decompressors: true only for a stream that restores exactly `out.size()` bytes --------------

bool zlibRestore(const Bytes& stream, Bytes& out) {
  // `produced` goes in as the capacity and comes back as the count written. `scratch` gives
  // `uncompress` a valid destination when the expected output is empty. A stream that restores
  // fewer bytes than expected fails.
  uLongf produced = out.size();
  uint8_t scratch = 0;
  return uncompress(out.empty() ? &scratch : out.data(), &produced, stream.data(), stream.size()) == Z_OK &&
         produced == out.size();
}

// With a null actual-size pointer, libdeflate succeeds only when the output fills `out` exactly.
bool libdeflateRestore(libdeflate_decompressor* d, const Bytes& stream, Bytes& out) {
  return libdeflate_zlib_decompress(d, stream.data(), stream.size(), out.data(), out.size(), nullptr) ==
         LIBDEFLATE_SUCCESS;
}

bool isalRestore(const Bytes& stream, Bytes& out) {
  inflate_state state;
  isal_inflate_init(&state);
  state.crc_flag = ISAL_ZLIB;
  state.next_in = const_cast<uint8_t*>(stream.data());
  state.avail_in = static_cast<uint32_t>(stream.size());
  state.next_out = out.data();
  state.avail_out = static_cast<uint32_t>(out.size());
  // Calls are repeated until the final block is done. If a call moves neither input nor output,
  // the loop stops, so a cut stream or a full buffer cannot spin forever.
  for (;;) {
    const uint32_t inBefore = state.avail_in, outBefore = state.avail_out;
    if (isal_inflate(&state) != ISAL_DECOMP_OK) return false;
    if (state.block_state == ISAL_BLOCK_FINISH) return state.total_out == out.size();
    if (state.avail_in == inBefore && state.avail_out == outBefore) return false;  // truncated or full
  }
}

// --- tables ------------------------------------------------------------------------------------

struct Input {
  // Points at a buffer owned by `main`, which outlives every table.
  const char* name;
  const Bytes* data;
};

void printHeader(const char* title, const char* columns) { std::printf("\n%s\n%s\n", title, columns); }

// Each input is crossed with each writer. Only the compression is timed; the restore check runs
// after the clock stops.
void compressionTable(const std::vector<Input>& inputs) {
  struct Writer {
    const char* name;
    std::function<Bytes(const Bytes&)> run;
  };
  const std::vector<Writer> writers = {
      {"zlib compress() level 6", [](const Bytes& in) { return zlibOneShot(in, 6); }},
      {"ParallelDeflate 1 thread", [](const Bytes& in) { return parallelDeflate(in, 1); }},
      {"ParallelDeflate 2 threads", [](const Bytes& in) { return parallelDeflate(in, 2); }},
      {"ISA-L level 1", [](const Bytes& in) { return isalDeflate(in, 1); }},
      {"ISA-L level 2", [](const Bytes& in) { return isalDeflate(in, 2); }},
      {"ISA-L level 3", [](const Bytes& in) { return isalDeflate(in, 3); }},
      {"libdeflate level 1 (whole)", [](const Bytes& in) { return libdeflateWhole(in, 1); }},
      {"libdeflate level 6 (whole)", [](const Bytes& in) { return libdeflateWhole(in, 6); }},
      {"libdeflate level 9 (whole)", [](const Bytes& in) { return libdeflateWhole(in, 9); }},
  };
  printHeader("Compression (MB = 10^6 input bytes; ratio = output/input; cpu = all threads' CPU time)",
              "| compressor | input | wall MB/s | cpu MB/s | ratio | uncompress restores "
              "|\n|---|---|---|---|---|---|");
  for (const Input& input : inputs) {
    const double mb = static_cast<double>(input.data->size()) / 1e6;
    for (const Writer& writer : writers) {
      const double wall0 = wallNow(), cpu0 = cpuNow();
      const Bytes stream = writer.run(*input.data);
      const double wall = wallNow() - wall0, cpu = cpuNow() - cpu0;
      Bytes restored(input.data->size());
      // A row passes only if the stream is non-empty, `uncompress` yields exactly the input
      // length, and the bytes match.
      const bool ok = !stream.empty() && zlibRestore(stream, restored) && restored == *input.data;
      std::printf("| %s | %s | %.1f | %.1f | %.4f | %s |\n", writer.name, input.name, mb / wall, mb / cpu,
                  static_cast<double>(stream.size()) / static_cast<double>(input.data->size()),
                  ok ? "yes" : "NO");
      // Flushed so each row appears as soon as it is measured.
      std::fflush(stdout);
    }
  }
}

void chunkSizeTable(const Bytes& text) {
  const Bytes part(text.begin(), text.begin() + std::min<size_t>(text.size(), 64u << 20));
  // Baseline for the size column: the one-shot level 6 size of the same 64 MiB.
  const double oneShot = static_cast<double>(zlibOneShot(part, 6).size());
  printHeader("ParallelDeflate chunk size on the first 64 MiB of text (2 threads)",
              "| chunk | ratio | size vs one-shot level 6 | wall MB/s |\n|---|---|---|---|");
  for (size_t kib : {32, 64, 128, 256, 1024}) {
    const double wall0 = wallNow();
    const Bytes stream = parallelDeflate(part, 2, kib * 1024);
    const double wall = wallNow() - wall0;
    // The sign is shown. For example, a stream 1% larger than the one-shot baseline prints
    // +1.000%.
    std::printf("| %zu KiB | %.4f | %+.3f%% | %.1f |\n", kib,
                static_cast<double>(stream.size()) / static_cast<double>(part.size()),
                100.0 * (static_cast<double>(stream.size()) / oneShot - 1.0),
                static_cast<double>(part.size()) / 1e6 / wall);
  }
}

void decompressionTable(const std::vector<Input>& inputs) {
  // One decompressor serves every input and is freed at the end.
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  printHeader("Decompression of zlib level 6 streams (MB/s of restored output)",
              "| input | zlib uncompress | libdeflate | ISA-L |\n|---|---|---|---|");
  for (const Input& input : inputs) {
    const Bytes stream = zlibOneShot(*input.data, 6);
    Bytes out(input.data->size());
    const double mb = static_cast<double>(out.size()) / 1e6;
    double speed[3];
    bool ok[3];
    // The three decoders share `out`. Zeroing it first stops a decoder that writes nothing from
    // passing on the previous decoder's bytes.
    for (int i = 0; i < 3; ++i) {
      std::fill(out.begin(), out.end(), 0);
      const double t0 = wallNow();
      ok[i] = i == 0   ? zlibRestore(stream, out)
              : i == 1 ? libdeflateRestore(d, stream, out)
                       : isalRestore(stream, out);
      speed[i] = mb / (wallNow() - t0);
      ok[i] = ok[i] && out == *input.data;
    }
    std::printf("| %s | %.0f%s | %.0f%s | %.0f%s |\n", input.name, speed[0], ok[0] ? "" : " (FAILED)",
                speed[1], ok[1] ? "" : " (FAILED)", speed[2], ok[2] ? "" : " (FAILED)");
  }
  libdeflate_free_decompressor(d);
}

// Damaged copies of a stream: flipped bytes anywhere, in the header and in the trailer, cuts,
// and bytes appended.
std::vector<Bytes> damagedVariants(const Bytes& stream, uint32_t seed) {
  // Seed 7 repeats the same 300 variants: 150 single flips, 10 header flips, 20 trailer flips, 30
  // four-byte flips, 60 cuts and 30 appends.
  std::mt19937 random(seed);
  std::vector<Bytes> out;
  auto flipAt = [&](size_t at) {
    Bytes v = stream;
    // XOR with 1 to 255 always changes the byte; XOR with 0 would leave it intact.
    v[at] ^= static_cast<uint8_t>(1 + random() % 255);
    out.push_back(std::move(v));
  };
  for (int i = 0; i < 150; ++i) flipAt(random() % stream.size());
  // The first two bytes are the zlib header, and the last four are its Adler-32 trailer.
  for (int i = 0; i < 10; ++i) flipAt(random() % 2);
  for (int i = 0; i < 20; ++i) flipAt(stream.size() - 1 - random() % 4);
  for (int i = 0; i < 30; ++i) {  // a few bytes flipped together
    Bytes v = stream;
    for (int k = 0; k < 4; ++k) v[random() % v.size()] ^= static_cast<uint8_t>(1 + random() % 255);
    out.push_back(std::move(v));
  }
  // The prefix length runs from 0 to one less than the stream size, so every cut is shorter and
  // may even be empty.
  for (int i = 0; i < 60; ++i) out.emplace_back(stream.begin(), stream.begin() + random() % stream.size());
  for (int i = 0; i < 30; ++i) {
    Bytes v = stream;
    // Appends 1 to 64 random bytes after a complete stream.
    for (unsigned k = 1 + random() % 64; k > 0; --k) v.push_back(static_cast<uint8_t>(random()));
    out.push_back(std::move(v));
  }
  return out;
}

void damageTable(const Bytes& text, const Bytes& random) {
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  // Needs text of at least 312,345 bytes, which any input of 1 MiB or more provides. The mix is
  // 150,000 text bytes followed by the 70,000 random bytes.
  const Bytes textPart(text.begin() + 12345, text.begin() + 12345 + 300000);
  const Bytes randomPart(random.begin(), random.begin() + 70000);
  const Bytes mixPart = [&] {
    Bytes m(textPart.begin(), textPart.begin() + 150000);
    m.insert(m.end(), randomPart.begin(), randomPart.end());
    return m;
  }();
  const struct {
    const char* name;
    Bytes original;
    Bytes stream;
  } streams[] = {
      {"text, zlib 6", textPart, zlibOneShot(textPart, 6)},
      {"random, zlib 6", randomPart, zlibOneShot(randomPart, 6)},
      {"mix, zlib 1", mixPart, zlibOneShot(mixPart, 1)},
      {"text, ParallelDeflate", textPart, parallelDeflate(textPart, 2)},
  };
  printHeader("Damaged streams (flips, cuts, appends): accepted = restores exactly the original length",
              "| stream | variants | zlib rejects | libdeflate: accepts what zlib rejects / rejects what "
              "zlib accepts / "
              "accepts wrong bytes | ISA-L: same three |\n|---|---|---|---|---|");
  for (const auto& s : streams) {
    const std::vector<Bytes> variants = damagedVariants(s.stream, 7);
    // Index 0 counts libdeflate and index 1 counts ISA-L.
    int zlibRejects = 0, missed[2] = {}, extra[2] = {}, wrong[2] = {};
    for (const Bytes& v : variants) {
      Bytes out(s.original.size());
      // zlib's verdict also demands the exact original bytes, not just the length.
      const bool zlibOk = zlibRestore(v, out) && out == s.original;
      zlibRejects += !zlibOk;
      for (int k = 0; k < 2; ++k) {
        std::fill(out.begin(), out.end(), 0);
        const bool accepted = k == 0 ? libdeflateRestore(d, v, out) : isalRestore(v, out);
        // `missed` counts a variant accepted where zlib refused it. `extra` counts one refused
        // where zlib took it. `wrong` counts one accepted with bytes that differ.
        missed[k] += accepted && !zlibOk;
        extra[k] += !accepted && zlibOk;
        wrong[k] += accepted && out != s.original;
      }
    }
    std::printf("| %s | %zu | %d | %d / %d / %d | %d / %d / %d |\n", s.name, variants.size(), zlibRejects,
                missed[0], extra[0], wrong[0], missed[1], extra[1], wrong[1]);
  }
  libdeflate_free_decompressor(d);
}

}  // namespace

int main(int argc, char** argv) {
  // The optional first argument is the MiB per input; a non-number parses as 0.
  const size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
  const size_t size = mib << 20;
  const Bytes text = textBytes(size);
  const Bytes random = randomBytes(size, 1);
  const Bytes mix = mixBytes(text, random);
  std::printf("%zu MiB per input; %u cores\n", mib, std::thread::hardware_concurrency());
  const std::vector<Input> inputs = {{"text", &text}, {"random", &random}, {"mix 50/50", &mix}};

  compressionTable(inputs);
  chunkSizeTable(text);
  decompressionTable(inputs);
  // Uses only slices of text and random, so its run time does not grow with the MiB argument.
  damageTable(text, random);
  return 0;
}
