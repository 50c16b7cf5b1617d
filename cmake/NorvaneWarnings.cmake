# norvane_warnings(<target>): the project's warning set, errors with NORVANE_WERROR.
function(norvane_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${NORVANE_WERROR}>:/WX>)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
      $<$<BOOL:${NORVANE_WERROR}>:-Werror>)
  endif()
endfunction()
