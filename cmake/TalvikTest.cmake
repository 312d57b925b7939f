include(GoogleTest)
find_package(GTest REQUIRED)

# Headers that nearly every test parses, precompiled once for the core's
# tests and once for the window's: the first test of each kind compiles
# them, the others reuse its result (their compile options are the same).
set(TALVIK_CORE_TEST_PCH <gtest/gtest.h> <chrono> <filesystem> <fstream> <functional>
    <memory> <string> <thread> <vector>)
set(TALVIK_QT_TEST_PCH ${TALVIK_CORE_TEST_PCH} <QApplication> <QComboBox> <QLabel>
    <QPushButton> <QTabWidget> <QTimer> <QToolButton>)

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
    TALVIK_NMEA_DIR="${TALVIK_NMEA_DIR}")
  set(labels ${T_LABELS})
  if(T_QT)
    list(APPEND labels qt)
    set(kind QT)
  else()
    list(APPEND labels core)
    set(kind CORE)
  endif()
  get_property(pch_host GLOBAL PROPERTY TALVIK_${kind}_TEST_PCH_HOST)
  if(pch_host)
    target_precompile_headers(${T_NAME} REUSE_FROM ${pch_host})
  else()
    target_precompile_headers(${T_NAME} PRIVATE ${TALVIK_${kind}_TEST_PCH})
    set_property(GLOBAL PROPERTY TALVIK_${kind}_TEST_PCH_HOST ${T_NAME})
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${labels}" TIMEOUT 300)
endfunction()
