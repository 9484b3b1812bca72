// Every test process starts with XDG_CONFIG_HOME pointing at a fresh
// temporary folder, so no test can read or change the real user's
// settings, even one that forgets ScopedConfigHome.

#include <memory>

#include "support/temp_dir.h"

namespace kv::test {
namespace {

struct IsolatedConfig {
  IsolatedConfig() : home(std::make_unique<ScopedConfigHome>()) {}
  std::unique_ptr<ScopedConfigHome> home;
};

const IsolatedConfig isolatedConfig;

}  // namespace
}  // namespace kv::test
