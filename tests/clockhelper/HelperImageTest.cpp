// What the built helper asks the dynamic loader for: the program that holds
// the right to set the clock loads the C library and nothing else.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/SetClockPath.h"

namespace talvik {
namespace {

// Copies a T out of the image if it lies wholly inside. T must be trivially copyable, as the ELF
// structures are.
template <class T>
bool ReadAt(const std::vector<char>& image, std::size_t offset, T& out) {
  // The offset is compared first so that the unsigned subtraction cannot wrap. With a 10-byte
  // image and offset 0, the 10 bytes left are fewer than the 64 of an ELF header, so the answer is
  // false.
  if (offset > image.size() || image.size() - offset < sizeof(T)) return false;
  std::memcpy(&out, image.data() + offset, sizeof(T));
  return true;
}

// The DT_NEEDED entries of a 64-bit ELF file, in order; false when the file
// is no such file or its dynamic section cannot be read.
bool NeededLibraries(const std::string& path, std::vector<std::string>& needed) {
  std::ifstream file(path, std::ios::binary);
  // A file that cannot be opened gives an empty image, and the first ReadAt then returns false.
  const std::vector<char> image{std::istreambuf_iterator<char>(file), {}};
  Elf64_Ehdr header{};
  if (!ReadAt(image, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64)
    return false;
  for (unsigned i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr dynamic{};
    if (!ReadAt(image, header.e_shoff + i * sizeof(Elf64_Shdr), dynamic)) return false;
    if (dynamic.sh_type != SHT_DYNAMIC) continue;
    Elf64_Shdr strings{};
    // For a dynamic section sh_link is the index of the string table that holds its names.
    if (!ReadAt(image, header.e_shoff + dynamic.sh_link * sizeof(Elf64_Shdr), strings))
      return false;
    for (std::size_t at = 0; at + sizeof(Elf64_Dyn) <= dynamic.sh_size; at += sizeof(Elf64_Dyn)) {
      Elf64_Dyn entry{};
      if (!ReadAt(image, dynamic.sh_offset + at, entry)) return false;
      // DT_NULL ends the list; the section may be padded with more entries after it.
      if (entry.d_tag == DT_NULL) break;
      if (entry.d_tag != DT_NEEDED) continue;
      // DT_NEEDED holds an offset into the string table, not a position in the file, so the
      // table's own offset is added.
      const std::size_t name = strings.sh_offset + entry.d_un.d_val;
      if (name >= image.size()) return false;
      // The length is bounded by the end of the image in case the name has no terminating zero.
      needed.emplace_back(image.data() + name, strnlen(image.data() + name, image.size() - name));
    }
    return true;
  }
  return false;
}

// rfind with position 0 matches at the start only, which makes it a prefix test: "libc.so.6"
// passes and "libcap.so.2" does not, because the dot is part of the prefix.
bool IsCLibraryOrLoader(const std::string& library) {
  return library.rfind("libc.so.", 0) == 0 || library.rfind("ld-linux", 0) == 0;
}

TEST(HelperImage, LoadsTheCLibraryAlone) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // GCC announces its sanitizers with these macros; the branch below asks Clang through
  // __has_feature.
  GTEST_SKIP() << "a sanitizer build links its run-time into the helper, with the libraries that "
                  "run-time needs: the plain build checks what the helper itself needs";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  GTEST_SKIP() << "a sanitizer build links its run-time into the helper, with the libraries that "
                  "run-time needs: the plain build checks what the helper itself needs";
#endif
#endif
  std::vector<std::string> needed;
  ASSERT_TRUE(NeededLibraries(test::kSetClockPath, needed)) << test::kSetClockPath;
  // The full list goes into each failure message, so that an unexpected library is seen among its
  // neighbours.
  std::string all;
  for (const std::string& library : needed) all += library + " ";
  ASSERT_FALSE(needed.empty()) << "a static helper? " << test::kSetClockPath;
  for (const std::string& library : needed) {
    EXPECT_TRUE(IsCLibraryOrLoader(library)) << library << " among: " << all;
  }
}

}  // namespace
}  // namespace talvik
