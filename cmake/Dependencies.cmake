# Every outside library comes from a Debian package (scripts/packages.txt, the
# tests' own in scripts/test-packages.txt);
# each is found once here as an imported target and linked by the folders
# that call it.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0)
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(TINYXML REQUIRED IMPORTED_TARGET tinyxml)
pkg_check_modules(RAPIDJSON REQUIRED IMPORTED_TARGET RapidJSON)
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(PANGOCAIRO REQUIRED IMPORTED_TARGET pango pangocairo)
pkg_check_modules(RSVG REQUIRED IMPORTED_TARGET librsvg-2.0)
pkg_check_modules(GDK_PIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
# The print dialog of GTK's Unix printing (same package as GTK 3's headers).
pkg_check_modules(GTK3_UNIX_PRINT REQUIRED IMPORTED_TARGET gtk+-unix-print-3.0)
pkg_check_modules(GLEW REQUIRED IMPORTED_TARGET glew glu)
# The kernel's polygon tessellator alone: it needs no GL context.
pkg_check_modules(GLU REQUIRED IMPORTED_TARGET glu)
# Glyph outlines of annotation fonts, matched by fontconfig.
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2 fontconfig)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
pkg_check_modules(GL REQUIRED IMPORTED_TARGET gl)
# HTTP and cookies: the same libsoup 3 that WebKitGTK 4.1 runs on.
pkg_check_modules(SOUP REQUIRED IMPORTED_TARGET libsoup-3.0)
# The embedded browser engine, behind the web engine layer.
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
# Its headers alone: the program loads the library when the web engine
# starts, not at its own start.
add_library(mirova_webkit_headers INTERFACE)
target_include_directories(mirova_webkit_headers SYSTEM INTERFACE ${WEBKIT_INCLUDE_DIRS})
target_compile_options(mirova_webkit_headers INTERFACE ${WEBKIT_CFLAGS_OTHER})
# The page-process side of the same package, for the module vellomar_webhelper.
pkg_check_modules(WEBKIT_EXTENSION REQUIRED IMPORTED_TARGET webkit2gtk-web-extension-4.1)
# The optional Direct3D 12 render device: vkd3d's libraries over the Vulkan
# loader (its tests run on Mesa's lavapipe under the validation layers).
pkg_check_modules(VKD3D QUIET IMPORTED_TARGET libvkd3d libvkd3d-utils vulkan)
if(VKD3D_FOUND)
  set(mirova_vkd3d_default ON)
else()
  set(mirova_vkd3d_default OFF)
endif()
option(MIROVA_WITH_VKD3D "Build the Direct3D 12 render device on vkd3d" ${mirova_vkd3d_default})
if(MIROVA_WITH_VKD3D AND NOT VKD3D_FOUND)
  message(FATAL_ERROR "MIROVA_WITH_VKD3D needs libvkd3d, libvkd3d-utils and vulkan (libvkd3d-dev, libvulkan-dev)")
endif()

# FreeImage ships no pkg-config file.
find_path(FREEIMAGE_INCLUDE_DIR FreeImage.h REQUIRED)
find_library(FREEIMAGE_LIBRARY freeimage REQUIRED)
add_library(FreeImage::FreeImage UNKNOWN IMPORTED)
set_target_properties(FreeImage::FreeImage PROPERTIES
  IMPORTED_LOCATION ${FREEIMAGE_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${FREEIMAGE_INCLUDE_DIR})

if(MIROVA_BUILD_TESTS)
  find_package(GTest REQUIRED)
  # Real keyboard and pointer input for the GUI tests.
  pkg_check_modules(XTST REQUIRED IMPORTED_TARGET xtst)
  # Tests check matrix work against Eigen's own products and inverses.
  find_package(Eigen3 3.3 REQUIRED NO_MODULE)
endif()
if(MIROVA_BUILD_BENCH)
  find_package(benchmark REQUIRED)
  # The model benchmark's outside counterpart (scripts/bench.sh installs it);
  # without it that benchmark leaves those counterparts out.
  pkg_check_modules(ASSIMP QUIET IMPORTED_TARGET assimp)
endif()

# Tests compare against Debian's own Python with its numpy and Pillow, not
# whatever interpreter happens to be first on the PATH.
find_program(MIROVA_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT MIROVA_PYTHON)
  find_program(MIROVA_PYTHON python3)
endif()
