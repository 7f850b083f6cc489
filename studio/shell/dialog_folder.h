// The folder the program's file dialogs open in: the folder of the project
// file the user last chose in one of them (saved or opened), while that folder
// still exists. Before any project has been chosen the dialogs open where GTK
// puts them. Safe to use from any thread.
#pragma once

#include <mutex>
#include <string>

namespace glowbard::shell {

class ProjectFolder {
 public:
  // Notes the folder of `chosenPath` when the dialog that gave it was for
  // project files (its filter pattern is "*.glw") and the path is absolute.
  void Note(const std::string& chosenPath, const std::string& filterPattern);
  // The noted folder while it is still a directory; "" otherwise.
  std::string StartFolder() const;

 private:
  mutable std::mutex mutex_;
  std::string folder_;
};

}  // namespace glowbard::shell
