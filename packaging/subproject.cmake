# Installing the program (`cmake --install build`) and its Debian package (`cpack -G DEB` in build/).
#   <prefix>/bin                          kestrune, kestrunectl
#   <prefix>/share/kestrune               DefaultData, skin (and Font, SDK) — found from the binaries' prefix
#   <prefix>/share/applications, metainfo, icons/hicolor (scalable and 16..256 px)
#   <prefix>/lib/udev/rules.d             the hidraw access rule (KESTRUNE_UDEV_RULES_DIR)
#   <prefix>/share/man/man1, bash-completion
include(GNUInstallDirs)
set(KESTRUNE_APP_ID com.kestrune.Configurator)
set(KESTRUNE_ICON_SIZES 16 22 24 32 48 64 128 256)
set(KESTRUNE_UDEV_RULES_DIR "lib/udev/rules.d" CACHE STRING
    "Where the udev rule is installed (relative: below the install prefix)")
set(_kestrune_pkg ${CMAKE_CURRENT_LIST_DIR})
set(_kestrune_datadir ${CMAKE_INSTALL_DATADIR}/kestrune)

install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/DefaultData DESTINATION ${_kestrune_datadir})
if(EXISTS ${CMAKE_SOURCE_DIR}/data/Font)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/Font DESTINATION ${_kestrune_datadir})
endif()
install(DIRECTORY ${CMAKE_SOURCE_DIR}/skin/ DESTINATION ${_kestrune_datadir}/skin)
install(FILES ${CMAKE_SOURCE_DIR}/data/udev/60-kestrune.rules DESTINATION ${KESTRUNE_UDEV_RULES_DIR})
install(FILES ${_kestrune_pkg}/${KESTRUNE_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${_kestrune_pkg}/${KESTRUNE_APP_ID}.metainfo.xml ${CMAKE_BINARY_DIR}/packaging/${KESTRUNE_APP_ID}.metainfo.xml
               @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${KESTRUNE_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_SOURCE_DIR}/skin/common/appicon.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME kestrune.svg)
install(FILES ${_kestrune_pkg}/kestrunectl.bash-completion DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME kestrunectl)

# The manual page of kestrunectl comes from the program itself, so it lists the verbs it has.
set(_kestrune_man ${CMAKE_BINARY_DIR}/packaging/kestrunectl.1)
add_custom_command(OUTPUT ${_kestrune_man}.gz
  COMMAND $<TARGET_FILE:kestrunectl> --man > ${_kestrune_man}
  COMMAND gzip -9nf ${_kestrune_man}
  DEPENDS kestrunectl VERBATIM
  COMMENT "Writing the kestrunectl manual page")
add_custom_target(kestrune_manpage ALL DEPENDS ${_kestrune_man}.gz)
install(FILES ${_kestrune_man}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The square icon in the theme's pixel sizes, drawn from its SVG (Qt's SVG renderer).
if(NOT KESTRUNE_CORE_ONLY)
  find_package(Qt6 REQUIRED COMPONENTS Gui Svg)
  add_executable(kestrune_iconrender ${_kestrune_pkg}/iconrender.cpp)
  target_link_libraries(kestrune_iconrender PRIVATE Qt6::Gui Qt6::Svg)
  set(_kestrune_icons)
  foreach(size ${KESTRUNE_ICON_SIZES})
    list(APPEND _kestrune_icons ${CMAKE_BINARY_DIR}/icons/hicolor/${size}x${size}/apps/kestrune.png)
  endforeach()
  add_custom_command(OUTPUT ${_kestrune_icons}
    COMMAND kestrune_iconrender ${CMAKE_SOURCE_DIR}/skin/common/appicon.svg ${CMAKE_BINARY_DIR}/icons/hicolor
            ${KESTRUNE_ICON_SIZES}
    DEPENDS kestrune_iconrender ${CMAKE_SOURCE_DIR}/skin/common/appicon.svg VERBATIM
    COMMENT "Drawing the program icon")
  add_custom_target(kestrune_icons ALL DEPENDS ${_kestrune_icons})
  install(DIRECTORY ${CMAKE_BINARY_DIR}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
endif()

# The programs are defined by later sub-projects.
function(_kestrune_install_programs)
  foreach(program kestrune kestrunectl)
    if(TARGET ${program})
      install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
  endforeach()
endfunction()
cmake_language(DEFER CALL _kestrune_install_programs)

# Debian package: `cd build && cpack` gives kestrune_<version>_<arch>.deb. The libraries it needs
# come from dpkg-shlibdeps; fonts are Debian's: Noto CJK draws the Chinese language file (and any
# text in the skin's CJK families), DejaVu everything else.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrune)
set(CPACK_PACKAGE_VENDOR Kestrune)
set(CPACK_PACKAGE_CONTACT "Kestrune Configurator developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configuration program for Kestrune keyboards, mice and headsets")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "configuration program for Kestrune keyboards, mice and headsets\n"
    "Sets up the Kestrune family of gaming peripherals over USB HID: key assignments,\n"
    "lighting, macros, mouse resolution stages and recoil patterns, and the headset's\n"
    "audio effects. Includes the kestrunectl command-line tool and the udev rule that\n"
    "lets the logged-in user reach the devices.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libcurl4: opened at run time for the update service, so the library scan does not see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4, fonts-noto-cjk, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${_kestrune_pkg}/debian/postinst;${_kestrune_pkg}/debian/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/package)
include(CPack)

# The package is built and its contents checked with the tests (label "package").
find_program(KESTRUNE_DPKG_DEB dpkg-deb)
if(KESTRUNE_DPKG_DEB AND NOT KESTRUNE_CORE_ONLY)
  add_test(NAME package COMMAND ${_kestrune_pkg}/check-package.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(package PROPERTIES LABELS package SKIP_RETURN_CODE 77 TIMEOUT 240)
endif()

# The program on a Wayland compositor (weston's headless back end), without a tray host.
if(NOT KESTRUNE_CORE_ONLY)
  add_test(NAME wayland COMMAND ${_kestrune_pkg}/wayland-check.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(wayland PROPERTIES LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 120 RUN_SERIAL TRUE)
endif()
