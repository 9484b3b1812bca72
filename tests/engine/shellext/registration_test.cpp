// The server's registration in the classes and machine hives.
#include "engine/shellext/registration.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "platform/registry.h"
#include "support/temp_dir.h"
#include "support/whole_files.h"

namespace kv::test {
namespace {

using namespace kv::com;
using shellext::registerServer;
using shellext::unregisterServer;

// Key paths are relative to their hives. The menu key's default value repeats the class key's
// identifier, and the Approved key names it as a value.
const std::string kClassKey = "CLSID\\{6F45BB01-537B-11D3-A2A6-444553540000}";
const std::string kModuleKey = kClassKey + "\\InProcServer32";
const std::string kMenuKey = "*\\shellex\\ContextMenuHandlers\\Korvessan";
const std::string kApproved = "Software\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";

std::string stringValue(Hive hive, const std::string& key, const std::string& name) {
  RegValue value;
  if (registryGetValue(hive, key, name, value) != RegStatus::Ok || value.type != RegType::String)
    return "<none>";
  return std::string(value.data.begin(), value.data.end());
}

// The search resumes one past each hit, so overlapping matches count too.
size_t occurrences(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

TEST(ShellRegistration, RegisteringTwiceLeavesOneSetAndUnregisteringRemovesIt) {
  ScopedConfigHome config;
  const std::string module = "/opt/some place/lib/libkvprocs.so";
  // Registering first with an old path and then with the new one checks that the second overwrites
  // the first. The hive text then holds the module key once and no "/old/".
  ASSERT_EQ(registerServer("/old/libkvprocs.so"), S_OK);
  ASSERT_EQ(registerServer(module), S_OK);
  // A user's own handler and approved extension stay untouched.
  ASSERT_EQ(registrySetValue(Hive::ClassesRoot, "*\\shellex\\ContextMenuHandlers\\Other", "",
                             RegValue::string("{00000000-0000-0000-0000-000000000001}"), true),
            RegStatus::Ok);
  ASSERT_EQ(registrySetValue(Hive::LocalMachine, kApproved, "{00000000-0000-0000-0000-000000000001}",
                             RegValue::string("Other"), true),
            RegStatus::Ok);

  EXPECT_EQ(stringValue(Hive::ClassesRoot, kClassKey, ""), "Korvessan");
  EXPECT_EQ(stringValue(Hive::ClassesRoot, kModuleKey, ""), module);
  EXPECT_EQ(stringValue(Hive::ClassesRoot, kModuleKey, "ThreadingModel"), "Apartment");
  EXPECT_EQ(stringValue(Hive::ClassesRoot, kMenuKey, ""), "{6F45BB01-537B-11D3-A2A6-444553540000}");
  EXPECT_EQ(stringValue(Hive::LocalMachine, kApproved, "{6F45BB01-537B-11D3-A2A6-444553540000}"),
            "Korvessan");
  // The hive's backing text writes each key as a "[key]" line, which is what the count looks for.
  const std::string classes = readWhole(hiveFilePath(Hive::ClassesRoot));
  EXPECT_EQ(occurrences(classes, "[" + kModuleKey + "]"), 1u);
  EXPECT_EQ(occurrences(classes, "ThreadingModel"), 1u);
  EXPECT_EQ(occurrences(classes, "/old/"), 0u);

  // Unregistering removes the class and menu keys whole but only the handler's named value under
  // Approved.
  ASSERT_EQ(unregisterServer(), S_OK);
  EXPECT_FALSE(registryKeyExists(Hive::ClassesRoot, kClassKey));
  EXPECT_FALSE(registryKeyExists(Hive::ClassesRoot, kMenuKey));
  EXPECT_EQ(stringValue(Hive::LocalMachine, kApproved, "{6F45BB01-537B-11D3-A2A6-444553540000}"), "<none>");
  EXPECT_EQ(stringValue(Hive::ClassesRoot, "*\\shellex\\ContextMenuHandlers\\Other", ""),
            "{00000000-0000-0000-0000-000000000001}");
  EXPECT_EQ(stringValue(Hive::LocalMachine, kApproved, "{00000000-0000-0000-0000-000000000001}"), "Other");
}

TEST(ShellRegistration, UnregisteringWhatIsNotRegisteredFailsAndRemovesNothing) {
  ScopedConfigHome config;
  // On a fresh configuration nothing is registered, so there is nothing to remove.
  EXPECT_EQ(unregisterServer(), SELFREG_E_CLASS);
  // Half a registration: the class key is gone, the menu entry is left.
  ASSERT_EQ(registerServer("/lib/libkvprocs.so"), S_OK);
  // The class key is deleted by hand while the menu key stays. Unregistering then fails, and the
  // hive file is unchanged byte for byte, so it stops before deleting anything.
  ASSERT_EQ(registryDeleteKey(Hive::ClassesRoot, kClassKey), RegStatus::Ok);
  const std::string before = readWhole(hiveFilePath(Hive::ClassesRoot));
  EXPECT_EQ(unregisterServer(), SELFREG_E_CLASS);
  EXPECT_EQ(readWhole(hiveFilePath(Hive::ClassesRoot)), before);
}

TEST(ShellRegistration, AHiveThatCannotBeWrittenFailsTheRegistration) {
  ScopedConfigHome config;
  // The registry's folder is taken by a plain file (root ignores modes).
  std::ofstream(config.path() + "/korvessan") << "not a folder";
  EXPECT_EQ(registerServer("/lib/libkvprocs.so"), SELFREG_E_CLASS);
  // A module path the hive cannot hold is refused too.
  ScopedConfigHome fresh;
  EXPECT_EQ(registerServer("/lib/with\nnewline/libkvprocs.so"), SELFREG_E_CLASS);
}

}  // namespace
}  // namespace kv::test
