# Header-only libraries of the build machine for a cross build. A cross
# build finds none of the host's packages, and the host's /usr/include must
# never reach the cross compiler's include path (its C++ headers would
# shadow the target's). So only the library's own header folder is copied
# into the build tree and offered, from there, as an imported target.
#
#   kiv_import_host_headers(TARGET HEADER FOLDER)
# e.g. kiv_import_host_headers(CLI11::CLI11 CLI/CLI.hpp CLI) copies
# /usr/include/CLI to <build>/host-headers/CLI.
function(kiv_import_host_headers target header folder)
    string(MAKE_C_IDENTIFIER "KIV_HOST_${folder}_INCLUDE_DIR" variable)
    find_path(${variable} ${header} PATHS /usr/include /usr/local/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    if(NOT ${variable})
        message(FATAL_ERROR "${header} is not on this machine (scripts/install-deps.sh tool installs it)")
    endif()
    set(copy "${PROJECT_BINARY_DIR}/host-headers")
    file(COPY "${${variable}}/${folder}" DESTINATION "${copy}")
    add_library(${target} INTERFACE IMPORTED GLOBAL)
    set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${copy}")
endfunction()
