# ZORBINEL_SANITIZE builds every target with ASan and UBSan; any report aborts the
# process, so a test that provokes one fails.
if(ZORBINEL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # Open MPI keeps memory until its processes end, so the leak check would fail every launch of
  # zorbinel-swarm: tests that launch it take these options, tests/ci/20-sanitize.sh's own less
  # the leak check.
  set(ZORBINEL_MPI_ASAN_OPTIONS "halt_on_error=1:abort_on_error=1:detect_leaks=0:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1")
endif()
