# Faulty audio libraries for test_headset, each in its own program-data-like folder:
#     <build>/testlibs/<variant>/libosConfLib.so
set(_variant_src ${CMAKE_CURRENT_LIST_DIR}/variants/osconf_variant.cpp)
set(_variant_targets)
foreach(_v initfails fewfeatures noproperty)
  add_library(osconf_variant_${_v} SHARED ${_variant_src})
  target_include_directories(osconf_variant_${_v} PRIVATE ${CMAKE_SOURCE_DIR})
  set_target_properties(osconf_variant_${_v} PROPERTIES
    OUTPUT_NAME osConfLib
    CXX_VISIBILITY_PRESET hidden
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/testlibs/${_v})
  list(APPEND _variant_targets osconf_variant_${_v})
endforeach()
target_compile_definitions(osconf_variant_initfails PRIVATE VARIANT_INIT_RESULT=5)
target_compile_definitions(osconf_variant_fewfeatures PRIVATE "VARIANT_FEATURES=\"131072,0,0\"")
target_compile_definitions(osconf_variant_noproperty PRIVATE VARIANT_NO_PROPERTY)
# test_headset is defined later (tests/); add the dependency once every target exists.
function(_kestrune_headset_test_deps)
  if(TARGET test_headset)
    add_dependencies(test_headset ${ARGN})
  endif()
endfunction()
cmake_language(DEFER CALL _kestrune_headset_test_deps ${_variant_targets} osConfLib)
