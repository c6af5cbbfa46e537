# The Qt widget layer (skin builder, notifications, language, dialogs) and the custom controls,
# plus their offscreen GUI tests. Nothing here when only the core is built.
if(KESTRUNE_CORE_ONLY)
  return()
endif()

find_package(Qt6 REQUIRED COMPONENTS Widgets Svg Test)
find_package(GTest REQUIRED)
include(GoogleTest)

file(GLOB KESTRUNE_UI_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/ui/*.cpp ${CMAKE_SOURCE_DIR}/ui/*.h
  ${CMAKE_SOURCE_DIR}/controls/*.cpp ${CMAKE_SOURCE_DIR}/controls/*.h)
add_library(kestrune_ui STATIC ${KESTRUNE_UI_SOURCES})
set_target_properties(kestrune_ui PROPERTIES AUTOMOC ON)
target_include_directories(kestrune_ui PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(kestrune_ui PUBLIC kestrune_core Qt6::Widgets Qt6::Svg)
add_dependencies(kestrune_ui kestrune_data)

file(GLOB KESTRUNE_GUI_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/gui/*.cpp)
if(KESTRUNE_GUI_TEST_SOURCES)
  add_executable(test_gui ${KESTRUNE_GUI_TEST_SOURCES})
  kestrune_test_code(test_gui)
  target_link_libraries(test_gui PRIVATE kestrune_ui Qt6::Test GTest::gtest GTest::gmock)
  target_include_directories(test_gui PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(test_gui PRIVATE
    KESTRUNE_SOURCE_DIR="${CMAKE_SOURCE_DIR}" KESTRUNE_BINARY_DIR="${CMAKE_BINARY_DIR}")
  add_dependencies(test_gui kestrune_data)
  gtest_discover_tests(test_gui DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KESTRUNE_DATA_DIR=${KESTRUNE_BUILD_DATA_DIR}" TIMEOUT 300)
endif()
