# KIV_SANITIZE: the sanitizers every target is built with, as clang's
# -fsanitize= takes them (address,undefined / thread / fuzzer-no-link,...).
# kiveu_sanitizers carries them; kiveu_warnings, which every target of the
# project links, passes them on.
set(KIV_SANITIZE "" CACHE STRING "Sanitizers for every target, as -fsanitize= takes them (empty: none)")

set(KIV_SANITIZER_FLAGS "")
if(KIV_SANITIZE)
    set(KIV_SANITIZER_FLAGS -fsanitize=${KIV_SANITIZE} -fno-omit-frame-pointer)
    if(KIV_SANITIZE MATCHES "undefined")
        list(APPEND KIV_SANITIZER_FLAGS -fno-sanitize-recover=all)
    endif()
endif()

add_library(kiveu_sanitizers INTERFACE)
target_compile_options(kiveu_sanitizers INTERFACE ${KIV_SANITIZER_FLAGS})
target_link_options(kiveu_sanitizers INTERFACE ${KIV_SANITIZER_FLAGS})

# KIV_COVERAGE: gcc's line and branch counters in every target, for
# scripts/coverage.sh (the `coverage` preset).
option(KIV_COVERAGE "Build every target with gcc's coverage counters" OFF)
if(KIV_COVERAGE)
    target_compile_options(kiveu_sanitizers INTERFACE --coverage -fprofile-update=atomic)
    target_link_options(kiveu_sanitizers INTERFACE --coverage)
    list(APPEND KIV_SANITIZER_FLAGS --coverage)
endif()
