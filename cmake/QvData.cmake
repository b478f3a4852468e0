# Data files the program installs. Hand-written ones live in resources/; generated ones are written
# into the build tree's data folder by their generators. All of them are installed into
# <datadir>/quavertine, where the program looks for them (platform/core/DataFiles.h).
include(GNUInstallDirs)
set(QV_DATA_BUILD_DIR ${CMAKE_BINARY_DIR}/data)
set(QV_DATA_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/quavertine)
file(MAKE_DIRECTORY ${QV_DATA_BUILD_DIR})

# Hand-written data files.
set(QV_DATA_FILES ${PROJECT_SOURCE_DIR}/resources/instemp.dat)
# Generated data files: each is the output of a custom command of the target that builds it.
set(QV_GENERATED_DATA_FILES ${QV_DATA_BUILD_DIR}/chords.dat)

foreach(_file IN LISTS QV_DATA_FILES)
  get_filename_component(_name ${_file} NAME)
  configure_file(${_file} ${QV_DATA_BUILD_DIR}/${_name} COPYONLY)
endforeach()
install(FILES ${QV_DATA_FILES} ${QV_GENERATED_DATA_FILES} DESTINATION ${QV_DATA_INSTALL_DIR})

# qv_data_beside(target): copies every data file beside the target's program after it is built,
# where the program finds them first.
function(qv_data_beside target)
  foreach(_file IN LISTS QV_DATA_FILES QV_GENERATED_DATA_FILES)
    get_filename_component(_name ${_file} NAME)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${QV_DATA_BUILD_DIR}/${_name} $<TARGET_FILE_DIR:${target}>/${_name}
      VERBATIM)
  endforeach()
endfunction()
