# The browser build (Emscripten): the program as vusk.js, one file with the
# WebAssembly inside, so that the page also works from a local copy opened
# as a file. scripts/build-web.sh puts it together with web/ and the widget.

# The CP932 tables of the web host's iconv, from the build machine's iconv.
build_tool(make_cp932_table)
set(CP932_TABLE ${GENERATED_DIR}/cp932_table.h)
add_custom_command(
  OUTPUT ${CP932_TABLE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${GENERATED_DIR}
  COMMAND ${make_cp932_table_COMMAND} ${CP932_TABLE}
  DEPENDS ${make_cp932_table_COMMAND}
  COMMENT "Generating the CP932 tables of the web host")
add_custom_target(cp932_table DEPENDS ${CP932_TABLE})
add_dependencies(vusk cp932_table)

set_target_properties(vusk PROPERTIES SUFFIX ".js")
# How the web host links, into the program and into its link checks.
set(WEB_HOST_LINK_OPTIONS
  # Waits for a key await the page's promises.
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
  # A save reaches the picked folder before its rename (hosts/web/write_back.cpp).
  -Wl,--wrap=renameat
  # The folder's files and a disk image are read from the browser when read,
  # and what a save writes into the image the page keeps (hosts/web/files.cpp).
  -Wl,--wrap=read -Wl,--wrap=pread -Wl,--wrap=pwrite -Wl,--wrap=fcntl -Wl,--wrap=flock
  -Wl,--wrap=fstatfs -Wl,--wrap=close)
target_link_options(vusk PRIVATE ${WEB_HOST_LINK_OPTIONS}
  # One fresh program per Start, with its own memory and files.
  -sMODULARIZE -sEXPORT_NAME=createVusk -sEXIT_RUNTIME
  -sENVIRONMENT=web -sSINGLE_FILE -sALLOW_MEMORY_GROWTH
  -sFORCE_FILESYSTEM -sEXPORTED_RUNTIME_METHODS=FS,ENV,callMain
  # The folder's directories are listed when the program first looks into
  # them: the system calls that look names up may wait for a listing
  # (web/folder_on_demand.js).
  --pre-js ${CMAKE_CURRENT_SOURCE_DIR}/web/folder_on_demand.js
  "SHELL:-sASYNCIFY_IMPORTS=[__syscall_open,__syscall_openat,__syscall_stat64,__syscall_lstat64,__syscall_fstatat64,__syscall_faccessat,__syscall_readlink,__syscall_readlinkat,__syscall_mkdir,__syscall_mkdirat,__syscall_rename,__syscall_renameat,__syscall_unlink,__syscall_unlinkat,__syscall_linkat,__syscall_chdir,__syscall_rmdir,__syscall_getdents64]"
  # The README's examples for the page's demo.
  --embed-file ${CMAKE_CURRENT_SOURCE_DIR}/examples/c@/demo)
# Linked again when an example changes.
file(GLOB_RECURSE DEMO_FILES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/examples/c/*)
set_property(TARGET vusk APPEND PROPERTY LINK_DEPENDS ${DEMO_FILES} ${CMAKE_CURRENT_SOURCE_DIR}/web/folder_on_demand.js)

# The browser's CP932 conversions, every one, for tests/web/conversions_test.sh
# to compare with the native program's (tests/web_conversions.cmake).
add_executable(cp932_conversions tests/web/cp932_conversions.cpp hosts/web/iconv.cpp)
target_link_libraries(cp932_conversions PRIVATE vusk_terminal)
add_dependencies(cp932_conversions cp932_table)
set_target_properties(cp932_conversions PROPERTIES SUFFIX ".js")
target_link_options(cp932_conversions PRIVATE -sENVIRONMENT=node -sSINGLE_FILE)

# The web host is held by the linker as the rooms are: each part linked
# with the rooms it stands on alone (CMakeLists.txt's add_link_check), so a
# call from hosts/web/ up into a room above them does not build. Every
# function is exported, as the linker would otherwise drop the ones an empty
# main never reaches, and their calls with them, undefined or not.
foreach(part ${VUSK_HOST_PARTS})
  add_link_check(link_check_host_web_${part} ${host_${part}_BELOW} web)
  target_link_options(link_check_host_web_${part} PRIVATE ${WEB_HOST_LINK_OPTIONS} -sLLD_REPORT_UNDEFINED -Wl,--export-all)
endforeach()
