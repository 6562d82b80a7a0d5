# kiveu_warnings: the warning set every target of the project compiles with,
# and the sanitizers that KIV_SANITIZE chooses.
include(KivSanitizers)
add_library(kiveu_warnings INTERFACE)
target_link_libraries(kiveu_warnings INTERFACE kiveu_sanitizers)

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(kiveu_warnings INTERFACE
        -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
        -Wcast-qual -Wformat=2 -Wundef
        $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual>
        $<$<BOOL:${KIV_WARNINGS_AS_ERRORS}>:-Werror>)
elseif(MSVC)
    target_compile_options(kiveu_warnings INTERFACE /W4 $<$<BOOL:${KIV_WARNINGS_AS_ERRORS}>:/WX>)
endif()
