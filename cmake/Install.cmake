# What `cmake --install` puts where, for a machine and for the Debian package
# alike. The window holds no right; the clock helper set-clock alone may set
# the clock, and only for root and the members of the group talvik-time:
# it is installed root:talvik-time, mode 0750, with cap_sys_time+ep. The
# package's maintainer scripts give it that group, mode and right (file
# capabilities do not travel in a .deb); a plain `cmake --install` as root
# gives them itself where it can.
include(GNUInstallDirs)

set(TALVIK_APP_ID fr.talvik.talvik_time)
set(TALVIK_CLOCK_GROUP talvik-time)
set(TALVIK_HELPER_DIR ${CMAKE_INSTALL_LIBEXECDIR}/talvik-time)
set(TALVIK_INSTALLED_HELPER ${CMAKE_INSTALL_FULL_LIBEXECDIR}/talvik-time/set-clock)
# Off for a package build: the program it ships then names the installed
# helper alone, and carries no path of the build machine.
option(TALVIK_BUILD_TREE_HELPER "The program the build made runs the helper built beside it" ON)

install(TARGETS talvik_set_clock RUNTIME DESTINATION ${TALVIK_HELPER_DIR}
        PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE)

if(TARGET Talvik_Time)
  if(TALVIK_BUILD_TREE_HELPER)
    set(built_program "$<TARGET_FILE:Talvik_Time>")
    set(built_helper "$<TARGET_FILE:talvik_set_clock>")
  endif()
  target_compile_definitions(Talvik_Time PRIVATE
    TALVIK_APP_ID="${TALVIK_APP_ID}"
    TALVIK_CLOCK_HELPER="${TALVIK_INSTALLED_HELPER}"
    TALVIK_BUILT_PROGRAM="${built_program}"
    TALVIK_BUILT_CLOCK_HELPER="${built_helper}")
  add_dependencies(Talvik_Time talvik_set_clock)
  install(TARGETS Talvik_Time RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  # The menu entry, the software centres' description, the manual pages
  # (English, and French under fr/).
  install(FILES data/${TALVIK_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES data/${TALVIK_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES data/Talvik_Time.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES data/Talvik_Time.fr.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/fr/man1
          RENAME Talvik_Time.1)

  # The icon in the hicolor theme: the SVG, and PNGs drawn from it in the
  # sizes menus and software centres ask for; at 16 px, from the drawing
  # made for that size, as the window's own icon.
  set(icon_svg ${PROJECT_SOURCE_DIR}/app/resources/talvik-time.svg)
  install(FILES ${icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  set(icon_pngs)
  foreach(size 16 22 24 32 48 64 128 256)
    set(svg ${icon_svg})
    if(size EQUAL 16)
      set(svg ${PROJECT_SOURCE_DIR}/app/resources/talvik-time-16.svg)
    endif()
    set(png ${PROJECT_BINARY_DIR}/hicolor/${size}x${size}/talvik-time.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/hicolor/${size}x${size}
      COMMAND talvik_render_icon ${svg} ${png} ${size} ${size}
      DEPENDS talvik_render_icon ${svg}
      COMMENT "Icon talvik-time.png ${size}x${size}"
      VERBATIM)
    list(APPEND icon_pngs ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(talvik_theme_icons ALL DEPENDS ${icon_pngs})
endif()

# The GPS time for chronyd, shipped and enabled by nothing:
# talvik-time-chrony (run by the administrator) links the configuration and
# the drop-in into chrony's and systemd's folders, and takes them away.
install(FILES data/chrony/chrony-gps.conf DESTINATION ${CMAKE_INSTALL_SYSCONFDIR}/talvik-time)
install(FILES data/chrony/chrony-drop-in.conf
        DESTINATION ${CMAKE_INSTALL_DATADIR}/talvik-time/chrony.service.d
        RENAME talvik-time-gps.conf)
install(FILES data/chrony/talvik-time.tmpfiles DESTINATION lib/tmpfiles.d RENAME talvik-time.conf)
install(PROGRAMS data/chrony/chrony-gps-socket DESTINATION ${TALVIK_HELPER_DIR})
install(PROGRAMS data/chrony/talvik-time-chrony DESTINATION ${CMAKE_INSTALL_SBINDIR})
install(FILES data/chrony/talvik-time-chrony.8 DESTINATION ${CMAKE_INSTALL_MANDIR}/man8)

# The helper's group and right, on the machine itself: not when staging into
# DESTDIR (a package build), where the package's scripts do it at install.
# The helper where this installation puts it (the prefix may be given at
# install time).
if(IS_ABSOLUTE "${TALVIK_HELPER_DIR}")
  set(helper_code "${TALVIK_HELPER_DIR}/set-clock")
else()
  set(helper_code "\${CMAKE_INSTALL_PREFIX}/${TALVIK_HELPER_DIR}/set-clock")
endif()
install(CODE "set(TALVIK_HELPER \"${helper_code}\")
set(TALVIK_CLOCK_GROUP \"${TALVIK_CLOCK_GROUP}\")")
install(CODE [[
  if(NOT "$ENV{DESTDIR}" STREQUAL "")
    message(STATUS "DESTDIR : groupe et droit de ${TALVIK_HELPER} laisses aux scripts du paquet")
  else()
    find_program(TALVIK_SETCAP setcap PATHS /usr/sbin /sbin)
    execute_process(COMMAND getent group ${TALVIK_CLOCK_GROUP}
                    RESULT_VARIABLE no_group OUTPUT_QUIET)
    # chgrp comes first: changing a file's owner or group clears its
    # capabilities.
    if(no_group)
      message(WARNING "Groupe ${TALVIK_CLOCK_GROUP} absent : seul root pourra mettre "
                      "l'horloge a l'heure. Creez-le (addgroup --system ${TALVIK_CLOCK_GROUP}) "
                      "et relancez l'installation.")
    else()
      execute_process(COMMAND chgrp ${TALVIK_CLOCK_GROUP} ${TALVIK_HELPER}
                      RESULT_VARIABLE status ERROR_VARIABLE error)
      if(NOT status EQUAL 0)
        message(WARNING "chgrp ${TALVIK_CLOCK_GROUP} ${TALVIK_HELPER} a echoue : ${error}")
      endif()
    endif()
    if(NOT TALVIK_SETCAP)
      message(WARNING "setcap introuvable (paquet libcap2-bin) : "
                      "${TALVIK_HELPER} ne pourra pas mettre l'horloge a l'heure.")
    else()
      execute_process(COMMAND ${TALVIK_SETCAP} cap_sys_time+ep ${TALVIK_HELPER}
                      RESULT_VARIABLE status ERROR_VARIABLE error)
      if(status EQUAL 0)
        message(STATUS "Droit de mettre l'horloge a l'heure donne : cap_sys_time+ep ${TALVIK_HELPER}")
      else()
        message(WARNING "setcap a echoue (${error}) : relancez l'installation en root, "
                        "ou tapez en root : setcap cap_sys_time+ep ${TALVIK_HELPER}")
      endif()
    endif()
  endif()
]])
