# Run by CPack after it has installed the Windows release into its staging
# folder and before it zips it: builds the example MSI from the staged
# kiveu_msi.dll, and signs every DLL, EXE and MSI there when a certificate
# is configured (scripts/sign-windows.sh; the DLLs before the MSI that
# carries one).
set(stage "${CPACK_TEMPORARY_DIRECTORY}")
if(NOT EXISTS "${stage}/bin/kiveu.dll")
    message(FATAL_ERROR "prepare_zip: no bin/kiveu.dll in ${stage}")
endif()
set(sign "${CPACK_KIV_SOURCE_DIR}/scripts/sign-windows.sh")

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
