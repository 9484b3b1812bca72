#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "engine/job/host.h"

namespace kv::fuzz {

// A host with nobody in front of it: every question is answered No or
// Cancel, every dialog is cancelled, and nothing is shown. Fuzz targets and
// the corpus generator run the engine through it.
class SilentHost : public Host {
 public:
  MessageAnswer messageBox(const std::string& text, const std::string& caption, MessageButtons buttons,
                           MessageIcon icon, WindowRef owner) override;

  int messageCount = 0;
};

}  // namespace kv::fuzz
