// No passphrase or key byte outlives the buffers of an operation: every
// block the engine releases is looked at, as it is released, for the run's
// secrets, and the records that hold secrets outside ByteBuffer clear them
// when they go.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "engine/cipher/cipher_id.h"
#include "engine/job/job_settings.h"
#include "engine/job/key_material.h"
#include "engine/job/operation_code.h"
#include "engine/keys/key_file.h"
#include "engine/ops/worker.h"
#include "engine/settings/settings.h"
#include "platform/byte_buffer.h"
#include "platform/byte_buffer_release_hook.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

using test::Bytes;

// What the release hook looks for and what it saw. The hook is a plain
// function, so its state is global; workers release blocks too.
struct Released {
  std::atomic<bool> watching{false};
  std::mutex mutex;
  std::vector<Bytes> secrets;
  std::set<const uint8_t*> blocks;
  std::vector<std::string> leaks;
};
Released released;

bool contains(const uint8_t* data, uint32_t size, const Bytes& needle) {
  return !needle.empty() && std::search(data, data + size, needle.begin(), needle.end()) != data + size;
}

}  // namespace

// ByteBuffer's release hook: this test program's definition replaces the
// weak declaration, which the product leaves undefined. Every test of the
// program releases blocks, so only a watch's runs are looked at.
void onByteBufferRelease(const uint8_t* data, uint32_t capacity) {
  if (!released.watching.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> guard(released.mutex);
  released.blocks.insert(data);
  for (const Bytes& secret : released.secrets) {
    if (contains(data, capacity, secret))
      released.leaks.push_back("a released block of " + std::to_string(capacity) + " bytes holds a secret");
  }
}

namespace {

class ReleaseWatch {
 public:
  ReleaseWatch() {
    std::lock_guard<std::mutex> guard(released.mutex);
    released.secrets.clear();
    released.blocks.clear();
    released.leaks.clear();
  }
  ~ReleaseWatch() { stop(); }
  void start(std::vector<Bytes> secrets) {
    {
      std::lock_guard<std::mutex> guard(released.mutex);
      released.secrets = std::move(secrets);
    }
    released.watching.store(true, std::memory_order_release);
  }
  void stop() { released.watching.store(false, std::memory_order_release); }
  std::vector<std::string> leaks() const {
    std::lock_guard<std::mutex> guard(released.mutex);
    return released.leaks;
  }
  bool sawRelease(const uint8_t* block) const {
    std::lock_guard<std::mutex> guard(released.mutex);
    return released.blocks.count(block) != 0;
  }
};

Bytes bytesOf(const ByteBuffer& buffer) { return Bytes(buffer.data(), buffer.data() + buffer.length()); }

class MemoryHygiene : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(writeEncryptionPageSettings(2, 0));
    ASSERT_TRUE(writeGeneralPageSettings(200, 1, /*compress=*/1, /*overwrite=*/1, 1));
  }
  test::TempDir dir;
  test::ScopedConfigHome config;
};

