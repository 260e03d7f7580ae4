# Library names: a program's libraries are PROGRAM_... and its core
# PROGRAM_core (caldump_core, busdemo_core); the layers below the programs
# are gm_LAYER (gm_platform, gm_host, gm_cli, gm_common, gm_database,
# gm_calibration, gm_hosts, gm_meter).
#
# A program's core library (all of the program but main.cc) may use the
# platform's interfaces and pure models (gm_platform) and common/, never a
# host backend (gm_host): main() builds the backends and hands them in.
# A layer below the programs (common/, database/, calibration/, meter/)
# holds to the same and more: nothing it links is a program's library or
# the wiring of hosts/, as nothing below a program knows that program.
#
# gm_link_check(LIBRARY) makes the build check the first. It links every
# object of LIBRARY, with only the libraries LIBRARY itself links, into an
# executable that does nothing; a library that calls into a backend (a
# termios line, the terminal, a socket, the system clock) stops the build
# there with an undefined reference. EXCLUDE_FROM_ALL leaves the check out
# of the normal build (for the test that shows such a call is refused).
#
# It makes a second check too (core_symbols_check.cmake): no object of
# LIBRARY calls the host's file, process or clock functions itself
# (fopen, rename, posix_spawn, CreateFileW, clock_gettime, steady_clock's
# now() and their kin), read from the objects by nm, so that every file a
# core writes, every program it starts and every look at the time goes
# through the FileStore, the Spawner and the MonotonicClock it is handed.
function(gm_link_check library)
  set(check ${library}_link_check)
  add_executable(${check} ${ARGN} ${PROJECT_SOURCE_DIR}/cmake/link_check_main.cc)
  target_link_libraries(${check} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${library}>")
  set_target_properties(${check} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/link_check)
  gm_symbol_check(${library} ${ARGN})
endfunction()

# The nm check of LIBRARY's objects, as the target LIBRARY_symbol_check.
function(gm_symbol_check library)
  set(stamp ${CMAKE_BINARY_DIR}/symbol_check/${library}.checked)
  set(script ${PROJECT_SOURCE_DIR}/cmake/core_symbols_check.cmake)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DLIBRARY=$<TARGET_FILE:${library}> -DSTAMP=${stamp}
            -P ${script}
    DEPENDS ${library} ${script}
    COMMENT "Checking that ${library} calls no file, process or clock function itself"
    VERBATIM)
  if("EXCLUDE_FROM_ALL" IN_LIST ARGN)
    add_custom_target(${library}_symbol_check DEPENDS ${stamp})
  else()
    add_custom_target(${library}_symbol_check ALL DEPENDS ${stamp})
  endif()
endfunction()

# gm_program_core(CORE): CORE, a program's core, calls no backend.
function(gm_program_core core)
  gm_link_check(${core} ${ARGN})
endfunction()

# gm_layer_library(LIBRARY): LIBRARY, a layer below the programs, calls
# no backend, and links none of the suite's libraries but the layers
# below the programs (gm_..., not gm_host or gm_hosts). The links are
# read when the whole tree is configured, so one added after this call is
# seen too; each library that breaks the rule fails the configuration,
# naming what it links.
function(gm_layer_library library)
  gm_link_check(${library} ${ARGN})
  # A deferred call reads its arguments when it runs: the name goes in now.
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL gm_refuse_links_up [[${library}]])")
endfunction()

function(gm_refuse_links_up library)
  get_target_property(direct ${library} LINK_LIBRARIES)
  get_target_property(interface ${library} INTERFACE_LINK_LIBRARIES)
  set(up "")
  foreach(linked IN LISTS direct interface)
    # Imported libraries (PostgreSQL::PostgreSQL) and generator
    # expressions are not the suite's own.
    if(NOT TARGET "${linked}" OR linked MATCHES "::|\\$<")
      continue()
    endif()
    if(NOT linked MATCHES "^gm_" OR linked STREQUAL "gm_host" OR linked STREQUAL "gm_hosts")
      list(APPEND up ${linked})
    endif()
  endforeach()
  if(up)
    list(REMOVE_DUPLICATES up)
    string(REPLACE ";" ", " up "${up}")
    message(SEND_ERROR "${library} is a layer below the programs and links ${up}, above it")
  endif()
endfunction()
