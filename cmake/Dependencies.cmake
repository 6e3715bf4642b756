# Third-party libraries, all from Debian packages (scripts/deps.sh installs them).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
find_package(ZLIB REQUIRED)

pkg_check_modules(SRTP2 REQUIRED IMPORTED_TARGET libsrtp2)
pkg_check_modules(OPUS REQUIRED IMPORTED_TARGET opus)
pkg_check_modules(JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)
pkg_check_modules(TINYXML2 REQUIRED IMPORTED_TARGET tinyxml2)
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
# The classic libjpeg interface of libjpeg-turbo: raw planes in and out.
pkg_check_modules(LIBJPEG REQUIRED IMPORTED_TARGET libjpeg)
# OpenGL ES 3 and EGL (Mesa through the vendor-neutral dispatch libraries):
# the GL layer of platform/graphics. Whether a context can really be made is
# found at run time (no driver: the GL paths answer "not available").
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(GLESV2 REQUIRED IMPORTED_TARGET glesv2)
# libpng writes the render targets' PNG pictures (platform/graphics).
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)

# libyuv ships no pkg-config file on Debian 12.
find_path(LIBYUV_INCLUDE_DIR libyuv.h REQUIRED)
find_library(LIBYUV_LIBRARY yuv REQUIRED)
add_library(rtc_libyuv INTERFACE)
target_include_directories(rtc_libyuv SYSTEM INTERFACE ${LIBYUV_INCLUDE_DIR})
target_link_libraries(rtc_libyuv INTERFACE ${LIBYUV_LIBRARY})

# OpenCV's DNN module stands in for the mobile inference engine of person
# segmentation; only its core and dnn libraries are linked (Debian ships no
# pkg-config file for the split development packages).
find_path(OPENCV_DNN_INCLUDE_DIR opencv2/dnn.hpp PATH_SUFFIXES opencv4 REQUIRED)
find_library(OPENCV_CORE_LIBRARY opencv_core REQUIRED)
find_library(OPENCV_DNN_LIBRARY opencv_dnn REQUIRED)
add_library(rtc_opencv_dnn INTERFACE)
target_include_directories(rtc_opencv_dnn SYSTEM INTERFACE ${OPENCV_DNN_INCLUDE_DIR})
target_link_libraries(rtc_opencv_dnn INTERFACE ${OPENCV_DNN_LIBRARY} ${OPENCV_CORE_LIBRARY})

# SIMDe is header-only; its NEON emulation stands in for arm_neon.h off ARM.
find_path(SIMDE_INCLUDE_DIR simde/arm/neon.h REQUIRED)
add_library(rtc_simde INTERFACE)
target_include_directories(rtc_simde SYSTEM INTERFACE ${SIMDE_INCLUDE_DIR})

if(RTC_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  # ISA-L is a test-only reference for GF(2^8) arithmetic.
  pkg_check_modules(ISAL IMPORTED_TARGET libisal)
endif()
if(RTC_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
# cairo (over fontconfig and freetype) draws the drawing surfaces and their
# text (platform/draw); tests, benchmarks and quality programs also render
# the text of their generated screen-content pictures with it.
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo fontconfig)
