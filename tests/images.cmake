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
# README's walk-through and the import against every image, held images,
# refused and malformed ones. Raw console bytes are compared: the C locale.
# The raw hard disks (no header at all) have an entry of their own.
set(raw_disks hd8x17.img,hd4x32.img)
add_test(NAME image_drives
  COMMAND ${VUSK_TEST_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tests/image_drives.py $<TARGET_FILE:vusk>
          ${CMAKE_CURRENT_SOURCE_DIR} ${VUSK_DISK_IMAGES})
add_test(NAME image_raw_disks
  COMMAND ${VUSK_TEST_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tests/image_drives.py $<TARGET_FILE:vusk>
          ${CMAKE_CURRENT_SOURCE_DIR} ${VUSK_DISK_IMAGES} ImagesLikeHostDrive.test_editor_walkthrough
          ImagesLikeHostDrive.test_command_line_import)
set_tests_properties(image_drives PROPERTIES ENVIRONMENT "LC_ALL=C;VUSK_IMAGES=except:${raw_disks}")
set_tests_properties(image_raw_disks PROPERTIES ENVIRONMENT "LC_ALL=C;VUSK_IMAGES=only:${raw_disks}")
set_tests_properties(image_drives image_raw_disks PROPERTIES FIXTURES_REQUIRED disk_images TIMEOUT 300
  LABELS e2e)
# No reason line of a damaged image blames a system error.
add_test(NAME image_reasons
  COMMAND ${VUSK_TEST_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tests/image_reasons.py $<TARGET_FILE:vusk>
          ${CMAKE_CURRENT_SOURCE_DIR} ${VUSK_DISK_IMAGES})
set_tests_properties(image_reasons PROPERTIES FIXTURES_REQUIRED disk_images ENVIRONMENT "LC_ALL=C" TIMEOUT 120
  LABELS e2e)
# 500 saves into images killed at random points, each followed by a run that
# rolls the journal back.
add_test(NAME image_kills
  COMMAND ${VUSK_TEST_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tests/image_kills.py $<TARGET_FILE:vusk>
          ${CMAKE_CURRENT_SOURCE_DIR} ${VUSK_DISK_IMAGES})
set_tests_properties(image_kills PROPERTIES FIXTURES_REQUIRED disk_images ENVIRONMENT "LC_ALL=C" TIMEOUT 900
  LABELS fault)
# Two users and a shared directory: a planted journal or link, another
# user's image (run as root; skipped elsewhere).
add_test(NAME image_security
  COMMAND ${VUSK_TEST_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tests/image_security.py $<TARGET_FILE:vusk>
          ${CMAKE_CURRENT_SOURCE_DIR} ${VUSK_DISK_IMAGES})
set_tests_properties(image_security PROPERTIES FIXTURES_REQUIRED disk_images ENVIRONMENT "LC_ALL=C" TIMEOUT 120
  LABELS fault)
# An image reached through FUSE (bindfs): no lease there tells of an
# emulator, so no save (skipped where FUSE cannot be mounted).
add_test(NAME image_no_lease
  COMMAND ${VUSK_TEST_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tests/image_no_lease.py $<TARGET_FILE:vusk>
          ${CMAKE_CURRENT_SOURCE_DIR} ${VUSK_DISK_IMAGES})
set_tests_properties(image_no_lease PROPERTIES FIXTURES_REQUIRED disk_images ENVIRONMENT "LC_ALL=C" TIMEOUT 60
  LABELS fault)
