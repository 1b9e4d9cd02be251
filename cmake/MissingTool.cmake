# tamarell_missing_tool(TEXT): a tool that some tests need is missing. On a
# developer's machine those tests are left out with a warning; under CI
# (the CI environment variable set) tests must never vanish quietly, so the
# configuration fails instead.
function(tamarell_missing_tool text)
  if(DEFINED ENV{CI} AND NOT "$ENV{CI}" STREQUAL "" AND NOT "$ENV{CI}" STREQUAL "false")
    message(FATAL_ERROR "${text} (CI is set: install it with scripts/setup.sh)")
  endif()
  message(WARNING "${text}")
endfunction()
