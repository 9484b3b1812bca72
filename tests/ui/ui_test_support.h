#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <string>

#include "support/whole_files.h"

namespace kv::test {

// Runs `action` on the first modal widget named `objectName` as soon as it
// is shown (polled from the event loop, so it works while the caller sits in
// a modal exec or in the file loop's wait loop). The flag tells whether it
// ran.
void whenModalShown(const QString& objectName, std::function<void(QWidget*)> action, bool* ran = nullptr);
// The same for any visible top-level widget of that name for which `ready`
// holds (a modeless window such as the progress window).
void whenShown(const QString& objectName, std::function<bool(QWidget*)> ready,
               std::function<void(QWidget*)> action);

// Replaces the text of the line edit named `id` inside `dialog` by typing.
void typeInto(QWidget* dialog, int id, const QString& text);
// Clicks the button named `id` inside `dialog`.
void clickControl(QWidget* dialog, int id);

// A private scratch folder, with XDG_CONFIG_HOME pointing into it so the
// settings start empty.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  std::string path(const std::string& name) const;
  std::string dir() const { return dir_; }

 private:
  std::string dir_;
};

bool exists(const std::string& path);

}  // namespace kv::test
