# PC-98 disk images as drives: the images are made at test time (parted,
# dosfstools and mtools, no binaries in the tree) by tests/make_images.sh,
# which checks each one with mtools and fsck.fat as it makes it; the tests
# of the program run on copies of them.
find_program(VUSK_PARTED parted PATHS /usr/sbin /sbin)
find_program(VUSK_MKFS_FAT mkfs.fat PATHS /usr/sbin /sbin)
find_program(VUSK_MTYPE mtype)
if(NOT VUSK_PARTED OR NOT VUSK_MKFS_FAT OR NOT VUSK_MTYPE)
  message(STATUS "parted, dosfstools or mtools not found: the disk image tests are skipped "
                 "(install parted dosfstools mtools to run them)")
  return()
endif()
set(VUSK_DISK_IMAGES ${CMAKE_BINARY_DIR}/disk_images)
add_test(NAME disk_images_made COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/make_images.sh ${VUSK_DISK_IMAGES})
set_tests_properties(disk_images_made PROPERTIES FIXTURES_SETUP disk_images TIMEOUT 120 LABELS e2e)
# Each image test: script, label, timeout in seconds. Raw console bytes are
# compared: the C locale.
#   image_drives    README's walk-through and the import against every image
#                   but the raw hard disks, held images, refused and malformed
#                   ones
#   image_raw_disks the same walk-through and import against the raw hard
#                   disks (no header at all), an entry of their own
#   image_reasons   no reason line of a damaged image blames a system error
#   image_kills     500 saves killed at random points, each followed by a run
#                   that rolls the journal back
#   image_security  two users and a shared directory: a planted journal or
#                   link, another user's image (run as root; skipped elsewhere)
#   image_no_lease  an image reached through FUSE (bindfs), where no lease
#                   tells of an emulator (skipped where FUSE cannot be mounted)
set(raw_disks hd8x17.img,hd4x32.img)
foreach(entry image_drives:e2e:300 image_raw_disks:e2e:300 image_reasons:e2e:120 image_kills:fault:900
              image_security:fault:120 image_no_lease:fault:60)
  string(REPLACE ":" ";" fields ${entry})
  list(GET fields 0 name)
  list(GET fields 1 label)
  list(GET fields 2 timeout)
  set(script ${name})
  set(cases "")
  set(environment "LC_ALL=C")
  if(name STREQUAL "image_drives")
    list(APPEND environment "VUSK_IMAGES=except:${raw_disks}")
  elseif(name STREQUAL "image_raw_disks")
    set(script image_drives)
    set(cases ImagesLikeHostDrive.test_editor_walkthrough ImagesLikeHostDrive.test_command_line_import)
    list(APPEND environment "VUSK_IMAGES=only:${raw_disks}")
  endif()
  add_test(NAME ${name}
    COMMAND ${VUSK_TEST_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tests/${script}.py $<TARGET_FILE:vusk>
            ${CMAKE_CURRENT_SOURCE_DIR} ${VUSK_DISK_IMAGES} ${cases})
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED disk_images ENVIRONMENT "${environment}"
    TIMEOUT ${timeout} LABELS ${label})
endforeach()
