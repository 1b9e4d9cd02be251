# `cpack -G DEB` in the build folder makes tamarell_<version>_<arch>.deb of
# everything `cmake --install` installs, under /usr. dpkg-shlibdeps (from
# dpkg-dev) works out the shared-library dependencies from the programs
# themselves; what it cannot see is listed here. Included from the top-level
# folder, after every install rule, because CPack reads its settings there.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tamarell)
set(CPACK_PACKAGE_VENDOR "The Tamarell developers")
set(TAMARELL_PACKAGE_MAINTAINER "The Tamarell developers" CACHE STRING
    "The Maintainer field of the Debian package (\"Name <address>\")")
set(CPACK_PACKAGE_CONTACT "${TAMARELL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "DS border maker: your own picture around GBA games on a DS")
# The long description, in lines short enough for Debian's tools.
set(CPACK_PACKAGE_DESCRIPTION "\
On a Nintendo DS or DS Lite, Game Boy Advance games fill only the middle\n\
of the screen and the rest stays black. Tamarell replaces that black border\n\
with a picture of your choosing: it builds border.ds.gba, a GBA cartridge\n\
image to write to a GBA flash cartridge.\n\
\n\
This package holds the window (tamarell), the command line (tamarell-cli),\n\
the console data files they build from, and the web page (Tamarell\n\
Studio, opened in the default browser).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(tamarell_depends)
# The picture libraries the core opens by their sonames on first use
# (kHeifLibrary and the rest in pictures/PictureLibrary.h), and
# libimagequant for palettes, are not linked,
# so dpkg-shlibdeps cannot see them either.
list(APPEND tamarell_depends libjpeg62-turbo libpng16-16 libheif1 libtiff6 libwebp7 libgif7 liblcms2-2 libimagequant0)
if(TARGET tamarell)
  # Qt finds its platform plugins (xcb, wayland) at run time, so
  # dpkg-shlibdeps cannot see them; without them the window cannot open.
  list(APPEND tamarell_depends qt6-qpa-plugins)
endif()
if(TAMARELL_WEB)
  # "Tamarell Studio" opens the page with xdg-open.
  list(APPEND tamarell_depends xdg-utils)
endif()
list(JOIN tamarell_depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_STRIP_FILES ON)
# Folders in the package are root's and readable by all, whatever the umask
# of whoever builds it.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
