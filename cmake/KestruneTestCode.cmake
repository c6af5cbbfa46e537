# Code that only the tests build (the test programs, their helpers, the fuzz seed drivers) is built
# for a quick build, not for speed: most of a cold `make test` went into compiling GoogleTest-heavy
# test files at -O2 -g. The code under test (the core libraries, the emulator, kestrunectl, the
# window classes) and the benchmarks keep the build type's own flags, exactly as users get them.
#
#   kestrune_test_code(TARGET)
#     - optimised builds (RelWithDebInfo, Release): the target's own files at -Og (optimised for
#       debugging; half the compile time of -O2 for a test file) with line-only debug info (-g1:
#       enough for a debugger's or a sanitizer's backtrace with file and line);
#     - every build: several test files per compiler run (a unity build), so the headers and the
#       GoogleTest/Qt templates they share are parsed and compiled once per batch, not per file.
#       Files of one target share a translation unit then: their file-local names (anonymous
#       namespaces, statics) must differ. GCC's -Wsubobject-linkage is off for them: it is meant
#       for a header that defines a class deriving from an anonymous-namespace type, and in a
#       unity build every test file is "included" (a TEST_F fixture in an anonymous namespace).
option(KESTRUNE_QUICK_TEST_BUILD "Build test-only code quickly (-Og -g1, unity batches)" ON)
set(KESTRUNE_TEST_UNITY_BATCH 4 CACHE STRING "Test files per compiler run in a unity build (0: all of a target in one)")

function(kestrune_test_code target)
  if(NOT KESTRUNE_QUICK_TEST_BUILD)
    return()
  endif()
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-Og>
                                           $<$<CONFIG:RelWithDebInfo>:-g1>)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KESTRUNE_TEST_UNITY_BATCH})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()
