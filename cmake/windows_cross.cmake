# What the Windows cross build needs beyond the toolchain: the header-only
# libraries from the build machine's own packages and GoogleTest built
# from Debian's sources, each without the host's include directory (whose
# C library headers must never reach a Windows compile).
# MinGW-w64 gives localtime_r() and gmtime_r() with _POSIX_THREAD_SAFE_FUNCTIONS.
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601
                        _POSIX_THREAD_SAFE_FUNCTIONS=200112L)

set(gm_host_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${gm_host_headers})
foreach(dir nlohmann toml++)
  if(NOT EXISTS ${gm_host_headers}/${dir})
    file(CREATE_LINK /usr/include/${dir} ${gm_host_headers}/${dir} SYMBOLIC)
  endif()
endforeach()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${gm_host_headers})
add_library(tomlplusplus::tomlplusplus INTERFACE IMPORTED)
set_target_properties(tomlplusplus::tomlplusplus PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${gm_host_headers})
set(tomlplusplus_FOUND TRUE)
set(nlohmann_json_FOUND TRUE)

if(GM_BUILD_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  # It names its targets GTest::gtest, GTest::gtest_main, GTest::gmock.
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()
