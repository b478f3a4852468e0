# How the build is kept fast: a compiler cache, a faster linker, and, for the targets that opt in,
# unity builds and precompiled headers (qv_unity, qv_precompile and qv_test_precompile below).

# The Python interpreter of the build's scripts and the tests, found without running it (CMake's
# FindPython runs each candidate several times). The system's comes first: a version manager's shim
# on the path (pyenv) is a shell script costing over a second of CPU a start, and FindPython's runs
# of it were half of a fresh folder's configure.
find_program(QV_PYTHON3 NAMES python3 HINTS /usr/bin)

# ccache, when it is installed and no other launcher is set. Its cache is the user's own
# (~/.cache/ccache unless CCACHE_DIR says otherwise), never inside the clone. Paths below the
# source folder are hashed relative to it, so that clones in different folders share hits; the
# precompiled headers need the sloppiness. On a miss ccache takes the included files from the
# compiler's dependency file (depend mode) instead of running the preprocessor first: that pass was
# a third of a header check's time.
option(QV_CCACHE "Compile through ccache when it is installed" ON)
if(QV_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  find_program(QV_CCACHE_PROGRAM ccache)
  # The environment is set by env(1) where there is one: "cmake -E env" costs a tenth of a second of
  # CPU per compile.
  find_program(QV_ENV_PROGRAM env)
  if(QV_ENV_PROGRAM)
    set(_qv_env ${QV_ENV_PROGRAM})
  else()
    set(_qv_env ${CMAKE_COMMAND} -E env)
  endif()
  set(_qv_python)
  if(QV_PYTHON3)
    set(_qv_python QV_PYTHON3=${QV_PYTHON3})
  endif()
  if(QV_CCACHE_PROGRAM)
    # cmake/pch-launch.sh keeps the build folder's name and the precompiled headers' bytes out of
    # what ccache hashes, and builds the precompiled headers relocatable (paths relative to the
    # source folder), so that a clone in another folder takes them from the cache too.
    set(CMAKE_CXX_COMPILER_LAUNCHER
        ${_qv_env} CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 CCACHE_PCH_EXTSUM=1 CCACHE_DEPEND=1
        ${_qv_python}
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
        ${PROJECT_SOURCE_DIR}/cmake/pch-launch.sh ${QV_CCACHE_PROGRAM})
  endif()
endif()

# __FILE__ relative to the source folder: a unity batch includes its sources by absolute path, and
# the compiler cache would otherwise miss every batch that expands __FILE__ (the tests' assertions,
# QV_ASSERT) in a clone in another folder.
include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/= QV_HAVE_MACRO_PREFIX_MAP)
if(QV_HAVE_MACRO_PREFIX_MAP)
  add_compile_options(-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)
endif()

# The fastest linker that is installed: mold, else lld, else the compiler's default.
set(QV_LINKER "auto" CACHE STRING "Linker: auto (mold, else lld), mold, lld or default")
if(NOT QV_LINKER STREQUAL "default")
  include(CheckLinkerFlag)
  set(_qv_linkers ${QV_LINKER})
  if(QV_LINKER STREQUAL "auto")
    set(_qv_linkers mold lld)
  endif()
  foreach(_linker IN LISTS _qv_linkers)
    string(TOUPPER ${_linker} _upper)
    check_linker_flag(CXX -fuse-ld=${_linker} QV_HAVE_LD_${_upper})
    if(QV_HAVE_LD_${_upper})
      add_link_options(-fuse-ld=${_linker})
      break()
    endif()
  endforeach()
endif()

