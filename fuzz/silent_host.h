#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "engine/ops/host.h"

namespace kv::fuzz {

// A host with nobody in front of it: every question is answered No or
// Cancel, every dialog is cancelled, and nothing is shown. Fuzz targets and
// the corpus generator run the engine through it.
class SilentHost : public Host {
 public:
  MessageAnswer messageBox(const std::string& text, const std::string& caption, MessageButtons buttons,
                           MessageIcon icon, WindowRef owner) override;
  std::unique_ptr<ProgressView> createProgressView(WindowRef parent) override;
  void pumpEvents(std::chrono::milliseconds) override {}
  std::optional<std::string> saveFileDialog(const FileDialogRequest&) override { return std::nullopt; }
  std::optional<std::string> openFileDialog(const FileDialogRequest&) override { return std::nullopt; }
  std::optional<std::string> browseForFolder(const std::string&, WindowRef) override { return std::nullopt; }
  void postEnableNotice(WindowRef, bool) override {}
  bool topLevelWindowExists(const std::string&) override { return false; }
  WindowRef activeWindow() override { return 0; }
  int runDialog(DialogModel&, WindowRef) override { return 2; }
  int runPropertySheet(PropertySheetModel&, WindowRef) override { return 2; }

  int messageCount = 0;
};

}  // namespace kv::fuzz
