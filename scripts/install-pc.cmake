# Run by `cmake --install`: writes gerbfilt.pc for the prefix being
# installed into and installs it into LIBDIR/pkgconfig.  The install rules
# set GERBFILT_PC_TEMPLATE, _OUTPUT (a directory for the file being
# written), _VERSION, _LIBDIR and _INCLUDEDIR
# before this runs.
set(GERBFILT_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
foreach(kind LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${GERBFILT_PC_${kind}}")
    set(GERBFILT_PC_${kind}_FULL "${GERBFILT_PC_${kind}}")
  else()
    set(GERBFILT_PC_${kind}_FULL "\${prefix}/${GERBFILT_PC_${kind}}")
  endif()
endforeach()
set(PROJECT_VERSION "${GERBFILT_PC_VERSION}")
# A directory of this install's own, so that installs running side by side
# (the install tests do) never share the file being written.
string(RANDOM LENGTH 12 GERBFILT_PC_TAG)
set(GERBFILT_PC_STAGE "${GERBFILT_PC_OUTPUT}/pc-${GERBFILT_PC_TAG}")
configure_file("${GERBFILT_PC_TEMPLATE}" "${GERBFILT_PC_STAGE}/gerbfilt.pc" @ONLY)
if(IS_ABSOLUTE "${GERBFILT_PC_LIBDIR}")
  set(GERBFILT_PC_DESTINATION "${GERBFILT_PC_LIBDIR}/pkgconfig")
else()
  set(GERBFILT_PC_DESTINATION "${CMAKE_INSTALL_PREFIX}/${GERBFILT_PC_LIBDIR}/pkgconfig")
endif()
file(INSTALL DESTINATION "${GERBFILT_PC_DESTINATION}" TYPE FILE FILES "${GERBFILT_PC_STAGE}/gerbfilt.pc")
file(REMOVE_RECURSE "${GERBFILT_PC_STAGE}")
