# The build's description: one source for GetKivVersion and the Windows
# version resource. Texts are cache variables so that a maker can set them.
set(KIV_PRODUCT_NAME "KIV" CACHE STRING "productName of the version record")
set(KIV_VERSION_STRING
    "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}${PROJECT_VERSION_PATCH}x${PROJECT_VERSION_TWEAK}, EndUser, Release"
    CACHE STRING "productVersionString and fileVersionString of the version record")
set(KIV_ORIGINAL_FILE_NAME "KIV.DLL" CACHE STRING "originalFileName of the version record")
set(KIV_INTERNAL_NAME "KIV" CACHE STRING "internalName of the version record")
set(KIV_LOCALE "en-US" CACHE STRING "locale of the version record")
set(KIV_COMPANY_NAME "Tarvo" CACHE STRING "companyName of the version record")
set(KIV_DESCRIPTION "KIV Dynamic Library" CACHE STRING "description of the version record")
set(KIV_COPYRIGHT "Copyright (C) 2026 Tarvo" CACHE STRING "copyright of the version record")
set(KIV_FILE_BUILD_TYPE 128 CACHE STRING "fileBuildType of the version record")

function(kiv_check_text name width)
    string(LENGTH "${${name}}" length)
    if(NOT length LESS width)
        message(FATAL_ERROR "${name} is ${length} characters; it must be shorter than ${width}")
    endif()
    # Escaped for a C string literal.
    string(REPLACE "\\" "\\\\" escaped "${${name}}")
    string(REPLACE "\"" "\\\"" escaped "${escaped}")
    set(${name}_ESCAPED "${escaped}" PARENT_SCOPE)
endfunction()

foreach(text KIV_PRODUCT_NAME KIV_VERSION_STRING KIV_ORIGINAL_FILE_NAME KIV_INTERNAL_NAME
             KIV_COMPANY_NAME KIV_DESCRIPTION KIV_COPYRIGHT)
    kiv_check_text(${text} 256)
endforeach()
kiv_check_text(KIV_LOCALE 8)

if(NOT KIV_FILE_BUILD_TYPE MATCHES "^[0-9]+$")
    message(FATAL_ERROR "KIV_FILE_BUILD_TYPE must be a non-negative integer")
endif()

set(KIV_GENERATED_DIR "${PROJECT_BINARY_DIR}/generated")
configure_file("${PROJECT_SOURCE_DIR}/src/frame/version_config.hpp.in"
               "${KIV_GENERATED_DIR}/kiv_version_config.hpp" @ONLY)