option(QV_UNITY "Unity builds of the targets that opt in with qv_unity()" ON)
set(QV_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per unity translation unit")
# On with clang, whose precompiled headers load lazily: the test framework was a quarter of a test
# source's time, and the standard and score headers two thirds of a score source's. Off with GCC 12,
# which loads the tests' precompiled header (140 MB with the sanitizers and -g) hardly faster than
# it parses the headers (2 % a test source, measured).
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(_qv_clang ON)
else()
  set(_qv_clang OFF)
endif()
option(QV_PCH "Precompiled headers of the targets that opt in with qv_precompile()" ${_qv_clang})

# Static libraries as thin archives: the archive names its objects instead of copying them (with
# the sanitizers a library's objects are hundreds of megabytes), and the linkers read them alike.
set(CMAKE_CXX_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
set(CMAKE_CXX_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")

# _qv_pch_no_timestamp(target): builds the target's precompiled header without its timestamp, so
# that the compiler cache (with the sloppiness above) hits on it in another clone.
function(_qv_pch_no_timestamp target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(${target} PRIVATE -Xclang -fno-pch-timestamp)
  endif()
endfunction()

# qv_unity(target [EXCLUDE sources...]): compiles the target's sources QV_UNITY_BATCH_SIZE to a
# translation unit. As batches shift when a source is added, every file-local name (anonymous
# namespace, static) must be unique across the whole target, with no overloads of one name in two
# files; a source that cannot be made so is listed after EXCLUDE and compiled alone. Sources with
# their own compile options are batched with those that have the same options (the batch gets
# them); sources with their own definitions or flags, and generated ones, are compiled alone.
# The batches are written here rather than by CMake's own unity build, whose batches include their
# sources by absolute path: these name them from the source folder (on every target's include
# path), so that a batch is the same text in every clone and hits the compiler cache in a clone in
# another folder. They are made when the folder's CMakeLists.txt is done, after the sources'
# properties are set.
function(qv_unity target)
  cmake_parse_arguments(PARSE_ARGV 1 _arg "" "" "EXCLUDE")
  # compile_commands.json names the batches: before the target builds, its entries are rewritten as
  # one per source (flags of the batch) and without the precompiled headers, for clangd and
  # clang-tidy. Only after CMake wrote it anew.
  if(NOT TARGET qv_compile_db AND QV_PYTHON3)
    set(_db ${PROJECT_BINARY_DIR}/compile_commands.json)
    set(_stamp ${PROJECT_BINARY_DIR}/compile_commands.sources)
    add_custom_command(OUTPUT ${_stamp}
                       COMMAND ${QV_PYTHON3} ${PROJECT_SOURCE_DIR}/scripts/compile-alone.py ${PROJECT_BINARY_DIR} --write-db
                       COMMAND ${CMAKE_COMMAND} -E touch ${_stamp}
                       DEPENDS ${_db} ${PROJECT_SOURCE_DIR}/scripts/compile-alone.py
                       COMMENT "Writing the compile database of the sources" VERBATIM)
    add_custom_target(qv_compile_db DEPENDS ${_stamp})
  endif()
  if(TARGET qv_compile_db)
    add_dependencies(${target} qv_compile_db)
  endif()
  if(NOT QV_UNITY)
    return()
  endif()
  set(_exclude)
  foreach(_src IN LISTS _arg_EXCLUDE)
    get_filename_component(_abs ${_src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    string(APPEND _exclude " [==[${_abs}]==]")
  endforeach()
  # The arguments are bound now (a deferred call would read the variables when it runs).
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _qv_unity_batches [==[${target}]==]${_exclude})")
endfunction()

function(_qv_unity_batches target)
  set(exclude ${ARGN})
  get_target_property(_sources ${target} SOURCES)
  get_target_property(_dir ${target} SOURCE_DIR)
  get_target_property(_bin ${target} BINARY_DIR)
  # A source's properties belong to its folder, not to one target: a source another target of the
  # folder compiles too is left out of the batches, which would hide it from that target.
  set(_shared)
  get_directory_property(_targets DIRECTORY ${_dir} BUILDSYSTEM_TARGETS)
  foreach(_other IN LISTS _targets)
    if(NOT _other STREQUAL target)
      get_target_property(_other_sources ${_other} SOURCES)
      get_target_property(_other_dir ${_other} SOURCE_DIR)
      foreach(_src IN LISTS _other_sources)
        get_filename_component(_abs ${_src} ABSOLUTE BASE_DIR ${_other_dir})
        list(APPEND _shared ${_abs})
      endforeach()
    endif()
  endforeach()
  # The sources of each set of own compile options, the sets in the order of their first source.
  set(_groups "")
  set(_group_count 0)
  foreach(_src IN LISTS _sources)
    get_filename_component(_abs ${_src} ABSOLUTE BASE_DIR ${_dir})
    if(NOT _abs MATCHES "\\.cpp$" OR _abs IN_LIST exclude OR _abs IN_LIST _shared)
      continue()
    endif()
    cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${_abs}" NORMALIZE _generated)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${_abs}" NORMALIZE _ours)
    if(_generated OR NOT _ours)
      continue()
    endif()
    # What CMake's own unity build leaves out, too.
    set(_alone OFF)
    foreach(_property COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES
                      SKIP_UNITY_BUILD_INCLUSION HEADER_FILE_ONLY)
      get_source_file_property(_value ${_abs} TARGET_DIRECTORY ${target} ${_property})
      if(_value)
        set(_alone ON)
      endif()
    endforeach()
    get_source_file_property(_language ${_abs} TARGET_DIRECTORY ${target} LANGUAGE)
    if(_alone OR (_language AND NOT _language STREQUAL "CXX"))
      continue()
    endif()
    get_source_file_property(_options ${_abs} TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
    if(NOT _options)
      set(_options "")
    endif()
    string(REPLACE ";" " " _key "options:${_options}")
    list(FIND _groups "${_key}" _group)
    if(_group EQUAL -1)
      list(APPEND _groups "${_key}")
      set(_group ${_group_count})
      math(EXPR _group_count "${_group_count} + 1")
      set(_group_sources_${_group})
      set(_group_options_${_group} "${_options}")
    endif()
    list(APPEND _group_sources_${_group} ${_abs})
  endforeach()
  set(_batches)
  set(_group 0)
  while(_group LESS _group_count)
    set(_content)
    set(_count 0)
    set(_before ${_batches})
    foreach(_abs IN LISTS _group_sources_${_group})
      file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR} ${_abs})
      string(APPEND _content "#include \"${_rel}\"\n")
      set_source_files_properties(${_abs} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
      math(EXPR _count "${_count} + 1")
      if(_count EQUAL QV_UNITY_BATCH_SIZE)
        _qv_unity_write(${_bin}/${target}_unity _batches "${_content}")
        set(_content)
        set(_count 0)
      endif()
    endforeach()
    if(_count GREATER 0)
      _qv_unity_write(${_bin}/${target}_unity _batches "${_content}")
    endif()
    if(_group_options_${_group})
      list(REMOVE_ITEM _batches ${_before})
      set_source_files_properties(${_batches} TARGET_DIRECTORY ${target} PROPERTIES
                                  COMPILE_OPTIONS "${_group_options_${_group}}")
      list(PREPEND _batches ${_before})
    endif()
    math(EXPR _group "${_group} + 1")
  endwhile()
  target_sources(${target} PRIVATE ${_batches})
endfunction()

# _qv_unity_write(folder list content): writes the next batch of the folder (only when its text
# changes) and appends its path to the list.
macro(_qv_unity_write folder list content)
  list(LENGTH ${list} _index)
  set(_batch ${folder}/unity_${_index}.cpp)
  file(CONFIGURE OUTPUT ${_batch} CONTENT "// Generated: one translation unit of several sources.\n${content}")
  list(APPEND ${list} ${_batch})
endmacro()

# qv_precompile(target headers...): precompiles the given headers (<system> or <folder/file.h> of the
# project: with quotes CMake writes the absolute path, which the compiler cache would hash)
# and includes them ahead of each of the target's sources. Only headers that change rarely (a
# change to one rebuilds the whole target) and define no macros that other headers trip on (Qt's
# "slots" and "signals" break the score headers).
function(qv_precompile target)
  if(QV_PCH)
    target_precompile_headers(${target} PRIVATE ${ARGN})
    _qv_pch_no_timestamp(${target})
  endif()
endfunction()

# The headers every test executable precompiles.
set(QV_TEST_PCH_HEADERS <gtest/gtest.h> <gmock/gmock.h> <algorithm> <array> <cstdint> <cstring>
    <filesystem> <functional> <map> <memory> <string> <utility> <vector>)

# qv_test_precompile(target [headers...]): precompiles the test framework and the common standard
# headers for a test executable (made by qv_test). Without more headers the precompiled header is
# shared by every test executable with the same compile options; extra headers give the target
# its own.
function(qv_test_precompile target)
  if(NOT QV_PCH)
    return()
  endif()
  if(ARGN)
    target_precompile_headers(${target} PRIVATE ${QV_TEST_PCH_HEADERS} ${ARGN})
    _qv_pch_no_timestamp(${target})
    return()
  endif()
  if(NOT TARGET qv_test_pch)
    # One object of the precompiled header alone, built with the options the tests share.
    set(_src ${PROJECT_BINARY_DIR}/qv_test_pch.cpp)
    file(GENERATE OUTPUT ${_src} CONTENT "// The test executables' precompiled header.\n")
    add_library(qv_test_pch OBJECT ${_src})
    target_link_libraries(qv_test_pch PRIVATE GTest::gtest GTest::gmock)
    target_precompile_headers(qv_test_pch PRIVATE ${QV_TEST_PCH_HEADERS})
    _qv_pch_no_timestamp(qv_test_pch)
  endif()
  target_precompile_headers(${target} REUSE_FROM qv_test_pch)
  _qv_pch_no_timestamp(${target})
endfunction()

# Qt's headers are the heaviest the Qt libraries and their tests parse: with clang, whose
# precompiled headers load lazily, each of those targets precompiles the common ones (a unity
# batch of the application's tests compiles about an eighth faster). QT_NO_KEYWORDS is defined in
# all of them, so that the score headers' "slots" and "signals" stay names. The header is built
# without its timestamp, so that ccache (with the sloppiness above) hits on it in another clone.
option(QV_QT_PCH "Precompiled Qt headers for the Qt libraries and tests (qv_qt_precompile)" ${_qv_clang})
set(QV_QT_PCH_HEADERS <QApplication> <QComboBox> <QDialog> <QImage> <QLabel> <QMainWindow> <QMenu> <QMouseEvent>
    <QPainter> <QPushButton> <QString> <QTimer> <QToolBar> <QWidget> <algorithm> <functional> <map> <memory>
    <string> <vector>)

# qv_qt_precompile(target [TEST]): precompiles the common Qt headers (and with TEST, the test
# framework's) for a target that links Qt Widgets.
function(qv_qt_precompile target)
  cmake_parse_arguments(PARSE_ARGV 1 _arg "TEST" "" "")
  if(NOT QV_QT_PCH)
    return()
  endif()
  set(_headers ${QV_QT_PCH_HEADERS})
  if(_arg_TEST)
    list(PREPEND _headers <gtest/gtest.h>)
  endif()
  target_precompile_headers(${target} PRIVATE ${_headers})
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(${target} PRIVATE -Xclang -fno-pch-timestamp)
  endif()
endfunction()

# qv_no_fuzz_coverage(): compiles the calling folder and the folders it adds afterwards without the
# fuzzer's coverage, for code no fuzzer runs (the tests, the tools). The coverage of every compare
# and branch made a test source's object 60 % larger and its compile slower; the libraries these
# link keep theirs.
function(qv_no_fuzz_coverage)
  qv_drop_fuzz_coverage(DIRECTORY)
endfunction()

# qv_drop_fuzz_coverage(DIRECTORY | TARGET <name>): rewrites the scope's compile options so that the
# sanitizers stay and the fuzzer's coverage goes. A scope without options keeps none.
function(qv_drop_fuzz_coverage)
  get_property(_options ${ARGN} PROPERTY COMPILE_OPTIONS)
  list(TRANSFORM _options REPLACE "^-fsanitize=fuzzer-no-link,(.*)$" "-fsanitize=\\1")
  set_property(${ARGN} PROPERTY COMPILE_OPTIONS ${_options})
endfunction()
