# Code that only the tests build (the test programs, their helpers, the fuzz seed drivers) is built
# for a quick build, not for speed: most of a cold `make test` went into compiling GoogleTest-heavy
# test files at -O2 -g. The code under test (the core libraries, the emulator, kestrunectl, the
# window classes) and the benchmarks keep the build type's own flags, exactly as users get them.
#
#   kestrune_test_code(TARGET)
#     - optimised builds (RelWithDebInfo, Release): the target's own files at -Og (optimised for
#       debugging; half the compile time of -O2 for a test file) with line-only debug info (-g1:
#       enough for a debugger's or a sanitizer's backtrace with file and line).
option(KESTRUNE_QUICK_TEST_BUILD "Build test-only code quickly (-Og -g1)" ON)

function(kestrune_test_code target)
  if(NOT KESTRUNE_QUICK_TEST_BUILD)
    return()
  endif()
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-Og>
                                           $<$<CONFIG:RelWithDebInfo>:-g1>)
endfunction()
