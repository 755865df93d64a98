# Warnings and sanitizers for the project's own targets.
option(LUMORA_WERROR "Treat warnings in the project's own code as errors (scripts/test.sh turns it on)" OFF)

function(lumora_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(LUMORA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(LUMORA_SANITIZE STREQUAL "thread")
    target_compile_options(${target} PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
    target_compile_definitions(${target} PRIVATE LUMORA_NO_TARGET_CLONES)
    target_link_options(${target} PRIVATE -fsanitize=thread)
  elseif(LUMORA_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
                                             -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()
