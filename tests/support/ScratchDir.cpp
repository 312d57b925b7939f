/*
 * Makes a uniquely named folder, mkdtemp filling in the Xs of the pattern in place, and later
 * removes it, ignoring removal errors.
 */
#include "support/ScratchDir.h"

#include <stdlib.h>

#include <filesystem>

namespace talvik::test {

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "talvik-scratch-XXXXXX").string();
  if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

}  // namespace talvik::test
