# Warnings for our own targets: call nomvex_warnings(target).
function(nomvex_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
endfunction()
