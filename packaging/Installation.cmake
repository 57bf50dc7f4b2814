# Installing like Linux software: `cmake --install` and the Debian package.
#
#   per user:  cmake --install build --prefix ~/.local
#              VST3 in ~/.vst3, LV2 in ~/.lv2, programs in ~/.local/bin
#   system:    cmake --install build --prefix /usr   (or /usr/local)
#              VST3 in PREFIX/lib/vst3, LV2 in PREFIX/lib/lv2, programs in PREFIX/bin
#
# The plug-in folders are chosen when installing, from the prefix given then:
# hosts look for a user's plug-ins in ~/.vst3 and ~/.lv2, not under ~/.local.

include(GNUInstallDirs)

# Packaging installs what scripts/paquet.sh built, without building everything first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# Every folder an installation makes is 0755 whatever the installer's umask
# (0700 under umask 077: no other user would find the plug-ins or the manual).
# CMake makes its folders through the umask, so they are made first, below.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# What an installation carries besides the programs: the manual pages, the
# completion and the icon, written by velourin_pages from the option table.
add_executable(velourin_pages cli/pages.cpp)
target_link_libraries(velourin_pages PRIVATE velourin_outils)
target_compile_options(velourin_pages PRIVATE ${VELOURIN_ERREURS})

set(VELOURIN_PAGES "${CMAKE_BINARY_DIR}/installation")
add_custom_command(
  OUTPUT "${VELOURIN_PAGES}/velourin.1.gz" "${VELOURIN_PAGES}/velourin-lien.1.gz" "${VELOURIN_PAGES}/velourin-standalone.1.gz"
         "${VELOURIN_PAGES}/velourin.bash" "${VELOURIN_PAGES}/velourin.png" "${VELOURIN_PAGES}/changelog.gz"
  COMMAND velourin_pages "${VELOURIN_PAGES}"
  # Compressed without a name or a date, so the same sources give the same bytes.
  COMMAND gzip -9nf "${VELOURIN_PAGES}/velourin.1" "${VELOURIN_PAGES}/velourin-lien.1" "${VELOURIN_PAGES}/velourin-standalone.1"
  COMMAND sh -c "gzip -9nc \"$0\" > \"$1\"" "${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog" "${VELOURIN_PAGES}/changelog.gz"
  DEPENDS velourin_pages "${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog"
  VERBATIM)
add_custom_command(
  OUTPUT "${VELOURIN_PREREGLAGES_VST3}/fait"
  COMMAND "${CMAKE_COMMAND}" -E rm -rf "${VELOURIN_PREREGLAGES_VST3}"
  COMMAND velourin_prereglages --vst3 "${VELOURIN_PREREGLAGES_VST3}"
  COMMAND "${CMAKE_COMMAND}" -E touch "${VELOURIN_PREREGLAGES_VST3}/fait"
  DEPENDS velourin_prereglages
  VERBATIM)
add_custom_target(velourin_installation ALL DEPENDS "${VELOURIN_PAGES}/velourin.1.gz" "${VELOURIN_PREREGLAGES_VST3}/fait")

if(VELOURIN_PLUGINS AND NOT APPLE)
  # The plug-in folders, relative to the prefix given at install time.
  install(CODE [[
    get_filename_component(velourinPrefixe "${CMAKE_INSTALL_PREFIX}" REALPATH)
    get_filename_component(velourinLocal "$ENV{HOME}/.local" REALPATH)
    if(DEFINED ENV{HOME} AND velourinPrefixe STREQUAL velourinLocal)
      set(velourinDossierVst3 "../.vst3")
      set(velourinDossierLv2 "../.lv2")
      set(velourinDossierPresetsVst3 "../.vst3/presets/Kestrom/Velourin")
    else()
      set(velourinDossierVst3 "lib/vst3")
      set(velourinDossierLv2 "lib/lv2")
      set(velourinDossierPresetsVst3 "share/vst3/presets/Kestrom/Velourin")
    endif()
    # The plug-in folders' parents that are there before the install: those
    # the install makes for nothing are removed again at its end.
    set(velourinParentsAvant "")
    foreach(velourinParent "${velourinDossierVst3}" "${velourinDossierLv2}" "${velourinDossierPresetsVst3}/.."
            "${velourinDossierPresetsVst3}/../.." "${velourinDossierPresetsVst3}/../../..")
      cmake_path(ABSOLUTE_PATH velourinParent BASE_DIRECTORY "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}" NORMALIZE)
      if(EXISTS "${velourinParent}")
        list(APPEND velourinParentsAvant "${velourinParent}")
      endif()
    endforeach()
  ]])
  get_target_property(dossierModule Velourin_VST3 LIBRARY_OUTPUT_DIRECTORY)
  get_filename_component(archVst3 "${dossierModule}" NAME)
