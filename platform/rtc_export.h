// Marks the flat interface functions that librtcmedia exports. Everything else
// is built with hidden visibility, so a symbol leaves the shared library only
// when its declaration carries RTC_EXPORT.
#ifndef PLATFORM_RTC_EXPORT_H
#define PLATFORM_RTC_EXPORT_H

#define RTC_EXPORT __attribute__((visibility("default")))

#endif  // PLATFORM_RTC_EXPORT_H
