# What `cmake --install` puts in the prefix: librtcmedia.so, the public
# headers (the MEDIA_ interface and the headers it includes, and the virtual
# audio device's, camera's and render targets' controls, at the same
# relative paths as in the tree, under
# include/rtcmedia/) and rtcmedia.pc.
# Also limits the library's dynamic symbols to the flat C functions.
include(GNUInstallDirs)

# The installed headers. A program built against the package includes them
# exactly as code in the tree does: #include "media/api/rtc_media_api.h".
set(RTC_PUBLIC_HEADERS
  media/api/rtc_media_api.h
  dataconf/apiproxy/wuj_conf_api.h
  dataconf/conflogic/wuj_conf_info.h
  dataconf/wuj_conf_records.h
  media/dataconf/wuj_conf_records.h
  media/dataconf/rtc_aux_api_records.h
  platform/audio/virtual_audio_api.h
  platform/camera/virtual_camera_api.h
  platform/ui/headless_view_api.h
  platform/rtc_export.h
)

# Only the flat C functions leave the library (see rtcmedia.map).
set(rtc_version_script ${CMAKE_CURRENT_LIST_DIR}/rtcmedia.map)
target_link_options(rtcmedia PRIVATE -Wl,--version-script=${rtc_version_script})
set_property(TARGET rtcmedia APPEND PROPERTY LINK_DEPENDS ${rtc_version_script})
set_target_properties(rtcmedia PROPERTIES VERSION ${PROJECT_VERSION}
                                          SOVERSION ${PROJECT_VERSION_MAJOR})

# A copy of the public headers in the build tree, for the example caller and
# the package test: what compiles against it compiles against the install.
set(RTC_PUBLIC_INCLUDE_DIR ${CMAKE_BINARY_DIR}/public_include)
foreach(header IN LISTS RTC_PUBLIC_HEADERS)
  configure_file(${RTC_ROOT}/${header} ${RTC_PUBLIC_INCLUDE_DIR}/${header} COPYONLY)
  get_filename_component(dir ${header} DIRECTORY)
  install(FILES ${RTC_ROOT}/${header}
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/rtcmedia/${dir})
endforeach()
add_library(rtcmedia_public INTERFACE)
target_include_directories(rtcmedia_public INTERFACE ${RTC_PUBLIC_INCLUDE_DIR})
target_link_libraries(rtcmedia_public INTERFACE rtcmedia)

install(TARGETS rtcmedia LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})

file(RELATIVE_PATH RTC_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/rtcmedia.pc.in
               ${CMAKE_BINARY_DIR}/rtcmedia.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/rtcmedia.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
