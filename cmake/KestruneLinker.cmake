# Links with lld when the compiler can use it (else gold, which comes with binutils): a build links
# some thirty programs against the same debug-heavy static libraries, and GNU ld spends seconds on
# each. The programs come out the same; KESTRUNE_LINKER=default keeps the compiler's own linker.
set(KESTRUNE_LINKER auto CACHE STRING "Linker: auto (lld, else gold, else the default), lld, gold or default")
set_property(CACHE KESTRUNE_LINKER PROPERTY STRINGS auto lld gold default)

include(CheckLinkerFlag)
if(KESTRUNE_LINKER STREQUAL "auto")
  check_linker_flag(CXX -fuse-ld=lld KESTRUNE_HAVE_LLD)
  if(KESTRUNE_HAVE_LLD)
    set(_kestrune_ld lld)
  else()
    check_linker_flag(CXX -fuse-ld=gold KESTRUNE_HAVE_GOLD)
    if(KESTRUNE_HAVE_GOLD)
      set(_kestrune_ld gold)
    endif()
  endif()
elseif(NOT KESTRUNE_LINKER STREQUAL "default")
  set(_kestrune_ld ${KESTRUNE_LINKER})
endif()
if(_kestrune_ld)
  add_link_options(-fuse-ld=${_kestrune_ld})
  message(STATUS "Linking with ${_kestrune_ld}")
endif()
