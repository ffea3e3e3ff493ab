# vem_host_program(TARGET ICON): nothing to add to a POSIX executable.
function(vem_host_program target icon)
endfunction()