// Each run fills the records as the operation's dialog would, and keeps
// the secrets it will look for: the passphrase, and the key and IV the run
// ends with (derived from the passphrase, or the user's key).
TEST_F(MemoryHygiene, NoReleasedBlockHoldsThePassphraseOrTheKey) {
  const std::string passphrase = "a passphrase to forget 4c1d";
  const Bytes userKey = test::randomBytes(56, 31), userIv = test::randomBytes(8, 32);
  // Two megabytes, so that the whole-file buffers are mapped blocks.
  const Bytes content = test::randomBytes(2 << 20, 33);
  test::writeFile(dir.file("data.bin"), content);
  struct Run {
    int op;
    uint8_t method;
    const char* source;
  };
  const Run runs[] = {
      {EncryptWithPassword, 2, "data.bin"},  {DecryptWithPassword, 2, "data.kvp"},
      {EncryptWithPassword, 11, "data.bin"}, {DecryptWithPassword, 11, "data.kvp"},
      {EncryptWithUserKey, 17, "data.bin"},  {DecryptWithUserKey, 17, "data.kvp"},
  };
  Bytes key, iv;  // of the last run: a decryption derives the same again
  for (const Run& run : runs) {
    SCOPED_TRACE(testing::Message() << "op " << run.op << ", method " << int(run.method));
    const bool userKeyRun = run.op == EncryptWithUserKey || run.op == DecryptWithUserKey;
    test::ScriptedHost host;
    ReleaseWatch watch;
    const uint8_t* passphraseBlock = nullptr;
    const uint8_t* keyBlock = nullptr;
    {
      JobSettings job(run.method);
      job.outputDir = dir.path() + "/";
      job.outputName = "data.kvp";
      KeyMaterial keys;
      if (userKeyRun) {
        keys.key.assign(userKey.data(), static_cast<uint32_t>(userKey.size()));
        keys.iv.assign(userIv.data(), static_cast<uint32_t>(userIv.size()));
      } else {
        keys.passphrase.assign(reinterpret_cast<const uint8_t*>(passphrase.data()),
                               static_cast<uint32_t>(passphrase.size()));
      }
      const Bytes phrase(passphrase.begin(), passphrase.end());
      if (userKeyRun) {
        watch.start({userKey, userIv});
      } else if (run.op == DecryptWithPassword) {
        watch.start({phrase, key, iv});
      } else {
        watch.start({phrase});
      }
      ASSERT_EQ(runJob(host, {dir.file(run.source)}, run.op, 0, job, keys), 0);
      EXPECT_TRUE(host.messages().empty());
      // The key and IV an encryption derived are known only now.
      watch.stop();
      key = bytesOf(keys.key);
      iv = bytesOf(keys.iv);
      ASSERT_FALSE(key.empty());
      watch.start(userKeyRun ? std::vector<Bytes>{userKey, userIv} : std::vector<Bytes>{phrase, key, iv});
      passphraseBlock = keys.passphrase.data();
      keyBlock = keys.key.data();
    }
    watch.stop();
    EXPECT_EQ(watch.leaks(), std::vector<std::string>{});
    // The records' own blocks went through the observer too.
    EXPECT_TRUE(watch.sawRelease(keyBlock));
    if (!userKeyRun) {
      EXPECT_TRUE(watch.sawRelease(passphraseBlock));
    }
    if (run.op == DecryptWithPassword || run.op == DecryptWithUserKey) {
      ASSERT_EQ(test::readFile(dir.file("data.bin")), content);
    }
  }
}

// Records that keep secrets in arrays of their own clear them in their
// destructors.
TEST_F(MemoryHygiene, RecordsClearTheirOwnArraysWhenTheyGo) {
  const Bytes secret = test::randomBytes(16, 41);
  {
    alignas(KeyMaterial) uint8_t storage[sizeof(KeyMaterial)];
    auto* keys = new (storage) KeyMaterial;
    std::memcpy(keys->keyId, secret.data(), 16);
    const size_t offset = keys->keyId - storage;
    keys->~KeyMaterial();
    EXPECT_EQ(Bytes(storage + offset, storage + offset + 16), Bytes(16, 0));
  }
  {
    alignas(LoadedKey) uint8_t storage[sizeof(LoadedKey)];
    auto* loaded = new (storage) LoadedKey;
    std::memcpy(loaded->keyId, secret.data(), 16);
    std::memcpy(loaded->iv, secret.data(), 8);
    const size_t idOffset = loaded->keyId - storage, ivOffset = loaded->iv - storage;
    loaded->~LoadedKey();
    EXPECT_EQ(Bytes(storage + idOffset, storage + idOffset + 16), Bytes(16, 0));
    EXPECT_EQ(Bytes(storage + ivOffset, storage + ivOffset + 8), Bytes(8, 0));
  }
}

// Every way a ByteBuffer lets go of a block clears it first.
TEST_F(MemoryHygiene, EveryReleasePathClearsTheOldBlock) {
  const Bytes secret = test::randomBytes(24, 51);
  const auto size = static_cast<uint32_t>(secret.size());
  struct Path {
    const char* name;
    void (*release)(ByteBuffer&);
  };
  const Path paths[] = {
      {"destructor", [](ByteBuffer& b) { ByteBuffer gone(std::move(b)); }},
      {"release", [](ByteBuffer& b) { b.release(); }},
      {"growTo past the capacity", [](ByteBuffer& b) { b.growTo(b.length() + 4096, true); }},
      {"reserve", [](ByteBuffer& b) { b.reserve(b.length() + 4096); }},
      {"setTo another length", [](ByteBuffer& b) { b.setTo(b.length() + 4096); }},
      {"setTo zero", [](ByteBuffer& b) { b.setTo(0); }},
      {"assign", [](ByteBuffer& b) { b.assign(nullptr, 0); }},
      {"move assignment", [](ByteBuffer& b) { b = ByteBuffer(8); }},
  };
  for (const Path& path : paths) {
    SCOPED_TRACE(path.name);
    ReleaseWatch watch;
    watch.start({secret});
    ByteBuffer buffer(secret.data(), size);
    const uint8_t* block = buffer.data();
    path.release(buffer);
    watch.stop();
    EXPECT_TRUE(watch.sawRelease(block));
    EXPECT_EQ(watch.leaks(), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace kv
