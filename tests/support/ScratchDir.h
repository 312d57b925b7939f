#pragma once

#include <string>

namespace talvik::test {

// A folder of the test's own under the temporary directory, removed with
// everything in it when the object goes; Path() is empty if it could not be
// made.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace talvik::test
