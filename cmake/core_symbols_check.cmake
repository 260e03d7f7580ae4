# The symbol check of a program's core: no object of the core calls a
# file, directory, process or clock function of the C library, the C++
# library or Windows itself. A core is handed a FileStore, a Spawner and a
# MonotonicClock (platform/file_store.h, platform/spawner.h,
# platform/monotonic_clock.h) and calls those, so a fake sees every effect
# and a simulated clock runs its time; only the backends in platform/backends/
# call the host.
#
# Reading is allowed through the C++ streams (std::ifstream), which the
# readers of reports, logs and meter descriptions use; what creates,
# writes, renames, removes or syncs a file, or starts a program, is not.
# SQLite and libpq doing their own I/O are libraries, outside the cores.
#
# Run as: cmake -DNM=nm -DLIBRARY=libfoo_core.a -DSTAMP=file -P this file
# It reads `nm --undefined-only` of every object in LIBRARY and fails,
# naming each object and the forbidden symbol it calls, unless the pair
# is a known exception below.

# One row a symbol (a regular expression over the demangled name), then
# "=" and what the core calls instead. Windows' names are matched with and
# without the import prefix (__imp_). Add a row to forbid another.
set(forbidden_symbols
  # Files: made, opened for writing, renamed, removed, synced.
  "open|open64|openat|openat64|creat|creat64=the FileStore the core is handed"
  "fopen|fopen64|freopen|freopen64|fdopen|tmpfile=the FileStore the core is handed"
  "rename|renameat|renameat2|unlink|unlinkat|remove|rmdir=the FileStore the core is handed"
  "mkstemp|mkstemps|mkostemp|mkostemps|mkdtemp=create_temporary() over the FileStore the core is handed"
  "fsync|fdatasync|sync_file_range|truncate|ftruncate|chmod|fchmod=the FileStore the core is handed"
  "_open|_wopen|_creat|_unlink|_wunlink|_commit|_chsize=the FileStore the core is handed"
  "CreateFileA|CreateFileW|MoveFileExA|MoveFileExW|ReplaceFileA|ReplaceFileW=the FileStore the core is handed"
  "DeleteFileA|DeleteFileW|FlushFileBuffers=the FileStore the core is handed"
  # A stream that writes (its open is the one std::ifstream uses too).
  "((VTT|vtable) for )?std::basic_(ofstream|fstream)<.*=the FileStore the core is handed"
  "std::filesystem::(remove|remove_all|rename|copy_file|create_directory|create_directories|resize_file|permissions)\\(.*=the FileStore the core is handed"
  # The clocks and sleeps: a core is handed a MonotonicClock
  # (platform/monotonic_clock.h), so that a test runs its time.
  "clock_gettime|clock_gettime64|gettimeofday|time|ftime|clock|timespec_get|_time64|_time32|_ftime64=the MonotonicClock the core is handed"
  "std::chrono::(_V2::)?(steady_clock|system_clock|high_resolution_clock)::now\\(\\)|_Query_perf_counter|_Query_perf_frequency|_Xtime_get_ticks=the MonotonicClock the core is handed"
  "QueryPerformanceCounter|QueryPerformanceFrequency|GetSystemTimeAsFileTime|GetSystemTimePreciseAsFileTime|GetTickCount|GetTickCount64|timeGetTime|GetLocalTime|GetSystemTime=the MonotonicClock the core is handed"
  "nanosleep|clock_nanosleep|usleep|sleep|Sleep|SleepEx=the MonotonicClock's sleep the core is handed"
  # Processes.
  "posix_spawn|posix_spawnp|fork|vfork|execv|execve|execvp|execvpe|execl|execlp|execle|system|popen=the Spawner the core is handed"
  "CreateProcessA|CreateProcessW|ShellExecuteA|ShellExecuteW|ShellExecuteExW|_spawnvp|_wspawnvp=the Spawner the core is handed"
)

# SOURCE|SYMBOL pairs still allowed (the object of SOURCE, .o or .obj),
# each with its reason. Each one is a debt: take it out when its file
# moves onto the services.
set(known_exceptions
  # The exchange trace (common/cli/exchange_trace.cc) opens its file
  # itself; it moves onto the FileStore with the trace's own change.
  "exchange_trace.cc|fopen"
  # gmreport's report reader reads a report with open(O_RDONLY) and
  # read(): reading, which the C++ streams may do as well.
  "report_reader.cc|open"
  # gmreport: the default archive's directory made private
  # (archive_access.cc: create_directories, chmod) and html's scratch
  # directory for gnuplot's panels (file_commands.cc: mkdtemp,
  # remove_all). They move onto the store when it makes directories.
  "archive_access.cc|chmod"
  "archive_access.cc|std::filesystem::create_directories(std::filesystem::__cxx11::path const&, std::error_code&)"
  "file_commands.cc|mkdtemp"
  "file_commands.cc|std::filesystem::remove_all(std::filesystem::__cxx11::path const&, std::error_code&)"
  # gmreport's archive stamps a new row's added_at with time() and sleeps
  # between the retries of a busy database (archive.cc): both move onto
  # the clock when gmreport is handed one.
  "archive.cc|time"
  "archive.cc|nanosleep"
)

if(NOT NM OR NOT LIBRARY OR NOT STAMP)
  message(FATAL_ERROR "usage: cmake -DNM=nm -DLIBRARY=lib.a -DSTAMP=file -P core_symbols_check.cmake")
endif()
execute_process(COMMAND ${NM} --undefined-only --print-file-name --demangle ${LIBRARY}
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} could not read ${LIBRARY}: ${errors}")
endif()

get_filename_component(library_name ${LIBRARY} NAME)
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(found "")
foreach(line IN LISTS lines)
  # "libfoo_core.a:bar.cc.o:                 U fopen"
  if(NOT line MATCHES "^[^:]*:([^:]+):[ \t]+U (.*)$")
    continue()
  endif()
  set(object ${CMAKE_MATCH_1})
  set(symbol ${CMAKE_MATCH_2})
  string(REGEX REPLACE "[.]o(bj)?$" "" source "${object}")
  string(REGEX REPLACE "^__imp_" "" bare "${symbol}")
  foreach(row IN LISTS forbidden_symbols)
    string(FIND "${row}" "=" at REVERSE)
    string(SUBSTRING "${row}" 0 ${at} names)
    math(EXPR after "${at} + 1")
    string(SUBSTRING "${row}" ${after} -1 instead)
    if(bare MATCHES "^(${names})$")
      list(FIND known_exceptions "${source}|${bare}" known)
      if(known EQUAL -1)
        string(APPEND found "\n  ${object} calls ${bare}: use ${instead}")
      endif()
      break()
    endif()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "${library_name}: a core calls the host's files, processes or clocks itself:${found}")
endif()
file(WRITE ${STAMP} "")
