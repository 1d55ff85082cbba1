# cmake -DOBJDUMP=... -DFILE=program.exe -DKNOWN="kernel32;user32;..." -P CheckImports.cmake
cmake_minimum_required(VERSION 3.25)
# Fails when the program imports at load time a DLL that is not in KNOWN:
# the loader would look for it in the program's own folder first (see
# cmake/DelayLoad.cmake).
execute_process(COMMAND ${OBJDUMP} -p ${FILE} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot read the imports of ${FILE}")
endif()
# Only the load-time import table counts: objdump prints it under its own
# heading, and the delay-import table (when it prints one) after it.
string(FIND "${dump}" "The Import Tables" start)
if(start EQUAL -1)
  return()  # no load-time imports at all
endif()
string(SUBSTRING "${dump}" ${start} -1 dump)
string(FIND "${dump}" "Delay Import Tables" delay)
if(NOT delay EQUAL -1)
  string(SUBSTRING "${dump}" 0 ${delay} dump)
endif()
string(REGEX MATCHALL "DLL Name: [^\r\n]+" names "${dump}")
set(bad)
foreach(entry IN LISTS names)
  string(REGEX REPLACE "DLL Name: ([^.]+)\\.[dD][lL][lL]" "\\1" dll "${entry}")
  string(TOLOWER "${dll}" dll)
  if(NOT dll IN_LIST KNOWN)
    list(APPEND bad ${dll})
  endif()
endforeach()
if(bad)
  message(FATAL_ERROR "${FILE} imports at load time DLLs that are not known DLLs: ${bad}; "
    "delay-load them (cmake/DelayLoad.cmake) so that they come from the system folder only")
endif()
