# Installation and the two Debian packages, built from the normal build with
#   cmake --build build --target package
# tickora-converter: the wizard, tickora-migrate, their data (language files with their flags,
# the optional skin), desktop entry, icons, AppStream metadata and man pages.
# tickora-converter-tools: meridan-sim, zrk-sqlserver-sim and zrk-sample-db with their man pages.
#
# The programs look for their data in ../share/tickora-converter/ when installed in bin/, and
# beside themselves otherwise (engine/vel_programfolders). The man pages are written by help2man
# from the built programs' --help and --version, with the extra sections of packaging/man/*.h2m,
# so that a changed option reaches its page in the next build.

set(TICKORA_PACKAGE_MAINTAINER "ZRK Tickora Converter team <tickora-converter@example.com>"
    CACHE STRING "Maintainer field of the Debian packages")
set(TICKORA_VENDOR "ZRK Tickora Converter team" CACHE STRING "Vendor named in the packages")
set(TICKORA_APPSTREAM_ID "org.tickora_converter.TickoraConverter"
    CACHE STRING "AppStream component ID of the wizard")

# The file version of the programs, as FileVersionText(true) shows it.
set(TICKORA_PACKAGE_VERSION ${PROJECT_VERSION}.${TICKORA_VERSION_BUILD})
set(TICKORA_VERSION_TEXT "${PROJECT_VERSION} build ${TICKORA_VERSION_BUILD}")

# One date for the changelog, the AppStream release and the man pages: $SOURCE_DATE_EPOCH, else
# that of the last commit when CMake configures, so that a rebuild writes the same dates.
set(TICKORA_RELEASE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
if(NOT TICKORA_RELEASE_EPOCH)
  execute_process(COMMAND git log -1 --format=%ct
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE TICKORA_RELEASE_EPOCH
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT TICKORA_RELEASE_EPOCH MATCHES "^[0-9]+$")
  string(TIMESTAMP TICKORA_RELEASE_EPOCH "%s" UTC)
endif()
set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${TICKORA_RELEASE_EPOCH})
string(TIMESTAMP TICKORA_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP TICKORA_RELEASE_YEAR "%Y" UTC)
string(TIMESTAMP TICKORA_RELEASE_RFC2822 "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")

find_program(TICKORA_HELP2MAN help2man)
find_program(TICKORA_RSVG_CONVERT rsvg-convert)
find_program(TICKORA_GZIP gzip)
foreach(tool TICKORA_HELP2MAN TICKORA_RSVG_CONVERT TICKORA_GZIP)
  if(NOT ${tool})
    message(FATAL_ERROR "${tool} not found: scripts/bootstrap installs it (or configure with "
                        "-DTICKORA_PACKAGING=OFF)")
  endif()
endforeach()

set(packaging_dir ${PROJECT_SOURCE_DIR}/packaging)
set(staged ${PROJECT_BINARY_DIR}/packaging)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(packaging_outputs "")

# tickora_man_page(program component [VERSION_STRING]): <program>.1.gz from the built program's
# --help, and its --version unless the program has none (VERSION_STRING then says it).
function(tickora_man_page program component)
  cmake_parse_arguments(ARG "VERSION_STRING" "" "" ${ARGN})
  set(include ${packaging_dir}/man/${program}.h2m)
  set(page ${staged}/man/${program}.1)
  set(version_args "")
  if(ARG_VERSION_STRING)
    set(version_args "--version-string=${program} ${TICKORA_VERSION_TEXT}")
  endif()
  # The program is run by its name, as the operator runs it, so that its usage line says so.
  add_custom_command(
    OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${staged}/man
    COMMAND ${CMAKE_COMMAND} -E env "PATH=$<TARGET_FILE_DIR:${program}>:/usr/bin:/bin"
            SOURCE_DATE_EPOCH=${TICKORA_RELEASE_EPOCH} LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen
            ${TICKORA_HELP2MAN} --no-info --section=1 --include=${include} ${version_args}
            --output=${page} ${program}
    COMMAND ${TICKORA_GZIP} -9nf ${page}
    DEPENDS ${program} ${include}
    COMMENT "Writing the man page of ${program}"
    VERBATIM)
  install(FILES ${page}.gz DESTINATION share/man/man1 COMPONENT ${component})
  set(packaging_outputs ${packaging_outputs} ${page}.gz PARENT_SCOPE)
endfunction()

# <file>.gz beside the file, without a time stamp, as Debian keeps its documentation.
function(tickora_gzip_file file)
  add_custom_command(
    OUTPUT ${file}.gz
    COMMAND ${TICKORA_GZIP} -9nkf ${file}
    DEPENDS ${file}
    VERBATIM)
  set(packaging_outputs ${packaging_outputs} ${file}.gz PARENT_SCOPE)
endfunction()

# The programs.
install(TARGETS tickora-migrate RUNTIME DESTINATION bin COMPONENT converter)
tickora_man_page(tickora-migrate converter)
if(TARGET tickora-converter)
  install(TARGETS tickora-converter RUNTIME DESTINATION bin COMPONENT converter)
  tickora_man_page(tickora-converter converter)
