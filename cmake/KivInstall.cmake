# What `cmake --install` puts in place: the header, the library (with its
# version and SONAME on Linux), kiveu.jar, kivtool, a CMake package giving
# kiveu::kiveu, and a pkg-config file.
include(CMakePackageConfigHelpers)

set(KIV_CMAKE_PACKAGE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/kiveu")

install(TARGETS kiveu EXPORT kiveuTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_COMPONENT Development
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES "${PROJECT_SOURCE_DIR}/include/kiveu.h" DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT kiveuTargets NAMESPACE kiveu:: DESTINATION ${KIV_CMAKE_PACKAGE_DIR})

set(KIV_PACKAGE_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
configure_package_config_file("${PROJECT_SOURCE_DIR}/cmake/package/kiveuConfig.cmake.in"
    "${PROJECT_BINARY_DIR}/package/kiveuConfig.cmake"
    INSTALL_DESTINATION ${KIV_CMAKE_PACKAGE_DIR}
    PATH_VARS KIV_PACKAGE_LIBDIR)
write_basic_package_version_file("${PROJECT_BINARY_DIR}/package/kiveuConfigVersion.cmake"
    COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/package/kiveuConfig.cmake"
              "${PROJECT_BINARY_DIR}/package/kiveuConfigVersion.cmake"
    DESTINATION ${KIV_CMAKE_PACKAGE_DIR})

if(WIN32)
    # For Microsoft's toolchain: kiveu.lib, and the module definition it and
    # libkiveu.dll.a are made from. The examples come along (the release zip
    # is this install; its sample database, the all-platform jar and the
    # pages are added when it is packed: cmake/package/windows/prepare_zip.cmake).
    if(KIV_MSVC_IMPORT_LIBRARY)
        install(FILES "${KIV_MSVC_IMPORT_LIBRARY}" DESTINATION ${CMAKE_INSTALL_LIBDIR})
    endif()
    install(FILES "${KIV_DEF_FILE}" DESTINATION ${CMAKE_INSTALL_LIBDIR})
    install(FILES "${PROJECT_SOURCE_DIR}/examples/lookup_product.c" "${PROJECT_SOURCE_DIR}/examples/products.json"
            DESTINATION examples)
    # NSIS installers are 32-bit programs: they load the 32-bit DLL only.
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
        install(DIRECTORY "${PROJECT_SOURCE_DIR}/examples/nsis" DESTINATION examples)
    endif()
    # A short README for Windows users of this width (the door to the pages
    # the release zip renders into docs/), and the notices of what is linked
    # in statically.
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
        set(KIV_WINDOWS_NAME "64-bit Windows (x64)")
        set(KIV_WINDOWS_PROCESSES "64-bit processes: a 64-bit JVM, an x64 MSI custom action, a 64-bit installer engine")
        set(KIV_WINDOWS_OTHER_ZIP win32)
        set(KIV_WINDOWS_NSIS_FILES "")
        set(KIV_WINDOWS_NSIS_TEXT "\nNSIS installers are 32-bit programs: they need the win32 zip's DLL.\n")
        set(KIV_MSI_ARCH x64)
        set(KIV_PROGRAM_FILES ProgramFiles64Folder)
        set(KIV_WIN64 yes)
    else()
        set(KIV_WINDOWS_NAME "32-bit Windows (x86)")
        set(KIV_WINDOWS_PROCESSES "32-bit processes: NSIS installers, a 32-bit JVM, an x86 MSI custom action")
        set(KIV_WINDOWS_OTHER_ZIP win64)
        set(KIV_WINDOWS_NSIS_FILES "\nexamples\\nsis\\kiveu-example.nsi  the NSIS example installer")
        file(READ "${PROJECT_SOURCE_DIR}/cmake/package/windows/nsis.txt" KIV_WINDOWS_NSIS_TEXT)
        set(KIV_MSI_ARCH x86)
        set(KIV_PROGRAM_FILES ProgramFilesFolder)
        set(KIV_WIN64 no)
    endif()
    # Every line ends in CR LF, the text put in included: configure_file's
    # NEWLINE_STYLE converts only the template's own line ends.
    configure_file("${PROJECT_SOURCE_DIR}/cmake/package/windows/README.txt.in"
                   "${PROJECT_BINARY_DIR}/package/README.lf.txt" @ONLY NEWLINE_STYLE UNIX)
    file(READ "${PROJECT_BINARY_DIR}/package/README.lf.txt" kiv_readme)
    string(REPLACE "\r\n" "\n" kiv_readme "${kiv_readme}")
    string(REPLACE "\n" "\r\n" kiv_readme "${kiv_readme}")
    set(kiv_readme_file "${PROJECT_BINARY_DIR}/package/README.txt")
    set(kiv_readme_before "")
    if(EXISTS "${kiv_readme_file}")
        file(READ "${kiv_readme_file}" kiv_readme_before)
    endif()
    if(NOT kiv_readme_before STREQUAL kiv_readme)   # written only when it changes
        file(WRITE "${kiv_readme_file}" "${kiv_readme}")
    endif()
    install(FILES "${PROJECT_BINARY_DIR}/package/README.txt"
                  "${PROJECT_SOURCE_DIR}/cmake/package/windows/THIRD-PARTY-NOTICES.txt"
            DESTINATION .)
else()
    # The prefix is the one given to `cmake --install --prefix`, not the one
    # configured: the file is written at install time.
    install(CODE "
        set(CMAKE_INSTALL_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
        set(CMAKE_INSTALL_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
        set(CMAKE_INSTALL_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
        set(PROJECT_DESCRIPTION \"${PROJECT_DESCRIPTION}\")
        set(PROJECT_VERSION \"${PROJECT_VERSION}\")
        configure_file(\"${PROJECT_SOURCE_DIR}/cmake/package/kiveu.pc.in\"
            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/kiveu.pc\" @ONLY)
        message(STATUS \"Installing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/kiveu.pc\")
    ")
endif()

if(TARGET kiveu_jar AND WIN32)
    # The versioned jar alone: a zip unpacked on Windows turns a symbolic
    # link into a small text file.
    get_target_property(kiv_jar_file kiveu_jar JAR_FILE)
    install(FILES "${kiv_jar_file}" DESTINATION ${CMAKE_INSTALL_DATADIR}/java)
elseif(TARGET kiveu_jar)
    install_jar(kiveu_jar DESTINATION ${CMAKE_INSTALL_DATADIR}/java)
endif()

if(TARGET kivtool)
    # Finds the library beside it in the installed tree.
    set_target_properties(kivtool PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
    install(TARGETS kivtool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    if(NOT WIN32)
        install(FILES ${PROJECT_SOURCE_DIR}/tools/kivtool/kivtool.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
        install(FILES ${PROJECT_SOURCE_DIR}/tools/kivtool/kivtool.bash
                DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME kivtool)
    endif()
endif()
