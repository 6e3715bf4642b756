// A reading archive laid over received bytes it neither owns nor grows.
#ifndef DATACONF_DOCSHARE_DS_READ_ARCHIVE_H
#define DATACONF_DOCSHARE_DS_READ_ARCHIVE_H

#include <cstdint>

#include "dataconf/mcs/muf_archive.h"

struct DsReadArchive {
  DsReadArchive(const uint8_t* data, uint32_t length) : ar(const_cast<uint8_t*>(data), length, 0) {
    ar.m_nLength = length;
    ar.m_bAttached = true;
  }
  CMufArchive ar;
};

#endif  // DATACONF_DOCSHARE_DS_READ_ARCHIVE_H
