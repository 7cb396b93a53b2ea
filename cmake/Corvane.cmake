# Shared build settings: warnings, sanitizers, visibility, and the test helper.

set(CORVANE_WARNINGS -Wall -Wextra -Werror -Wno-unused-parameter -Wno-missing-field-initializers)

# Sanitizer builds compile at -O1 with line tables only: their reports keep
# file and line, and the build takes about 40 % less time than at -O2 -g
# (CI makes two of them; on two cores each took over twenty minutes).
if(CORVANE_SANITIZE AND CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
  set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG")
  set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG")
endif()

if(CORVANE_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(CORVANE_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Our own code: warnings are errors, and nothing is exported from a module but
# what is marked PLATFORM_API / MODULE_EXPORT.
function(corvane_target target)
  target_compile_options(${target} PRIVATE ${CORVANE_WARNINGS})
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# A COM server module: loaded by name ("x.dll" maps to x.so), no "lib" prefix.
function(corvane_module target)
  add_library(${target} MODULE ${ARGN})
  set_target_properties(${target} PROPERTIES PREFIX "")
  corvane_target(${target})
  target_link_libraries(${target} PRIVATE platform)
endfunction()

# corvane_test(name SOURCES a.cpp b.cpp [LIBS x y] [LABELS threaded])
# One GoogleTest program run as one CTest test. Tests labelled "threaded" are
# also run under ThreadSanitizer in CI. Each program gets a runtime folder of
# its own, so that the windows it opens are never found by another test's
# FindWindowW (programs run in parallel) nor by a viewer the user has open,
# and a hive of its own there, so that a test that does not make a fresh one
# never shares the user's (or another run's) hive.
function(corvane_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  corvane_target(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_LIBS} platform GTest::gtest GTest::gtest_main Threads::Threads)
  # What every test shares: tests/support (WaitUntil).
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  add_test(NAME ${name} COMMAND ${name})
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/run/${name})
  set_tests_properties(${name} PROPERTIES
    LABELS "${T_LABELS}"
    TIMEOUT 300
    ENVIRONMENT "CORVANE_LIBRARY_PATH=${CORVANE_OUT};CORVANE_PRESENTER=headless;XDG_RUNTIME_DIR=${CMAKE_BINARY_DIR}/run/${name};CORVANE_REGISTRY=${CMAKE_BINARY_DIR}/run/${name}/registry.db")
  if(CORVANE_SANITIZE STREQUAL "address")
    # intercept_tls_get_addr=0: GCC 12's runtime records each dynamic TLS block
    # (a dlopen'ed module's thread_local, e.g. libgnutls under stockfilters.so)
    # from __tls_get_addr and, when the block sits 16 bytes into a page, takes
    # the 16 bytes before it for a glibc header {size, start}. Under ASan those
    # bytes are the allocator's chunk header, so the leak check at exit scans
    # from a stack-depot id (~0x1500) for ~64 GiB and its tracer dies of
    # SIGSEGV. glibc 2.36 allocates those blocks with malloc and the thread's
    # dtv, inside the TLS range the check scans, points at them, so they are
    # still scanned; and a root fewer could only add a report, never hide one.
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
      "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp:intercept_tls_get_addr=0")
  endif()
endfunction()
