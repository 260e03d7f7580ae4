# Refuses an #include that points up the layers. Run as
#   cmake -DROOT=<tree> -P include_layers.cmake
# It reads every .h/.c/.cc below the folders named here and fails, naming
# each file, line and included path, when a quoted include names a folder
# that the including folder may not know:
#   platform/  platform/
#   meter/     meter/ platform/
#   common/    common/ platform/
#   database/  database/ common/ platform/
#   calibration/  calibration/ common/ platform/
#   hosts/     hosts/ common/ meter/ platform/
#   a program  itself, common/, platform/ (gmsim/ also meter/, gmreport/
#              and gmlog/ also database/, caldump/ and gmlog/ also
#              calibration/), and hosts/ from its main.cc alone
# An include without a folder ("x.h") stays in its own folder.
cmake_minimum_required(VERSION 3.20)
if(NOT DEFINED ROOT)
  message(FATAL_ERROR "include_layers.cmake: set ROOT to the source tree")
endif()

set(allowed_platform platform)
set(allowed_meter meter platform)
set(allowed_common common platform)
set(allowed_database database common platform)
set(allowed_calibration calibration common platform)
set(allowed_hosts hosts common meter platform)
set(programs caldump serdemo busdemo gmsim gmlog gmreport)
foreach(program ${programs})
  set(allowed_${program} ${program} common platform)
endforeach()
list(APPEND allowed_gmsim meter)
list(APPEND allowed_gmreport database)
list(APPEND allowed_gmlog database calibration)
list(APPEND allowed_caldump calibration)

set(violations "")
foreach(folder platform meter common database calibration hosts ${programs})
  file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.c ${ROOT}/${folder}/*.cc)
  foreach(source ${sources})
    set(allowed ${allowed_${folder}})
    if(folder IN_LIST programs AND source STREQUAL "${folder}/main.cc")
      list(APPEND allowed hosts)
    endif()
    file(STRINGS ${ROOT}/${source} lines)
    set(number 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^/\"]+)/[^\"]*\"")
        set(included_folder ${CMAKE_MATCH_1})
        if(NOT included_folder IN_LIST allowed)
          string(REGEX MATCH "\"[^\"]*\"" included "${line}")
          string(APPEND violations "\n  ${source}:${number} includes ${included}")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "includes that point up the layers:${violations}")
endif()
message(STATUS "every include points down the layers")
