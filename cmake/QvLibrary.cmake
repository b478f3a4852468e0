# qv_own_files(out pattern): the files of the current folder and its subfolders that match the
# pattern, without those of a subfolder that has a CMakeLists.txt of its own (a later layer, such as
# a folder's window parts).
function(qv_own_files out pattern)
  file(GLOB_RECURSE _files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${pattern})
  file(GLOB_RECURSE _lists CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(_list IN LISTS _lists)
    get_filename_component(_dir ${_list} DIRECTORY)
    list(FILTER _files EXCLUDE REGEX "^${_dir}/")
  endforeach()
  set(${out} ${_files} PARENT_SCOPE)
endfunction()

# qv_library(name deps...): a static library of every source in a folder and its subfolders.
function(qv_library name)
  qv_own_files(_src *.cpp)
  if(NOT _src)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    if(ARGN)
      target_link_libraries(${name} INTERFACE ${ARGN})
    endif()
    return()
  endif()
  add_library(${name} STATIC ${_src})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(ARGN)
    target_link_libraries(${name} PUBLIC ${ARGN})
  endif()
  qv_header_check(${name})
endfunction()

# qv_fixtures(name deps...): the headers of a folder of fixtures/ (helpers the tests, tools,
# benchmarks and fuzz targets share), as a library of headers only on the libraries they use; with
# QV_HEADER_CHECK each compiles alone. Their users compile the folder's sources themselves.
function(qv_fixtures name)
  add_library(${name} INTERFACE)
  target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} INTERFACE ${ARGN})
  qv_header_check(${name})
endfunction()

# The options of code that is only parsed (the header checks, the seed writers): warnings, no
# sanitizers, no debug information.
set(QV_PARSE_ONLY_OPTIONS -Wall -Wextra -Wno-unused-parameter -g0)

# qv_parse_only(target): the target's options for sources that are only parsed (its sources or the
# target itself add -fsyntax-only: a quarter less time); the launcher writes the empty object the
# build expects.
function(qv_parse_only target)
  set_property(TARGET ${target} PROPERTY COMPILE_OPTIONS ${QV_PARSE_ONLY_OPTIONS})
  set_property(TARGET ${target} PROPERTY CXX_COMPILER_LAUNCHER
               ${PROJECT_SOURCE_DIR}/cmake/syntax-only.sh ${CMAKE_CXX_COMPILER_LAUNCHER})
endfunction()

