# What `cmake --install build [--prefix DIR]` puts where, under the prefix:
#   bin/                                   the programs, stripped
#   share/man/man1/PROGRAM.1.gz            the manual pages (man/)
#   share/bash-completion/completions/     one completion file per program
#   share/gmtools/examples/                the meter description examples
#   share/doc/gmtools/                     README.md, LICENSE, copyright, changelog.gz
# and lists them in build/gmtools_installed_files.txt, by which `cmake
# --build build --target uninstall` removes the same files again.

# The build keeps its debug data for debuggers and the sanitizers; what is
# installed carries none. (Setting the variable that `cmake --install
# --strip` sets makes the install rules below strip.)
option(GM_INSTALL_STRIP "Strip the programs as they are installed" ON)
if(GM_INSTALL_STRIP)
  install(CODE "set(CMAKE_INSTALL_DO_STRIP TRUE)")
endif()
install(TARGETS ${GM_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

foreach(program ${GM_PROGRAMS})
  install(FILES completion/gmtools.bash
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${program})
endforeach()
install(DIRECTORY meter/examples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/gmtools/examples
        FILES_MATCHING PATTERN "*.toml")
# The Debian package wants a copyright file and a changelog beside them.
configure_file(cmake/changelog.in changelog @ONLY)
add_custom_command(OUTPUT changelog.gz
  COMMAND gzip -9nkf changelog
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog
  VERBATIM)
# The target is not named changelog: make would take it for the file of
# that name and drop the dependency as circular.
add_custom_target(gm_changelog ALL DEPENDS changelog.gz)
install(FILES README.md LICENSE cmake/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The list the uninstall target goes by. CMake's own install_manifest.txt
# is rewritten by every install from this build directory, `cpack`'s into
# its staging directory (_CPack_Packages) included, where it then names
# /usr/bin/caldump and the rest of an installed package; this list is
# written only by a real install, with DESTDIR in front. Kept last: the
# rules run in the order they are declared, so it sees every file.
set(GM_INSTALLED_FILES ${CMAKE_BINARY_DIR}/gmtools_installed_files.txt)
install(CODE "
  if(NOT \"\$ENV{DESTDIR}\" MATCHES \"/_CPack_Packages/\")
    set(gm_installed \"\")
    foreach(gm_file \${CMAKE_INSTALL_MANIFEST_FILES})
      string(APPEND gm_installed \"\$ENV{DESTDIR}\${gm_file}\\n\")
    endforeach()
    file(WRITE \"${GM_INSTALLED_FILES}\" \"\${gm_installed}\")
  endif()")
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${GM_INSTALLED_FILES}
          -P ${PROJECT_SOURCE_DIR}/cmake/Uninstall.cmake
  COMMENT "Removing the files the last install put in place")
