# cmake -DMANIFEST=build/gmtools_installed_files.txt -P cmake/Uninstall.cmake
#
# Removes every file the last `cmake --install` wrote, as the list it left
# names them, then the directories of gmtools' own that are left empty
# (share/gmtools, share/doc/gmtools). Directories others share (bin,
# share/man/man1) stay.
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "${MANIFEST} not found: nothing was installed from this build directory "
                      "(or it has been uninstalled already)")
endif()
file(STRINGS "${MANIFEST}" installed)
set(own_directories)
foreach(file ${installed})
  if(EXISTS "${file}" OR IS_SYMLINK "${file}")
    message(STATUS "Removing ${file}")
    file(REMOVE "${file}")
  else()
    message(STATUS "Already gone: ${file}")
  endif()
  get_filename_component(directory "${file}" DIRECTORY)
  while(directory MATCHES "/gmtools(/|$)")
    list(APPEND own_directories "${directory}")
    get_filename_component(directory "${directory}" DIRECTORY)
  endwhile()
endforeach()
# Deepest first, so a parent is empty once its children are gone.
list(REMOVE_DUPLICATES own_directories)
list(SORT own_directories ORDER DESCENDING)
foreach(directory ${own_directories})
  file(GLOB left LIST_DIRECTORIES true "${directory}/*" "${directory}/.*")
  if(IS_DIRECTORY "${directory}" AND NOT left)
    file(REMOVE_RECURSE "${directory}")
    message(STATUS "Removing ${directory}/")
  endif()
endforeach()
file(REMOVE "${MANIFEST}")
