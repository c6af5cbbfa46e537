# The program: a static library of the window classes (so tests can link them) and the executable.
if(NOT KESTRUNE_CORE_ONLY AND TARGET kestrune_ui)
  find_package(Qt6 REQUIRED COMPONENTS Widgets Network DBus)
  file(GLOB SHELL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/shell/*.cpp ${CMAKE_SOURCE_DIR}/shell/pages/*.cpp
       ${CMAKE_SOURCE_DIR}/shell/panels/*.cpp)
  list(FILTER SHELL_SOURCES EXCLUDE REGEX "/shell/main\\.cpp$")
  if(SHELL_SOURCES)
    add_library(kestrune_shell STATIC ${SHELL_SOURCES})
    set_target_properties(kestrune_shell PROPERTIES AUTOMOC ON)
    target_link_libraries(kestrune_shell PUBLIC kestrune_ui kestrune_core kestrune_sim kestrune_linux
                          Qt6::Widgets Qt6::Network Qt6::DBus)
    # Key capture and macro recording on the desktop (platform/x11).
    target_link_libraries(kestrune_shell PUBLIC kestrune_x11capture)
    if(EXISTS ${CMAKE_SOURCE_DIR}/shell/main.cpp)
      add_executable(kestrune ${CMAKE_SOURCE_DIR}/shell/main.cpp)
      set_target_properties(kestrune PROPERTIES AUTOMOC ON)
      target_link_libraries(kestrune PRIVATE kestrune_shell)
      add_dependencies(kestrune kestrune_data)

      # End to end: the program under its own Xvfb, driven by xdotool and kestrunectl, with
      # screenshots in build/screenshots/. Skipped (status 77) without xvfb-run, xdotool or
      # ImageMagick; alone on the machine so that its waits are not starved by other tests.
      add_test(NAME e2e COMMAND ${CMAKE_SOURCE_DIR}/scripts/e2e.sh ${CMAKE_BINARY_DIR})
      set_tests_properties(e2e PROPERTIES LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 300 RUN_SERIAL TRUE)

      # End-to-end tests driven through the accessibility tree: one ctest case per
      # tests/e2e/test_*.py, each in an X server, a session bus and an accessibility bus of its own.
      file(GLOB E2E_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/e2e/test_*.py)
      foreach(test ${E2E_TESTS})
        get_filename_component(test_name ${test} NAME_WE)
        string(REGEX REPLACE "^test_" "" test_name ${test_name})
        add_test(NAME e2e_${test_name} COMMAND ${CMAKE_SOURCE_DIR}/tests/e2e/run.sh ${CMAKE_BINARY_DIR} ${test})
        set_tests_properties(e2e_${test_name} PROPERTIES LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 300 RUN_SERIAL TRUE)
      endforeach()
      # The test X server never refuses a client, not even one connecting as the last one left.
      add_test(NAME e2e_xserver COMMAND ${CMAKE_SOURCE_DIR}/tests/e2e/xserver_check.sh)
      set_tests_properties(e2e_xserver PROPERTIES LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 120 RUN_SERIAL TRUE)
    endif()

    # Offscreen tests of the window classes: tests/shell and tests/shelldevices.
    find_package(GTest REQUIRED)
    include(GoogleTest)
    foreach(dir shell shelldevices)
      file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${dir}/*.cpp)
      if(srcs)
        add_executable(test_${dir} ${srcs})
        kestrune_test_code(test_${dir})
        set_target_properties(test_${dir} PROPERTIES AUTOMOC ON)
        target_link_libraries(test_${dir} PRIVATE kestrune_shell kestrune_testcommon)
        add_dependencies(test_${dir} kestrune_data)
        if(TARGET kestrune)
          add_dependencies(test_${dir} kestrune kestrunectl)  # started as second processes
        endif()
        gtest_discover_tests(test_${dir} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
          PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KESTRUNE_DATA_DIR=${KESTRUNE_BUILD_DATA_DIR}" TIMEOUT 300)
      endif()
    endforeach()
  endif()
endif()
