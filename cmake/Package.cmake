# `cpack -G DEB` in the build directory (after the build) makes
# gmtools_VERSION_ARCH.deb from the same install rules, with the programs
# installed under /usr and their library dependencies worked out by
# dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME gmtools)
set(CPACK_PACKAGE_VENDOR "The gmtools developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "tools for the TERAVALE SERIES-7400 and MODEL-7100 gaussmeters")
# The extended description, lines of at most 80 characters.
set(CPACK_PACKAGE_DESCRIPTION [[
caldump unloads every calibration correction factor from the meter and
probe EEPROMs over RS-232 and writes one plain-text report per channel.
serdemo and busdemo demonstrate remote control over RS-232 and through
a GPIB controller, showing every exchange. gmsim is a simulated meter on
a pseudo-terminal, a serial device or TCP, to try the tools without one.]])
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# gnuplot draws every plot of gmlog and gmreport, a main part of the suite.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "bash-completion, gnuplot-nox")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
