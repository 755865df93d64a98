# Shared libraries bound on first use instead of at start-up.
#
# lumora_link_on_demand(<target> <links-variable> <name> <imported target> [<name> <imported
# target>]...) gives <target> an entry point for every function the libraries export. Each entry
# jumps to the real function; its first call opens the library (by its soname, through the usual
# search path) and looks the function up, so a run that never calls into a library never maps
# it, nor what it depends on. <target> gets the libraries' headers; <links-variable> is set to
# what linking its objects needs instead of the libraries (the dynamic loader's library). The
# names become constants of the target's generated header "ondemand_libraries.h"
# (lm::ondemand::kCairo for "cairo"), which code passes to lm::ondemand::Load (image/ondemand.h)
# to learn, before its first call, whether a library is there and why not. Without
# LUMORA_LOAD_ON_DEMAND (on by default on x86-64 Linux, the only processor the entry points are
# written for) <links-variable> names the libraries themselves, and the header and Load still
# work.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(lumora_on_demand_default ON)
else()
  set(lumora_on_demand_default OFF)
endif()
option(LUMORA_LOAD_ON_DEMAND "Open heavy optional libraries (cairo, libtiff, OpenJPEG, ...) on first use"
       ${lumora_on_demand_default})

set(LUMORA_ON_DEMAND_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/ondemand_entries.cpp.in)

# The shared library file behind an imported target: its location, or the first file it links.
function(lumora_imported_library_file imported out)
  foreach(property IMPORTED_LOCATION_RELEASE IMPORTED_LOCATION INTERFACE_LINK_LIBRARIES)
    get_target_property(candidates ${imported} ${property})
    foreach(candidate ${candidates})
      if(EXISTS "${candidate}")
        set(${out} ${candidate} PARENT_SCOPE)
        return()
      endif()
    endforeach()
  endforeach()
  message(FATAL_ERROR "no shared library file found for ${imported}")
endfunction()

# The soname of a shared library file, or its file name when it has none.
function(lumora_library_soname file out)
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${file} OUTPUT_VARIABLE dump ERROR_QUIET)
  if(dump MATCHES "SONAME +([^\n]+)")
    set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
  else()
    get_filename_component(name ${file} NAME)
    set(${out} ${name} PARENT_SCOPE)
  endif()
endfunction()

# The functions a shared library file exports (code symbols, without their version suffix).
function(lumora_library_functions file out)
  execute_process(COMMAND ${CMAKE_NM} -D --defined-only ${file} OUTPUT_VARIABLE symbols
                  RESULT_VARIABLE failed ERROR_QUIET)
  if(failed)
    message(FATAL_ERROR "cannot list the functions of ${file} with ${CMAKE_NM}")
  endif()
  string(REGEX MATCHALL "[0-9a-fA-F]+ [TWi] [A-Za-z][A-Za-z0-9_]*" entries "${symbols}")
  list(TRANSFORM entries REPLACE "^[0-9a-fA-F]+ [TWi] " "")
  list(REMOVE_DUPLICATES entries)
  set(${out} ${entries} PARENT_SCOPE)
endfunction()

# The header file's constant for a library name: "openjp2" gives kOpenjp2.
function(lumora_on_demand_constant name out)
  string(SUBSTRING ${name} 0 1 first)
  string(SUBSTRING ${name} 1 -1 rest)
  string(TOUPPER ${first} first)
  string(MAKE_C_IDENTIFIER "k${first}${rest}" constant)
  set(${out} ${constant} PARENT_SCOPE)
endfunction()

function(lumora_link_on_demand target links_variable)
  set(pairs ${ARGN})
  set(directory ${CMAKE_CURRENT_BINARY_DIR}/ondemand/${target})
  string(MAKE_C_IDENTIFIER ${target} prefix)
  set(constants "")
  set(libraries "")
  set(names "")
  set(offsets "")
  set(owners "")
  set(stubs "")
  set(imported_targets "")
  set(seen "")
  set(index 0)
  set(offset 0)
  set(library 0)
  while(pairs)
    list(POP_FRONT pairs name imported)
    list(APPEND imported_targets ${imported})
    target_include_directories(${target} SYSTEM PRIVATE $<TARGET_PROPERTY:${imported},INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:${imported},INTERFACE_COMPILE_DEFINITIONS>)
    target_compile_options(${target} PRIVATE $<TARGET_PROPERTY:${imported},INTERFACE_COMPILE_OPTIONS>)
    lumora_imported_library_file(${imported} file)
    lumora_library_soname(${file} soname)
    lumora_on_demand_constant(${name} constant)
    string(APPEND constants "inline constexpr Library ${constant}{\"${name}\", \"${soname}\"};\n")
    string(APPEND libraries "    lm::ondemand::${constant},\n")
    if(LUMORA_LOAD_ON_DEMAND)
      lumora_library_functions(${file} functions)
      foreach(function ${functions})
        if(function IN_LIST seen)
          continue()
        endif()
        list(APPEND seen ${function})
        string(APPEND names "    \"${function}\\0\"\n")
        string(APPEND offsets "${offset},")
        string(APPEND owners "${library},")
        string(LENGTH ${function} length)
        math(EXPR offset "${offset} + ${length} + 1")
        math(EXPR slot "${index} * 8")
        string(APPEND stubs "ENTRY(${function}, ${index}, ${slot})\n")
        math(EXPR index "${index} + 1")
      endforeach()
    endif()
    math(EXPR library "${library} + 1")
  endwhile()

  file(CONFIGURE OUTPUT ${directory}/ondemand_libraries.h CONTENT
"// Generated by cmake/LumoraOnDemand.cmake: the libraries ${target} opens on first use.
#pragma once

#include \"image/ondemand.h\"

namespace lm::ondemand {

${constants}
}  // namespace lm::ondemand
")
  target_include_directories(${target} PRIVATE ${directory})
  if(NOT LUMORA_LOAD_ON_DEMAND OR index EQUAL 0)
    set(${links_variable} ${imported_targets} ${CMAKE_DL_LIBS} PARENT_SCOPE)
    return()
  endif()
  set(LUMORA_ON_DEMAND_PREFIX ${prefix})
  set(LUMORA_ON_DEMAND_COUNT ${index})
  set(LUMORA_ON_DEMAND_LIBRARIES ${libraries})
  set(LUMORA_ON_DEMAND_NAMES ${names})
  set(LUMORA_ON_DEMAND_OFFSETS ${offsets})
  set(LUMORA_ON_DEMAND_OWNERS ${owners})
  set(LUMORA_ON_DEMAND_STUBS ${stubs})
  configure_file(${LUMORA_ON_DEMAND_TEMPLATE} ${directory}/ondemand_entries.cpp @ONLY)
  target_sources(${target} PRIVATE ${directory}/ondemand_entries.cpp)
  set(${links_variable} ${CMAKE_DL_LIBS} PARENT_SCOPE)
endfunction()
