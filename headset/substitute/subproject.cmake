# The substitute headset audio library, built in every configuration (also KESTRUNE_CORE_ONLY)
# into the program data folder where the headset binding looks for it:
#     <data>/SDK/<arch>/substitute/libosConfLib.so
# <arch> follows the processor names the binding uses (headset/audiolibrary.cpp).
set(_osconf_arch ${CMAKE_SYSTEM_PROCESSOR})
if(_osconf_arch MATCHES "^(i.86)$")
  set(_osconf_arch x86)
elseif(_osconf_arch MATCHES "^(arm64|ARM64)$")
  set(_osconf_arch aarch64)
elseif(_osconf_arch MATCHES "^arm")
  set(_osconf_arch arm)
endif()
set(KESTRUNE_OSCONF_ARCH ${_osconf_arch})

add_library(osConfLib SHARED ${CMAKE_CURRENT_LIST_DIR}/osconf_substitute.cpp)
target_link_libraries(osConfLib PRIVATE kestrune_core)
# Only the library's own entry points are exported; the core it is built from stays private.
set_target_properties(osConfLib PROPERTIES
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON
  LIBRARY_OUTPUT_DIRECTORY ${KESTRUNE_BUILD_DATA_DIR}/SDK/${KESTRUNE_OSCONF_ARCH}/substitute)
target_link_options(osConfLib PRIVATE -Wl,--exclude-libs,ALL -Wl,--no-undefined)
# The data target is defined after the sub-projects; everything that needs the data folder
# (tests, programs) then finds the library in place.
cmake_language(DEFER CALL add_dependencies kestrune_data osConfLib)
install(TARGETS osConfLib LIBRARY DESTINATION share/kestrune/SDK/${KESTRUNE_OSCONF_ARCH}/substitute)
