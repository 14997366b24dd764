# The rooms of the program, lowest first, and the rooms each one stands on.
# This is the only statement of the order: CMakeLists.txt builds one library
# per room from it, scripts/check-layers.sh checks the includes against it
# and README's list of rooms follows it. Run as a script
# (cmake -P rooms.cmake), it prints one line per room: the room, then the
# rooms it may use, directly or not; then the same for each part of each
# host.
set(VUSK_ROOMS base terminal disk_image files console settings import editor driver)
set(base_BELOW "")
set(terminal_BELOW base)
set(disk_image_BELOW base)
set(files_BELOW terminal disk_image)
set(console_BELOW files)
set(settings_BELOW console)
set(import_BELOW settings)
set(editor_BELOW settings)
set(driver_BELOW import editor)
# The hosts stand beside the rooms and are linked into executables only.
# Each comes in two parts: its terminal part implements the seams of
# terminal/ (console output, keyboard, process) and stands on terminal; its
# files part implements what files/ leaves to the host and stands on files
# and on its own terminal part. A host's folder is its terminal part, but
# for the sources named here as its files part.
set(VUSK_HOSTS posix web scripted)
set(VUSK_HOST_PARTS terminal files)
set(host_terminal_BELOW terminal)
set(host_files_BELOW files)
set(posix_FILES_PART hosts/posix/program_path.cpp hosts/posix/image_saves.cpp)
set(web_FILES_PART hosts/web/program_path.cpp hosts/web/files.cpp hosts/web/write_back.cpp)
set(scripted_FILES_PART hosts/scripted/files.cpp)

# Every room that room (or host_PART) may use, directly or not.
function(all_below room out)
  set(found "")
  foreach(below ${${room}_BELOW})
    all_below(${below} deeper)
    list(APPEND found ${below} ${deeper})
  endforeach()
  list(REMOVE_DUPLICATES found)
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  function(print_room room)
    string(REPLACE ";" " " below "${ARGN}")
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${room} ${below}")
  endfunction()
  foreach(room ${VUSK_ROOMS})
    all_below(${room} below)
    print_room(${room} ${below})
  endforeach()
  all_below(host_terminal terminal_below)
  all_below(host_files files_below)
  # A files part's own line comes before its folder's.
  foreach(host ${VUSK_HOSTS})
    foreach(source ${${host}_FILES_PART})
      print_room(${source} ${files_below} hosts/${host})
    endforeach()
    print_room(hosts/${host} ${terminal_below})
  endforeach()
endif()
