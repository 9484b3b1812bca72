#include "engine/dialogs/output_browse.h"

#include "engine/ops/output_naming.h"
#include "platform/atomic_file.h"

namespace kv {

namespace {
constexpr size_t kMaxPathName = 260;
}

std::optional<std::string> browseOutputFolder(Host& host, WindowRef owner) {
  std::optional<std::string> folder = host.browseForFolder("Select output folder.", owner);
  if (!folder || folder->empty()) return std::nullopt;
  if (folder->back() != '/') *folder += '/';
  return folder;
}

bool browseOutputFile(Host& host, WindowRef owner, DialogControls& controls, int nameBox, int directoryBox,
                      std::string& name, std::string& directory) {
  // The box may hold a name typed since the dialog opened: that is the
  // proposal the person expects to see, as typed.
  const std::string proposal = controls.text(nameBox);
  FileDialogRequest request;
  request.owner = owner;
  request.fileName = proposal.substr(0, kMaxPathName - 1);
  request.initialDirectory = directory;
  request.filters = {{"All files (*.*)", "*.*"}, {"Korvessan encrypted files (*.kvp)", "*.kvp"}};
  request.selectedFilter = 0;
  request.defaultExtension = "kvp";
  request.promptOverwrite = true;
  // A save dialog: the output need not exist yet.
  const std::optional<std::string> chosen = host.saveFileDialog(request);
  if (!chosen || chosen->empty()) return false;
  name = namePart(*chosen);
  directory = directoryPart(*chosen);
  controls.setText(nameBox, name);
  controls.setText(directoryBox, directory);
  return true;
}

}  // namespace kv
