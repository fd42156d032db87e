# Warnings and sanitizers for the project's own targets (not for third-party sources).
function(orvexa_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(ORVEXA_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=${ORVEXA_SANITIZE} -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=${ORVEXA_SANITIZE})
  endif()
endfunction()

if(ORVEXA_SANITIZE)
  # Everything linked into a sanitized program must be instrumented alike.
  add_compile_options(-fsanitize=${ORVEXA_SANITIZE} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${ORVEXA_SANITIZE})
  if(ORVEXA_SANITIZE MATCHES "thread" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # g++ warns at every Asio handler that the race detector cannot see its fences; the
    # warning is the same each time and says nothing about our code.
    add_compile_options(-Wno-tsan)
  endif()
endif()
