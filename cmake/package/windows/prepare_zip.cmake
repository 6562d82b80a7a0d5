# Run by CPack after it has installed the Windows release into its staging
# folder and before it zips it: adds what other builds make (the
# all-platform jar, the sample database beside the examples and the MSI),
# renders the pages a Windows user needs into docs/*.html, builds the
# example MSI from the staged kiveu_msi.dll, and signs every DLL, EXE and
# MSI there when a certificate is configured (scripts/sign-windows.sh; the
# DLLs before the MSI that carries one).
#
# scripts/release-windows.sh names the other builds' files:
#   KIV_ZIP_ALL_PLATFORM_JAR   kiveu-<version>-all.jar (scripts/all-platform-jar.sh)
#   KIV_ZIP_SAMPLE_DATABASE    examples/products.json built by kivtool
set(stage "${CPACK_TEMPORARY_DIRECTORY}")
if(NOT EXISTS "${stage}/bin/kiveu.dll")
    message(FATAL_ERROR "prepare_zip: no bin/kiveu.dll in ${stage}")
endif()
set(source "${CPACK_KIV_SOURCE_DIR}")
set(sign "${source}/scripts/sign-windows.sh")

foreach(variable KIV_ZIP_ALL_PLATFORM_JAR KIV_ZIP_SAMPLE_DATABASE)
    if(NOT EXISTS "$ENV{${variable}}")
        message(FATAL_ERROR "prepare_zip: ${variable} names no file ('$ENV{${variable}}'); "
                            "scripts/release-windows.sh builds the zips with the files they take from other builds")
    endif()
endforeach()
file(COPY "$ENV{KIV_ZIP_ALL_PLATFORM_JAR}" DESTINATION "${stage}/share/java")
configure_file("$ENV{KIV_ZIP_SAMPLE_DATABASE}" "${stage}/examples/products.sif" COPYONLY)
configure_file("$ENV{KIV_ZIP_SAMPLE_DATABASE}" "${stage}/examples/msi/products.sif" COPYONLY)

# The pages, as HTML a browser shows without a Markdown viewer: GitHub's
# Markdown (its tables) by cmark-gfm, in a page of their own; a link to
# another of them leads to its .html.
find_program(KIV_CMARK_GFM cmark-gfm)
if(NOT KIV_CMARK_GFM)
    message(FATAL_ERROR "prepare_zip: no cmark-gfm (scripts/install-deps.sh release installs it)")
endif()
set(pages docs/windows.md docs/java.md docs/kivtool.md docs/file-reading.md docs/compatibility.md CHANGELOG.md)
file(MAKE_DIRECTORY "${stage}/docs")
foreach(page IN LISTS pages)
    execute_process(COMMAND "${KIV_CMARK_GFM}" --to html --extension table --extension autolink "${source}/${page}"
        OUTPUT_VARIABLE body RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "prepare_zip: cmark-gfm failed on ${page}")
    endif()
    string(REGEX REPLACE "href=\"(\\.\\./)?(docs/)?([A-Za-z-]+)\\.md\"" "href=\"\\3.html\"" body "${body}")
    string(REPLACE "href=\"CHANGELOG.html\"" "href=\"changelog.html\"" body "${body}")
    file(STRINGS "${source}/${page}" title LIMIT_COUNT 1 REGEX "^# ")
    string(REGEX REPLACE "^# " "" title "${title}")
    get_filename_component(name "${page}" NAME_WE)
    string(TOLOWER "${name}" name)
    file(WRITE "${stage}/docs/${name}.html" "<!DOCTYPE html>
<html lang=\"en\">
<head>
<meta charset=\"utf-8\">
<title>${title}</title>
<style>
body { font-family: sans-serif; max-width: 52em; margin: 2em auto; padding: 0 1em; line-height: 1.45; }
pre { background: #f4f4f4; padding: 0.6em; overflow-x: auto; }
table { border-collapse: collapse; }
th, td { border: 1px solid #ccc; padding: 0.25em 0.5em; vertical-align: top; text-align: left; }
</style>
</head>
<body>
${body}</body>
</html>
")
endforeach()

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        list(JOIN ARGN " " command)
        message(FATAL_ERROR "prepare_zip: failed (${status}): ${command}")
    endif()
endfunction()

set(signing FALSE)
if(DEFINED ENV{KIV_SIGN_PKCS12} OR DEFINED ENV{KIV_SIGN_CERT})
    set(signing TRUE)
else()
    message(STATUS "No certificate configured (KIV_SIGN_PKCS12, or KIV_SIGN_CERT and KIV_SIGN_KEY): the zip is unsigned")
endif()
file(GLOB binaries "${stage}/bin/*.dll" "${stage}/bin/*.exe")
if(signing)
    run(bash "${sign}" ${binaries})
endif()
if(EXISTS "${stage}/bin/kiveu_msi.dll")
    set(msi "${stage}/examples/msi/kiveu-example.msi")
    run(bash "${stage}/examples/msi/build-example.sh" "${stage}/bin/kiveu_msi.dll" "${msi}" "${CPACK_KIV_MSI_ARCH}")
    if(signing)
        run(bash "${sign}" "${msi}")
    endif()
endif()
