# Library names: a program's libraries are PROGRAM_... and its core
# PROGRAM_core (caldump_core, busdemo_core); the layers below the programs
# are gm_LAYER (gm_platform, gm_host, gm_cli, gm_common, gm_database,
# gm_hosts, gm_meter).
#
# A program's core library (all of the program but main.cc) may use the
# platform's interfaces and pure models (gm_platform) and common/, never a
# host backend (gm_host): main() builds the backends and hands them in.
#
# gm_program_core(CORE) makes the build check that. It links every object
# of CORE, with only the libraries CORE itself links, into an executable
# that does nothing; a core that calls into a backend (a termios line, the
# terminal, a socket, the system clock) stops the build there with an
# undefined reference. EXCLUDE_FROM_ALL leaves the check out of the normal
# build (for the test that shows a core calling a backend is refused).
function(gm_program_core core)
  set(check ${core}_link_check)
  add_executable(${check} ${ARGN} ${PROJECT_SOURCE_DIR}/cmake/link_check_main.cc)
  target_link_libraries(${check} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${core}>")
  set_target_properties(${check} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/link_check)
endfunction()
