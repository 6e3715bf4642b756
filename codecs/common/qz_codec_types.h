/* Records shared by the software codecs' C interfaces: the result-code type
 * and the version record every codec's GetVersion call fills. One definition,
 * so a caller may include several codec headers in one file. */
#ifndef CODECS_COMMON_QZ_CODEC_TYPES_H
#define CODECS_COMMON_QZ_CODEC_TYPES_H

#include <stdint.h>

/* 0 success; otherwise 0xF0CCKNNN (errors) or 0xE0CCKNNN (warnings), CC
 * naming the codec. */
typedef uint32_t QZ264_ErrorCode;

/* The 80-byte version record. */
typedef struct QZ264_VersionInfo {
  char CodecVersion[48];
  char ReleaseTime[28];
  uint32_t uiCompileVersion;
} QZ264_VersionInfo;

#endif /* CODECS_COMMON_QZ_CODEC_TYPES_H */
