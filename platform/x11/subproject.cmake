# Global input capture on X11 (XInput2 raw events to observe, a keyboard grab to consume). A
# library of its own: X11 stays out of the core; the program and kestrunectl link it.
find_package(X11 REQUIRED)
if(NOT X11_Xi_FOUND)
  message(FATAL_ERROR "the XInput2 development files (libxi-dev) are needed for the input capture")
endif()
add_library(kestrune_x11capture STATIC ${CMAKE_SOURCE_DIR}/platform/x11/x11capture.cpp)
target_link_libraries(kestrune_x11capture PUBLIC kestrune_core X11::X11 X11::Xi)
target_link_libraries(kestrunectl PRIVATE kestrune_x11capture)