# qv_header_check(library): with QV_HEADER_CHECK, compiles each header of the library's folder
# (and subfolders) alone in a translation unit of its own, which fails when a header does not
# include the project headers it uses or lacks its include guard.
# The standard headers that the libraries' headers include are precompiled, in one header shared by
# the checks of the folders without Qt and a second one shared by those that link Qt, which holds
# the Qt headers those folders' headers include as well: parsing them was nearly all of each check's
# time. So a header that uses a standard or Qt name without including its header passes here;
# scripts/check-std-includes.py and scripts/check-qt-includes.py (run by test.sh) check those includes.
function(qv_header_check name)
  if(NOT QV_HEADER_CHECK)
    return()
  endif()
  qv_own_files(_headers *.h)
  list(TRANSFORM _headers REPLACE "^${PROJECT_SOURCE_DIR}/" "")
  if(NOT _headers)
    return()
  endif()
  set(_checks)
  set(_system)
  set(_qt_headers)
  foreach(_header IN LISTS _headers)
    string(MAKE_C_IDENTIFIER ${_header} _id)
    set(_check ${CMAKE_CURRENT_BINARY_DIR}/header_check/${_id}.cpp)
    file(CONFIGURE OUTPUT ${_check} CONTENT "#include \"${_header}\"\n#include \"${_header}\"\n")
    list(APPEND _checks ${_check})
    file(STRINGS ${PROJECT_SOURCE_DIR}/${_header} _includes REGEX "^#include <[a-z_]+>")
    foreach(_include IN LISTS _includes)
      string(REGEX REPLACE "^#include (<[a-z_]+>).*" "\\1" _include "${_include}")
      list(APPEND _system ${_include})
    endforeach()
    file(STRINGS ${PROJECT_SOURCE_DIR}/${_header} _includes REGEX "^#include <Q[A-Za-z]+>")
    foreach(_include IN LISTS _includes)
      string(REGEX REPLACE "^#include (<Q[A-Za-z]+>).*" "\\1" _include "${_include}")
      list(APPEND _qt_headers ${_include})
    endforeach()
  endforeach()
  add_library(${name}_header_check OBJECT ${_checks})
  target_link_libraries(${name}_header_check PRIVATE ${name})
  # What is checked is that each compiles: parsed only.
  qv_parse_only(${name}_header_check)
  set_property(SOURCE ${_checks} APPEND PROPERTY COMPILE_OPTIONS -fsyntax-only)
  if(_system AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # One precompiled header for the checks of every folder, of the standard headers any of them
    # includes, so that a clone compiles (or takes from the cache) one header, not one per folder.
    # The folders that link Qt share a second one, built with Qt's options (position-independent
    # code, its definitions).
    _qv_links_qt(${name} _qt)
    if(_qt)
      set(_pch qv_header_check_qt_pch)
      list(APPEND _system ${_qt_headers})
    else()
      set(_pch qv_header_check_pch)
    endif()
    if(NOT TARGET ${_pch})
      set(_src ${PROJECT_BINARY_DIR}/${_pch}.cpp)
      file(GENERATE OUTPUT ${_src} CONTENT "// The header checks' precompiled header.\n")
      add_library(${_pch} OBJECT ${_src})
      if(_qt)
        target_link_libraries(${_pch} PRIVATE qv_platform_qt)
      endif()
      # The checks' own options.
      set_property(TARGET ${_pch} PROPERTY COMPILE_OPTIONS ${QV_PARSE_ONLY_OPTIONS})
      # Without its timestamp, so that the compiler cache hits on it in another clone.
      target_compile_options(${_pch} PRIVATE -Xclang -fno-pch-timestamp)
    endif()
    list(REMOVE_DUPLICATES _system)
    get_target_property(_shared ${_pch} PRECOMPILE_HEADERS)
    if(_shared)
      list(REMOVE_ITEM _system ${_shared})
    endif()
    if(_system)
      list(SORT _system)
      set_property(TARGET ${_pch} APPEND PROPERTY PRECOMPILE_HEADERS ${_system})
    endif()
    target_precompile_headers(${name}_header_check REUSE_FROM ${_pch})
    target_compile_options(${name}_header_check PRIVATE -Xclang -fno-pch-timestamp)
  endif()
endfunction()

# _qv_links_qt(target out): whether the target links Qt, itself or through the project's libraries.
function(_qv_links_qt target out)
  set(_found OFF)
  get_target_property(_links ${target} INTERFACE_LINK_LIBRARIES)
  foreach(_link IN LISTS _links)
    # A static library's private links come as $<LINK_ONLY:name>.
    if(_link MATCHES "^\\$<LINK_ONLY:(.+)>$")
      set(_link ${CMAKE_MATCH_1})
    endif()
    if(_link MATCHES "^Qt6::")
      set(_found ON)
    elseif(_link MATCHES "^qv_" AND TARGET ${_link})
      _qv_links_qt(${_link} _below)
      if(_below)
        set(_found ON)
      endif()
    endif()
  endforeach()
  set(${out} ${_found} PARENT_SCOPE)
endfunction()

# qv_test(name deps...): one test executable of every source in a folder and its subfolders.
function(qv_test name)
  qv_own_files(_src *.cpp)
  if(NOT _src)
    return()
  endif()
  add_executable(${name} ${_src})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main GTest::gmock)
  # The clone's folder for tests/support/TestPaths.h, in the executable's generated source.
  qv_test_paths(${name} kSourceDir "${PROJECT_SOURCE_DIR}")
  # One CTest entry per executable: the whole test run starts one process per folder. A folder whose
  # tests take long sets QV_TEST_SHARDS before the call: its executable then runs as that many
  # entries, ${name}_<i>_of_<n>, each a share of the tests (GoogleTest's sharding), so that a run on
  # few cores does not end waiting for it alone. ${name}_ENTRIES names the entries.
  if(QV_TEST_SHARDS GREATER 1)
    set(_entries)
    math(EXPR _last "${QV_TEST_SHARDS} - 1")
    foreach(_shard RANGE ${_last})
      math(EXPR _number "${_shard} + 1")
      set(_entry ${name}_${_number}_of_${QV_TEST_SHARDS})
      add_test(NAME ${_entry} COMMAND ${name})
      set_tests_properties(${_entry} PROPERTIES ENVIRONMENT
                           "GTEST_TOTAL_SHARDS=${QV_TEST_SHARDS};GTEST_SHARD_INDEX=${_shard}")
      list(APPEND _entries ${_entry})
    endforeach()
  else()
    add_test(NAME ${name} COMMAND ${name})
    set(_entries ${name})
  endif()
  set(${name}_ENTRIES ${_entries} PARENT_SCOPE)
  # Decided once the folder's CMakeLists.txt has added all its links.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL qv_no_pie_unless_qt [==[${name}]==])")
endfunction()

# qv_no_pie_unless_qt(name): an executable that links no Qt is position-dependent: Qt's function
# addresses need a position-independent program, and without the relocations of one a link runs a
# fifth fewer instructions, writes a file a fifth smaller and starts with fewer page faults.
function(qv_no_pie_unless_qt name)
  get_target_property(_links ${name} LINK_LIBRARIES)
  foreach(_link IN LISTS _links)
    if(_link MATCHES "^Qt6::")
      return()
    elseif(TARGET ${_link})
      _qv_links_qt(${_link} _qt)
      if(_qt)
        return()
      endif()
    endif()
  endforeach()
  target_link_options(${name} PRIVATE -no-pie)
endfunction()

# qv_test_paths(target NAME VALUE...): defines the constants qvtest::NAME of tests/support/TestPaths.h
# for a test executable (VALUE may hold generator expressions). They are written into one source of
# the executable in its build folder when the folder's CMakeLists.txt is done, so that the sources
# using them name no folder of this clone and compile alike in every clone.
function(qv_test_paths target)
  get_target_property(_paths ${target} QV_TEST_PATHS)
  if(NOT _paths)
    set(_paths)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _qv_test_paths_write [==[${target}]==])")
  endif()
  set(_args ${ARGN})
  while(_args)
    list(POP_FRONT _args _name _value)
    string(APPEND _paths "const char* const ${_name} = R\"qvpath(${_value})qvpath\";\n")
  endwhile()
  set_target_properties(${target} PROPERTIES QV_TEST_PATHS "${_paths}")
endfunction()

function(_qv_test_paths_write target)
  get_target_property(_paths ${target} QV_TEST_PATHS)
  get_target_property(_bin ${target} BINARY_DIR)
  set(_src ${_bin}/${target}_paths.cpp)
  file(GENERATE OUTPUT ${_src} CONTENT "// Generated: the folders of this build that the tests read and write.
#include \"tests/support/TestPaths.h\"

namespace qvtest {

${_paths}
}  // namespace qvtest
")
  target_sources(${target} PRIVATE ${_src})
  # It includes no more than that header: the test's precompiled header would only slow it.
  set_source_files_properties(${_src} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()
