# The Windows build (cross-compiled with cmake/mingw-w64-x86_64.cmake by
# scripts/build-windows.sh): the back end's libraries, glowbard-compile.exe and
# the tests that run under Wine. No desktop shell, WebAssembly, packaging,
# benchmarks or fuzz targets.
find_package(Threads REQUIRED)
# libzip is linked as a static library.
add_compile_definitions(ZIP_STATIC)

add_subdirectory(studio/bingen)
add_subdirectory(studio/platform)
add_subdirectory(studio/archive)
add_subdirectory(studio/app)
add_subdirectory(studio/cli)

if(NOT GLOWBARD_TESTS)
  return()
endif()

# GoogleTest from Debian's source package, built for the target.
set(GLOWBARD_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${GLOWBARD_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

set(TESTS ${PROJECT_SOURCE_DIR}/tests/cpp)
set(FIXTURES_DEFINE GLOWBARD_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
add_library(glowbard_test_support INTERFACE)
target_include_directories(glowbard_test_support INTERFACE ${TESTS}/support)

# The tests of the system-neutral code, as they are, and the Windows units'
# own tests. scripts/test-windows.sh runs each under Wine.
add_executable(bingen_test ${TESTS}/bingen/bingen_test.cpp ${TESTS}/bingen/prop_id_lists_test.cpp)
target_link_libraries(bingen_test PRIVATE bingen gtest gtest_main)
target_compile_definitions(bingen_test PRIVATE ${FIXTURES_DEFINE})

add_executable(platform_test ${TESTS}/platform/savepath_test.cpp ${TESTS}/platform/base64_test.cpp
               ${TESTS}/platform/json_text_test.cpp ${TESTS}/platform/files_win_test.cpp
               ${TESTS}/platform/system_devices_win_test.cpp)
target_include_directories(platform_test PRIVATE ${RAPIDJSON_INCLUDE_DIR})
target_link_libraries(platform_test PRIVATE glowbard_platform glowbard_devices glowbard_test_support
                      gtest gtest_main Threads::Threads)

add_executable(app_test ${TESTS}/app/app_test.cpp ${TESTS}/app/bindings_test.cpp
               ${TESTS}/app/open_request_test.cpp ${TESTS}/app/recovery_test.cpp)
target_link_libraries(app_test PRIVATE glowbard_app glowbard_test_support gtest gtest_main
                      Threads::Threads)

find_package(ZLIB REQUIRED)
add_executable(archive_test ${TESTS}/archive/codec_test.cpp ${TESTS}/archive/fuzz_test.cpp)
target_include_directories(archive_test PRIVATE ${PROJECT_SOURCE_DIR}/studio/archive)
target_link_libraries(archive_test PRIVATE glowbard_app glowbard_archive glowbard_test_support
                      ZLIB::ZLIB gtest gtest_main Threads::Threads)