endif()

# The folders the files below go to, made 0755 with the ones above them
# that do not exist yet; folders already there are left as they are.
set(velourinDossiers "${CMAKE_INSTALL_BINDIR}" "${CMAKE_INSTALL_MANDIR}/man1"
    "${CMAKE_INSTALL_DATADIR}/bash-completion/completions" "${CMAKE_INSTALL_DATADIR}/doc/velourin"
    "${CMAKE_INSTALL_DATADIR}/velourin")
install(CODE "set(velourinDossiers \"${velourinDossiers}\")")
if(VELOURIN_PLUGINS AND NOT APPLE)
  # Only the folders of what was built: a build of the command line alone
  # makes no plug-in folder.
  install(CODE "
    if(EXISTS \"$<TARGET_FILE:Velourin_VST3>\")
      list(APPEND velourinDossiers \"\${velourinDossierVst3}/Velourin.vst3/Contents/${archVst3}\" \"\${velourinDossierPresetsVst3}\")
    endif()
    if(EXISTS \"$<TARGET_FILE:Velourin_LV2>\")
      list(APPEND velourinDossiers \"\${velourinDossierLv2}/Velourin.lv2\")
    endif()
    if(EXISTS \"$<TARGET_FILE:Velourin_Standalone>\")
      list(APPEND velourinDossiers \"${CMAKE_INSTALL_DATADIR}/applications\" \"${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps\")
    endif()")
endif()
install(CODE [[
  foreach(dossier IN LISTS velourinDossiers)
    cmake_path(ABSOLUTE_PATH dossier BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" NORMALIZE OUTPUT_VARIABLE chemin)
    set(chemin "$ENV{DESTDIR}${chemin}")
    set(nouveaux "")
    while(NOT EXISTS "${chemin}")
      list(PREPEND nouveaux "${chemin}")
      get_filename_component(parent "${chemin}" DIRECTORY)
      if(parent STREQUAL chemin)
        break()
      endif()
      set(chemin "${parent}")
    endwhile()
    foreach(nouveau IN LISTS nouveaux)
      file(MAKE_DIRECTORY "${nouveau}")
      file(CHMOD "${nouveau}" DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
    endforeach()
  endforeach()
]])

# What was built is installed, and only that: after scripts/demo.sh the
# command line and its pages, after a full build everything. Each piece
# is OPTIONAL, or installed with the program it goes with.
install(TARGETS velourin_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} OPTIONAL)
install(TARGETS velourin_lien RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} OPTIONAL)
install(FILES "${VELOURIN_PAGES}/velourin.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 OPTIONAL)
install(FILES "${VELOURIN_PAGES}/velourin.bash" RENAME velourin
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions OPTIONAL)
install(FILES "${CMAKE_CURRENT_SOURCE_DIR}/packaging/copyright" DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velourin)
install(FILES "${VELOURIN_PAGES}/changelog.gz" DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velourin OPTIONAL)

# A page installed with its program, when that was built.
function(velourin_page_avec programme page)
  install(CODE "
    if(EXISTS \"${programme}\" AND EXISTS \"${VELOURIN_PAGES}/${page}\")
      file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1\" TYPE FILE FILES \"${VELOURIN_PAGES}/${page}\")
    endif()")
endfunction()
velourin_page_avec("$<TARGET_FILE:velourin_lien>" velourin-lien.1.gz)
# The cleaned microphone's PipeWire configuration: the user links it into
# ~/.config/pipewire/pipewire.conf.d to turn it on (README), never on by itself.
install(FILES "${CMAKE_CURRENT_SOURCE_DIR}/packaging/velourin-micro.conf"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/velourin)

if(VELOURIN_PLUGINS AND NOT APPLE)
  # The shared objects as targets (stripped with --strip and in the package),
  # the LV2 descriptions and presets' files beside theirs.
  install(TARGETS Velourin_VST3 LIBRARY DESTINATION "\${velourinDossierVst3}/Velourin.vst3/Contents/${archVst3}" OPTIONAL)
  install(TARGETS Velourin_LV2 LIBRARY DESTINATION "\${velourinDossierLv2}/Velourin.lv2" OPTIONAL)
  install(DIRECTORY "$<TARGET_FILE_DIR:Velourin_LV2>/" DESTINATION "\${velourinDossierLv2}/Velourin.lv2"
          OPTIONAL FILES_MATCHING PATTERN "*.ttl")
  # The VST3 presets where VST3 hosts look for a maker's presets of a plug-in,
  # with the plug-in only (a build of the command line alone has neither).
  install(CODE "
    if(EXISTS \"$<TARGET_FILE:Velourin_VST3>\" AND IS_DIRECTORY \"${VELOURIN_PREREGLAGES_VST3}\")
      file(INSTALL \"${VELOURIN_PREREGLAGES_VST3}/\" DESTINATION \"\${CMAKE_INSTALL_PREFIX}/\${velourinDossierPresetsVst3}\"
           FILES_MATCHING PATTERN \"*.vstpreset\")
    endif()")

  # A bundle that was not built leaves no empty folder of its name behind.
  install(CODE [[
    foreach(velourinBundle "${velourinDossierVst3}/Velourin.vst3" "${velourinDossierLv2}/Velourin.lv2" "${velourinDossierPresetsVst3}")
      set(velourinChemin "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${velourinBundle}")
      file(GLOB_RECURSE velourinContenu "${velourinChemin}/*")
      if(IS_DIRECTORY "${velourinChemin}" AND NOT velourinContenu)
        file(REMOVE_RECURSE "${velourinChemin}")
      endif()
    endforeach()
    foreach(velourinParent "${velourinDossierPresetsVst3}/.." "${velourinDossierPresetsVst3}/../.."
            "${velourinDossierPresetsVst3}/../../.." "${velourinDossierVst3}" "${velourinDossierLv2}")
      cmake_path(ABSOLUTE_PATH velourinParent BASE_DIRECTORY "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}" NORMALIZE)
      file(GLOB velourinContenu "${velourinParent}/*" "${velourinParent}/.*")
      list(FIND velourinParentsAvant "${velourinParent}" velourinDejaLa)
      if(IS_DIRECTORY "${velourinParent}" AND NOT velourinContenu AND velourinDejaLa EQUAL -1)
        file(REMOVE_RECURSE "${velourinParent}")
      endif()
    endforeach()
  ]])

  install(PROGRAMS "$<TARGET_FILE:Velourin_Standalone>" RENAME velourin-standalone
          DESTINATION ${CMAKE_INSTALL_BINDIR} OPTIONAL)
  install(CODE "set(velourinStrip \"${CMAKE_STRIP}\")")
  install(CODE [[
    set(velourinApplication "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin/velourin-standalone")
    if(CMAKE_INSTALL_DO_STRIP AND velourinStrip AND EXISTS "${velourinApplication}")
      execute_process(COMMAND "${velourinStrip}" "${velourinApplication}")
    endif()
  ]])
  # The application's page, desktop entry and icon go with it.
  velourin_page_avec("$<TARGET_FILE:Velourin_Standalone>" velourin-standalone.1.gz)
  install(CODE "
    if(EXISTS \"$<TARGET_FILE:Velourin_Standalone>\")
      file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\" TYPE FILE
           FILES \"${CMAKE_CURRENT_SOURCE_DIR}/packaging/audio.kestrom.velourin.desktop\")
      file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps\" TYPE FILE
           FILES \"${VELOURIN_PAGES}/velourin.png\")
    endif()")
endif()

# The Debian package: scripts/paquet.sh, a .deb in the build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velourin)
set(CPACK_PACKAGE_VENDOR Kestrom)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Kestrom <velourin@kestrom.audio>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "voice cleaner: noise and mains hum removal plug-in")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Velourin lowers broadband background noise and removes 50/60 Hz mains
hum with its harmonics from a voice track, while the voice stays intact.
.
This package holds the VST3 and LV2 plug-ins, the Standalone application
(velourin-standalone), the velourin command, which cleans WAV files with
the same processor, and velourin-lien, a monitor of the plug-in's link.")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://velourin.kestrom.audio")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The libraries JUCE opens at run time for the windows (the Standalone's and
# the plug-ins' editors), which no linked dependency names; the screen
# saver's is only used to keep it off.
# libsndfile from 1.1, the first to read and write MP3 (its own symbols
# would let dpkg-shlibdeps accept 1.0.20).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxcursor1, libxinerama1, libxrandr2, libsndfile1 (>= 1.1)")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libxss1")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_SOURCE_DIR}/packaging/DroitsPaquet.cmake")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}")
include(CPack)
