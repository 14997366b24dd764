file(REMOVE_RECURSE
  "libvusk_core.a"
)
