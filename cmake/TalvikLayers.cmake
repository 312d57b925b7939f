# The core's layers, one library each. A layer's headers are included as
# "<layer>/Header.h" through an include root that holds that layer alone: a
# link, in the build tree, named after the layer and pointing at its folder.
# Only the targets that link a layer get its root, so a source that includes
# a layer its target does not link fails to build.

# Makes the include root of `name` (a link to `folder`) and returns its path
# in `out`.
function(talvik_include_root name folder out)
  set(root ${PROJECT_BINARY_DIR}/include-roots/${name})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${folder} ${root}/${name} SYMBOLIC)
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# talvik_add_layer(<name> [SOURCES <files...>] [PUBLIC <targets...>]
#                  [PRIVATE <targets...>])
# The layer in the current folder: talvik_<name>, alias talvik::<name>.
# PUBLIC names the layers its headers include, PRIVATE those only its
# sources include. Without sources it is an interface library (headers
# only).
function(talvik_add_layer name)
  cmake_parse_arguments(L "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  talvik_include_root(${name} ${CMAKE_CURRENT_SOURCE_DIR} root)
  if(L_SOURCES)
    add_library(talvik_${name} STATIC ${L_SOURCES})
    target_include_directories(talvik_${name} PUBLIC ${root})
    target_compile_features(talvik_${name} PUBLIC cxx_std_20)
    target_link_libraries(talvik_${name} PUBLIC ${L_PUBLIC} PRIVATE ${L_PRIVATE})
  else()
    add_library(talvik_${name} INTERFACE)
    target_include_directories(talvik_${name} INTERFACE ${root})
    target_compile_features(talvik_${name} INTERFACE cxx_std_20)
    target_link_libraries(talvik_${name} INTERFACE ${L_PUBLIC})
  endif()
  add_library(talvik::${name} ALIAS talvik_${name})
endfunction()
