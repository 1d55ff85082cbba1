# Every Windows DLL but kernel32 and the C run-time library is delay-loaded by
# the programs of the Windows build: a program that runs with administrator
# rights must not have the loader look for a DLL in its own folder before its
# first line runs. That holds for the DLLs that are no "known DLLs" (version,
# bcrypt, comctl32), and for the DLLs the known ones import in turn (Wine's
# user32 imports version.dll at load time, from the program's folder first).
# platform/win32/system_libraries.h loads each from the system folder when it
# is first called.
#
# av_delay_import_library(TARGET NAME FUNCTION...): links the interface
# target TARGET with a delay-import library for NAME.dll with the FUNCTIONs,
# made at configure time with dlltool (their 32-bit decorations, "@4", come
# from the toolchain's lib<NAME>.a). A function missing from the list is
# imported at load time from the toolchain's library and fails
# av_check_system_imports. TARGET also gets the link options that keep each
# function's delay-load stub: when code calls a function only through its
# import slot (a dllimport declaration), ld keeps the slot but drops the stub
# that fills it, and the call jumps to 0.
function(av_delay_import_library target name)
  find_library(av_import_${name} NAMES lib${name}.a NO_CACHE REQUIRED)
  execute_process(COMMAND ${CMAKE_NM} -g --defined-only ${av_import_${name}}
    OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot read the import library ${av_import_${name}}")
  endif()
  set(exports)
  set(options)
  foreach(function IN LISTS ARGN)
    if(NOT symbols MATCHES " I __imp__(${function}(@[0-9]+)?)[\r\n]")
      message(FATAL_ERROR "${name}.dll has no function ${function}")
    endif()
    list(APPEND exports ${CMAKE_MATCH_1})
    list(APPEND options "LINKER:-u,_${CMAKE_MATCH_1}")
  endforeach()
  set(dir ${CMAKE_BINARY_DIR}/delay-load)
  file(MAKE_DIRECTORY ${dir})
  list(JOIN exports "\n" lines)
  file(WRITE ${dir}/${name}.def "LIBRARY ${name}.dll\nEXPORTS\n${lines}\n")
  # A relative output name: dlltool names the library's symbols after it.
  # dlltool leaves two files of its own behind in the temporary folder, so it
  # gets one of its own, removed afterwards.
  file(MAKE_DIRECTORY ${dir}/tmp-${name})
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${dir}/tmp-${name}
      ${CMAKE_DLLTOOL} --kill-at --input-def ${name}.def --dllname ${name}.dll --output-delaylib lib${name}_delay.a
    WORKING_DIRECTORY ${dir} RESULT_VARIABLE failed)
  file(REMOVE_RECURSE ${dir}/tmp-${name})
  if(failed)
    message(FATAL_ERROR "dlltool cannot make the delay-import library of ${name}.dll")
  endif()
  target_link_libraries(${target} INTERFACE ${dir}/lib${name}_delay.a)
  target_link_options(${target} INTERFACE ${options})
endfunction()

# What an elevated program may import at load time: the kernel and the C
# run-time library, which the start-up needs before any code of the program.
set(AV_LOAD_TIME_DLLS kernel32 msvcrt)

function(av_check_system_imports target)
  set(allowed ${AV_LOAD_TIME_DLLS} ${ARGN})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DFILE=$<TARGET_FILE:${target}>
            "-DKNOWN=${allowed}" -P ${PROJECT_SOURCE_DIR}/cmake/CheckImports.cmake
    VERBATIM)
endfunction()

# av_elevated_program(TARGET): a GUI program of the Windows build that runs
# with administrator rights. Its real entry point is ElevatedEntry
# (platform/win32/elevated_entry.cpp), which restricts the DLL search before
# the run-time library starts, and the build refuses its load-time imports of
# DLLs that are not known DLLs.
function(av_elevated_program target)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/platform/win32/elevated_entry.cpp)
  target_link_options(${target} PRIVATE -municode -mwindows -Wl,--entry=_ElevatedEntry)
  av_check_system_imports(${target})
endfunction()
