/*
 * Remembers the folder of the last chosen project file and checks that it still exists each time
 * it is asked for.
 */
#include "dialog_folder.h"

#include <sys/stat.h>

namespace glowbard::shell {

void ProjectFolder::Note(const std::string& chosenPath, const std::string& filterPattern) {
  if (filterPattern != "*.glw" || chosenPath.empty() || chosenPath.front() != '/') return;
  const size_t cut = chosenPath.find_last_of('/');
  std::lock_guard<std::mutex> lock(mutex_);
  // For "/a.glw" the only slash is at 0, and substr would give an empty text.
  folder_ = cut == 0 ? "/" : chosenPath.substr(0, cut);
}

std::string ProjectFolder::StartFolder() const {
  std::string folder;
  {
    // Copied under the lock so that stat, which may be slow, runs without it.
    std::lock_guard<std::mutex> lock(mutex_);
    folder = folder_;
  }
  struct stat info {};
  if (folder.empty() || stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return "";
  return folder;
}

}  // namespace glowbard::shell
