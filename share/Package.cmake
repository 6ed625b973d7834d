# The Debian package that `cpack` makes of the installed files: palimbo_VERSION_ARCH.deb.
# scripts/package configures the build for it (the release preset, installed under /usr).

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME palimbo)
set(CPACK_PACKAGE_VENDOR "Palimbo developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${palimbo_summary}")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${palimbo_description}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PALIMBO_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Depends is what dpkg-shlibdeps finds the binaries linked against, never a list kept by hand.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Debian ships binaries without their symbol tables.
set(CPACK_STRIP_FILES ON)
include(CPack)
