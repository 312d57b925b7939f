# One switch for the whole tree: every target, the core and the tests alike,
# is built with the same sanitizer so that their runtimes agree. The debug
# information comes with the build type (RelWithDebInfo by default), so that
# a tree may ask for less of it (line tables are all a report needs).
if(TALVIK_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
elseif(TALVIK_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT TALVIK_SANITIZE STREQUAL "none")
  message(FATAL_ERROR "TALVIK_SANITIZE must be none, address or thread")
endif()
