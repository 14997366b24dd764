# The rooms of the program, lowest first, and the rooms each one stands on.
# This is the only statement of the order: CMakeLists.txt builds one library
# per room from it, scripts/check-layers.sh checks the includes against it
# and README's list of rooms follows it. Run as a script
# (cmake -P rooms.cmake), it prints one line per room: the room, then the
# rooms it may use, directly or not.
set(VUSK_ROOMS base terminal files console settings import editor driver)
set(base_BELOW "")
set(terminal_BELOW base)
set(files_BELOW terminal)
set(console_BELOW files)
set(settings_BELOW console)
set(import_BELOW settings)
set(editor_BELOW settings)
set(driver_BELOW import editor)
# The hosts stand above files, each on its own, and are linked into
# executables only.
set(VUSK_HOSTS posix web scripted)
set(host_BELOW files)

if(CMAKE_SCRIPT_MODE_FILE)
  function(all_below room out)
    set(found "")
    foreach(below ${${room}_BELOW})
      all_below(${below} deeper)
      list(APPEND found ${below} ${deeper})
    endforeach()
    list(REMOVE_DUPLICATES found)
    set(${out} "${found}" PARENT_SCOPE)
  endfunction()
  foreach(room ${VUSK_ROOMS})
    all_below(${room} below)
    string(REPLACE ";" " " below "${below}")
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${room} ${below}")
  endforeach()
  all_below(host below)
  string(REPLACE ";" " " below "${below}")
  foreach(host ${VUSK_HOSTS})
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "hosts/${host} ${below}")
  endforeach()
endif()
