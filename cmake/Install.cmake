# What `cmake --install` puts where: the programs in bin, the console data
# files (console/CMakeLists.txt) in share/tamarell, the manual page and the
# desktop's files as packaging/CMakeLists.txt says. The programs look for
# the data files there, relative to their own folder, so an installed tree
# can be moved as a whole.
include(GNUInstallDirs)

file(RELATIVE_PATH tamarell_bin_to_data ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR}/tamarell)
set_source_files_properties(${PROJECT_SOURCE_DIR}/files/DataFiles.cpp PROPERTIES
  COMPILE_DEFINITIONS TAMARELL_BIN_TO_DATA="${tamarell_bin_to_data}")

foreach(program tamarell-cli tamarell)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# The manual page and the desktop's files, then the Debian package of it all.
add_subdirectory(${PROJECT_SOURCE_DIR}/packaging ${PROJECT_BINARY_DIR}/packaging)
include(${PROJECT_SOURCE_DIR}/packaging/Debian.cmake)
