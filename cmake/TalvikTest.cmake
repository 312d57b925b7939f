include(GoogleTest)
find_package(GTest REQUIRED)

# talvik_add_test(NAME <name> SOURCES <files...> [LIBS <targets...>] [QT])
# One test executable per area, registered with CTest test by test. Discovery
# runs when the tests run, not at build time, so that tests needing a display
# platform or a sanitizer runtime are listed in the environment they run in.
function(talvik_add_test)
  cmake_parse_arguments(T "QT" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE talvik::core talvik_testsupport
                        GTest::gtest GTest::gmock ${T_LIBS})
  if(T_QT)
    target_link_libraries(${T_NAME} PRIVATE talvik_qttestmain)
  else()
    target_link_libraries(${T_NAME} PRIVATE GTest::gtest_main)
  endif()
  target_compile_definitions(${T_NAME} PRIVATE
    TALVIK_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TALVIK_NMEA_DIR="${PROJECT_SOURCE_DIR}/../shared/data/nmea")
  set(labels ${T_LABELS})
  if(T_QT)
    list(APPEND labels qt)
  else()
    list(APPEND labels core)
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${labels}" TIMEOUT 300)
endfunction()
