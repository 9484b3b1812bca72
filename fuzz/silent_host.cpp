#include "silent_host.h"

#include <functional>

namespace kv::fuzz {

namespace {

class SilentProgressView : public ProgressView {
 public:
  WindowRef handle() const override { return 0; }
  void setTitle(const std::string&) override {}
  void setCountText(const std::string&) override {}
  void setPathText(const std::string&) override {}
  void setOperationText(const std::string&) override {}
  void setPercentRange(int, int) override {}
  void setPercent(int) override {}
  void setFileRange(int) override {}
  void stepFile() override {}
  void setCancelEnabled(bool) override {}
  void setVisible(bool) override {}
  void centreOnOwner() override {}
  void setCancelHandler(std::function<void()>) override {}
};

}  // namespace

MessageAnswer SilentHost::messageBox(const std::string&, const std::string&, MessageButtons buttons,
                                     MessageIcon, WindowRef) {
  ++messageCount;
  return buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
}

std::unique_ptr<ProgressView> SilentHost::createProgressView(WindowRef) {
  return std::make_unique<SilentProgressView>();
}

}  // namespace kv::fuzz
