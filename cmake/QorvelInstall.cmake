# What `cmake --install` lays out (with DESTDIR and any prefix):
#   bin/                          the programs, and qorvel-client-web.so, the client's web views, and
#                                 qorvel-client-sound.so, its sound output
#   share/qorvel/                 their resources (the build tree's share/qorvel mirrors it)
#   share/applications/           menu entries of Qorvel Client and Pelquin Sendora (theme icons)
#   lib/cups/backend/pelquinSendora   the virtual fax printer's backend, mode 0700: the print system
#                                 runs a backend that only its owner may execute as root, which lets it
#                                 reach the printing user's daemon and check who listens there
#   lib/systemd/user/sendora-spooler.service  the printer daemon, started with every graphical
#                                 session (wanted by graphical-session.target)
#   etc/xdg/autostart/sendora-spooler.desktop  the same for sessions without systemd (systemd's own
#                                 sessions skip it); /etc for the prefix /usr
# resources/uninstallQorvel.sh removes all of it again, and resources/QorvelUpdateScript.sh updates it.

# The print system looks for backends in its own folder only (/usr/lib/cups/backend on Debian), which
# a prefix of /usr gives; for another prefix name that folder here.
set(QORVEL_CUPS_BACKEND_DIR "lib/cups/backend" CACHE STRING
    "Folder of the print system's backends (relative: below the install prefix)")
set(QORVEL_BACKEND_NAME pelquinSendora)
set(QORVEL_SPOOLER_UNIT sendora-spooler.service)

# Programs.
set(_programs qorvel-client pelquin-sendora sendoraSpooler qorvel-uninstaller qorvel-update qorvel-devserver)
foreach(_p ${_programs})
  if(TARGET ${_p})
    install(TARGETS ${_p} RUNTIME DESTINATION bin)
  endif()
endforeach()

if(TARGET qorvel-client-web)
  install(TARGETS qorvel-client-web LIBRARY DESTINATION bin)
endif()
if(TARGET qorvel-client-sound)
  install(TARGETS qorvel-client-sound LIBRARY DESTINATION bin)
endif()

# Resources: the sources as they stand, and what the build draws and generates.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/ DESTINATION share/qorvel
        PATTERN CMakeLists.txt EXCLUDE PATTERN sheets EXCLUDE PATTERN sounds EXCLUDE)
if(QORVEL_SHEET_FILES)
  install(FILES ${QORVEL_SHEET_FILES} DESTINATION share/qorvel/images)
endif()
if(QORVEL_SOUND_FILES)
  install(FILES ${QORVEL_SOUND_FILES} DESTINATION share/qorvel)
endif()
if(QORVEL_DICTIONARY_FILES)
  install(FILES ${QORVEL_DICTIONARY_FILES} DESTINATION share/qorvel/qtwebengine_dictionaries)
endif()
install(DIRECTORY ${CMAKE_SOURCE_DIR}/DevServer/demo/ DESTINATION share/qorvel/devserver-demo)

# The backend, under the name that is its device's scheme ("pelquinSendora:/").
if(TARGET cupsBackendPelquinSendora)
  install(PROGRAMS $<TARGET_FILE:cupsBackendPelquinSendora> DESTINATION ${QORVEL_CUPS_BACKEND_DIR}
          RENAME ${QORVEL_BACKEND_NAME} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE COMPONENT backend)
endif()

# Menu entries and the daemon's start with the session. They name the installed programs by their
# full paths, so they are written at install time, for the prefix `cmake --install` is given.
if(NOT QORVEL_FUZZ)
  install(CODE "
    set(_root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    set(QORVEL_INSTALL_FULL_BINDIR \"\${CMAKE_INSTALL_PREFIX}/bin\")
    # As GNUInstallDirs has it: the prefix /usr keeps its configuration in /etc.
    if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
      set(_etc \"\$ENV{DESTDIR}/etc\")
    else()
      set(_etc \"\${_root}/etc\")
    endif()
    set(_in \"${CMAKE_SOURCE_DIR}/cmake/install\")
    foreach(_pair
        \"qorvel-client.desktop|\${_root}/share/applications/qorvel-client.desktop\"
        \"pelquin-sendora.desktop|\${_root}/share/applications/pelquin-sendora.desktop\"
        \"${QORVEL_SPOOLER_UNIT}|\${_root}/lib/systemd/user/${QORVEL_SPOOLER_UNIT}\"
        \"sendora-spooler-autostart.desktop|\${_etc}/xdg/autostart/sendora-spooler.desktop\")
      string(REPLACE \"|\" \";\" _pair \"\${_pair}\")
      list(GET _pair 0 _from)
      list(GET _pair 1 _to)
      message(STATUS \"Installing: \${_to}\")
      configure_file(\"\${_in}/\${_from}.in\" \"\${_to}\" @ONLY)
      file(CHMOD \"\${_to}\" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
      list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${_to}\")
    endforeach()
    # Enabled for every user, as `systemctl --global enable` would, without touching /etc.
    set(_wants \"\${_root}/lib/systemd/user/graphical-session.target.wants\")
    file(MAKE_DIRECTORY \"\${_wants}\")
    file(REMOVE \"\${_wants}/${QORVEL_SPOOLER_UNIT}\")
    file(CREATE_LINK ../${QORVEL_SPOOLER_UNIT} \"\${_wants}/${QORVEL_SPOOLER_UNIT}\" SYMBOLIC)
    message(STATUS \"Installing: \${_wants}/${QORVEL_SPOOLER_UNIT}\")
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${_wants}/${QORVEL_SPOOLER_UNIT}\")
  ")
endif()
