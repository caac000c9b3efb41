# Flags for the library's own code: the C++ dialect and restrictions of platform builds
# of that era, warnings as errors, and nothing visible unless exported on purpose.
function(zelolun_library_flags target)
  set_target_properties(${target} PROPERTIES
    CXX_STANDARD 11
    CXX_EXTENSIONS OFF
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -fno-exceptions -fno-rtti)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# Tests, tools and stand-ins: modern C++, still warnings as errors.
function(zelolun_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()