endif()
foreach(tool meridan-sim zrk-sqlserver-sim zrk-sample-db)
  install(TARGETS ${tool} RUNTIME DESTINATION bin COMPONENT tools)
  # zrk-sample-db's --version is the schema version it writes; the simulators have none.
  tickora_man_page(${tool} tools VERSION_STRING)
endforeach()

# The programs' data: language files (the flags are inside them) and the optional skin.
file(GLOB language_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/Languages/TickoraConverter_*.mnLang)
install(FILES ${language_files} DESTINATION share/tickora-converter/Languages COMPONENT converter)
if(EXISTS ${PROJECT_SOURCE_DIR}/Skins/MERIDAN.qss)
  install(FILES ${PROJECT_SOURCE_DIR}/Skins/MERIDAN.qss DESTINATION share/tickora-converter/Skins
          COMPONENT converter)
endif()

# Desktop integration of the wizard.
if(TARGET tickora-converter)
  install(FILES ${packaging_dir}/tickora-converter.desktop DESTINATION share/applications
          COMPONENT converter)
  install(FILES ${packaging_dir}/tickora-converter.svg
          DESTINATION share/icons/hicolor/scalable/apps COMPONENT converter)
  foreach(size 16 32 48 64 128 256)
    set(png ${staged}/icons/${size}x${size}/tickora-converter.png)
    add_custom_command(
      OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${staged}/icons/${size}x${size}
      COMMAND ${TICKORA_RSVG_CONVERT} --width=${size} --height=${size} --output=${png}
              ${packaging_dir}/tickora-converter.svg
      DEPENDS ${packaging_dir}/tickora-converter.svg
      VERBATIM)
    list(APPEND packaging_outputs ${png})
    install(FILES ${png} DESTINATION share/icons/hicolor/${size}x${size}/apps COMPONENT converter)
  endforeach()
  configure_file(${packaging_dir}/tickora-converter.metainfo.xml.in
                 ${staged}/${TICKORA_APPSTREAM_ID}.metainfo.xml @ONLY)
  install(FILES ${staged}/${TICKORA_APPSTREAM_ID}.metainfo.xml DESTINATION share/metainfo
          COMPONENT converter)
endif()

# What Debian asks of every package: copyright, changelog, and the reasons for lintian's
# overrides.
configure_file(${packaging_dir}/copyright.in ${staged}/copyright @ONLY)
configure_file(${packaging_dir}/changelog.in ${staged}/changelog @ONLY)
tickora_gzip_file(${staged}/changelog)
foreach(package converter tools)
  if(package STREQUAL converter)
    set(name tickora-converter)
  else()
    set(name tickora-converter-tools)
  endif()
  install(FILES ${staged}/copyright ${staged}/changelog.gz DESTINATION share/doc/${name}
          COMPONENT ${package})
  if(EXISTS ${packaging_dir}/lintian/${name})
    install(FILES ${packaging_dir}/lintian/${name} DESTINATION share/lintian/overrides
            COMPONENT ${package})
  endif()
endforeach()

add_custom_target(packaging ALL DEPENDS ${packaging_outputs})

# CPack: one Debian package per component.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tickora-converter)
set(CPACK_PACKAGE_VENDOR ${TICKORA_VENDOR})
set(CPACK_PACKAGE_VERSION ${TICKORA_PACKAGE_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_COMPONENTS_ALL converter tools)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING IGNORE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TICKORA_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_CONVERTER_PACKAGE_NAME tickora-converter)
set(CPACK_DEBIAN_CONVERTER_DESCRIPTION
    "migrate a ZRK Tickora help desk into a MERIDAN server
The ZRK Tickora Converter moves a help desk's whole history out of a ZRK
Tickora ticket system (a Microsoft SQL Server database, read only) into a
MERIDAN groupware server: user accounts, POP3 and SMTP accounts, labels as
groups or topics, text blocks, signatures and every ticket with its
messages, notes, phone calls and attached files.
.
This package holds the wizard tickora-converter and tickora-migrate, which
runs the same migration without a window for scripted and remote runs.")
# The log link opens the log with the desktop's program for it.
set(CPACK_DEBIAN_CONVERTER_PACKAGE_RECOMMENDS xdg-utils)
set(CPACK_DEBIAN_CONVERTER_PACKAGE_SUGGESTS tickora-converter-tools)

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME tickora-converter-tools)
set(CPACK_DEBIAN_TOOLS_DESCRIPTION
    "simulators to rehearse a ZRK Tickora migration
Servers and data that stand in for both ends of a ZRK Tickora to MERIDAN
migration, so that an operator can rehearse it with tickora-migrate or the
wizard on the machine that will run it: meridan-sim, a MERIDAN server
simulator (RPCP, XML-RPC and JSON-RPC); zrk-sqlserver-sim, a SQL Server
stand-in that serves a SQLite database; and zrk-sample-db, which writes a
sample ZRK Tickora help desk for it.")

include(CPack)
