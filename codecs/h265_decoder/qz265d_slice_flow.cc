/*
 * Takes a picture from the active SPS and PPS to a finished, padded reference. The geometry
 * functions derive every plane and block count from the SPS and check them against what was
 * allocated. CTUs are then decoded either one slice segment at a time on the calling thread, with
 * LcuCnt carrying the position from segment to segment, or by tile or wavefront rows that report
 * through dec->pool. Both ways close a complete picture through FinishPicture. The tile-scan
 * tables in the PPS must be built first, because both ways index them to find where a segment or
 * tile starts.
 */
#include "codecs/h265_decoder/qz265d_slice_flow.h"

#include <cstddef>
#include <cstdio>

#include "codecs/h265_decoder/qz265d_dec_obj.h"
#include "codecs/h265_decoder/qz265d_start_code.h"
#include "support/securec/securec.h"

namespace {

// Lies outside the H.265 intra modes 0 to 34. A map cleared to 0 would read as planar, which is
// mode 0.
constexpr uint8_t kNotIntra = 255;

// Divides instead of masking, so the multiple need not be a power of two; the value must not be
// negative. For example 1080 with 64 gives 1143 / 64 = 17, then 1088.
int64_t RoundUp(int64_t value, int64_t multiple) { return (value + multiple - 1) / multiple * multiple; }

// Lets DecodeSliceSerial grade a segment that runs past its picture: an error with two or more
// valid sets, a warning below that.
int32_t CountValidSps(const QZ265D_DecObj* dec) {
  int32_t count = 0;
  for (int32_t i = 0; i < dec->iMaxSPSNum; ++i) {
    if (dec->spsStore[i].valid != 0) {
      ++count;
    }
  }
  return count;
}

// The per-picture maps and counts that a picture's first slice segment
// resets.
void ResetPictureMaps(QZ265D_DecObj* dec, bool allMaps) {
  const QZ265D_PicGeometry* g = &dec->geometry;
  QZ265D_WorkBuffers* w = &dec->work;
  const size_t units4 = static_cast<size_t>(g->widthIn4x4) * static_cast<size_t>(g->heightIn4x4);
  const size_t units8 = static_cast<size_t>(g->widthIn8x8) * static_cast<size_t>(g->heightIn8x8);
  // One capacity serves all four maps, which hold a byte per block. Each count is clamped to it
  // because memset_s refuses a count above the destination size.
  const size_t capacity = w->mapBytes;
  (void)memset_s(w->codedBlockMap, capacity, 0, units4 < capacity ? units4 : capacity);
  // Covers every allocated row, not just the rows of this picture, so no count from a taller
  // sequence survives.
  const size_t rows = static_cast<size_t>(w->rowCount) * sizeof(int32_t);
  (void)memset_s(w->rowMotionCount, rows, 0, rows);
  if (!allMaps) {
    return;
  }
  (void)memset_s(w->intraModeMap, capacity, kNotIntra, units4 < capacity ? units4 : capacity);
  (void)memset_s(w->losslessMap, capacity, 0, units8 < capacity ? units8 : capacity);
  (void)memset_s(w->paletteMap, capacity, 0, units8 < capacity ? units8 : capacity);
}

// QpY of a slice without CU QP deltas (H.265 8-283 with CuQpDeltaVal 0).
int32_t SliceQpY(const QZ265D_DecObj* dec) {
  // Adding 52 + 2 * offset keeps the dividend positive for the lowest legal QP, since % in C++
  // would otherwise give a negative remainder. With 10-bit luma the offset is 12, and a QP of -5
  // gives 71 % 64 - 12 = -5.
  const int32_t offset = dec->curSps->QpBdOffsetY;
  const int32_t qp = dec->sliceHeader.SliceQpY;
  return ((qp + 52 + 2 * offset) % (52 + offset)) - offset;
}

// Needs curSps and the parsed slice header in place. ClearRowMotion later relies on the CtbSizeY
// stored here.
void LoadSliceState(QZ265D_DecObj* dec) {
  const QZ265D_SPS* sps = dec->curSps;
  QZ265D_SliceState* s = &dec->sliceState;
  s->CtbLog2SizeY = static_cast<int32_t>(sps->CtbLog2SizeY);
  s->CtbSizeY = 1 << s->CtbLog2SizeY;
  s->MinCbLog2SizeY = static_cast<int32_t>(sps->MinCbLog2SizeY);
  s->Log2MinTrafoSize = static_cast<int32_t>(sps->Log2MinTrafoSize);
  s->chromaCtbWidth = s->CtbSizeY >> sps->SubWidthShift[1];
  s->chromaCtbHeight = s->CtbSizeY >> sps->SubHeightShift[1];
  // A dependent segment continues the slice before it, so it does not count as a new one.
  s->newSlice = dec->sliceHeader.dependent_slice_segment_flag == 0 ? 1 : 0;
}

// Zeroes only the motion entries that were counted for each CTB row, instead of the whole field,
// and then the counts themselves.
void ClearRowMotion(QZ265D_DecObj* dec) {
  const QZ265D_PicGeometry* g = &dec->geometry;
  QZ265D_WorkBuffers* w = &dec->work;
  // Entries per CTB row, one for each 4x4 block and 16 bytes each. A 1920-wide picture with 64x64
  // CTBs has 16 * 480 = 7680 entries, so its rows start 122880 bytes apart.
  const int64_t rowStride = static_cast<int64_t>(dec->sliceState.CtbSizeY / 4) * g->widthIn4x4;
  const int32_t rows = g->PicHeightInCtbsY < w->rowCount ? g->PicHeightInCtbsY : w->rowCount;
  for (int32_t r = 0; r < rows; ++r) {
    const int64_t start = rowStride * r * 16;
    int64_t bytes = static_cast<int64_t>(w->rowMotionCount[r]) * 16;
    // Row starts only grow, so once one lies past the field all later ones do too.
    if (start >= w->motionFieldBytes) {
      break;
    }
    if (bytes > static_cast<int64_t>(w->motionFieldBytes) - start) {
      bytes = static_cast<int64_t>(w->motionFieldBytes) - start;
    }
    if (bytes > 0) {
      (void)memset_s(w->motionField + start, static_cast<size_t>(bytes), 0, static_cast<size_t>(bytes));
    }
  }
  for (int32_t r = 0; r < w->rowCount; ++r) {
    w->rowMotionCount[r] = 0;
  }
}

}  // namespace

// Room for the left and right margins is added before rounding, so the stride is a multiple of the
// CTB size and at least the width plus both margins.
int32_t PictureLumaStride(const QZ265D_SPS* sps) {
  const int64_t ctbSize = int64_t{1} << sps->CtbLog2SizeY;
  return static_cast<int32_t>(RoundUp(static_cast<int64_t>(sps->pic_width_in_luma_samples) + 2 * kQz265dLumaMarginX, ctbSize));
}

// Fills the whole structure before checking any limit, so the fields are valid even when an error
// is returned; SetupPicGeometry reads them in that case. If both dimensions are too large, the
// width error is the one reported.
uint32_t FillPicGeometry(QZ265D_DecObj* dec, QZ265D_PicGeometry* g) {
  const QZ265D_SPS* sps = dec->curSps;
  const int32_t ctbSize = 1 << sps->CtbLog2SizeY;
  const int32_t minCb = 1 << sps->MinCbLog2SizeY;
  g->PicWidthInSamplesY = static_cast<int32_t>(sps->pic_width_in_luma_samples);
  g->PicHeightInSamplesY = static_cast<int32_t>(sps->pic_height_in_luma_samples);
  g->PicWidthInSamplesC = g->PicWidthInSamplesY >> sps->SubWidthShift[1];
  g->PicHeightInSamplesC = g->PicHeightInSamplesY >> sps->SubHeightShift[1];
  g->lumaStride = PictureLumaStride(sps);
  g->chromaStride = g->lumaStride >> sps->SubWidthShift[1];
  g->alignedWidthY = static_cast<int32_t>(RoundUp(g->PicWidthInSamplesY, ctbSize));
  g->alignedWidthC = g->alignedWidthY >> sps->SubWidthShift[1];
  g->PicWidthInCtbsY = static_cast<int32_t>(sps->PicWidthInCtbsY);
  g->PicHeightInCtbsY = static_cast<int32_t>(sps->PicHeightInCtbsY);
  g->PicSizeInCtbsY = g->PicWidthInCtbsY * g->PicHeightInCtbsY;
  // Block counts round up so that a partly covered block at the right or bottom edge still has an
  // entry. A width of 1368 gives 342, 171 and, rounded up from 85.5, 86 blocks of 16.
  g->widthIn4x4 = (g->PicWidthInSamplesY + 3) >> 2;
  g->heightIn4x4 = (g->PicHeightInSamplesY + 3) >> 2;
  g->widthIn8x8 = (g->PicWidthInSamplesY + 7) >> 3;
  g->heightIn8x8 = (g->PicHeightInSamplesY + 7) >> 3;
  g->widthIn16x16 = (g->PicWidthInSamplesY + 15) >> 4;
  g->PicWidthInMinCbsY = (g->PicWidthInSamplesY + minCb - 1) / minCb;
  g->PicHeightInMinCbsY = (g->PicHeightInSamplesY + minCb - 1) / minCb;
  // Needs no rounding up: H.265 makes the width a multiple of the minimum coding block size, which
  // is larger than the minimum transform block.
  g->widthInMinTbs = g->PicWidthInSamplesY >> sps->Log2MinTrafoSize;
  if (g->PicWidthInSamplesY > dec->maxPicWidth) {
    QZ265D_LOG(dec, kQz265dLogError, "IQZ265D_Decode : PicWidthInSamplesY is %d, should be less than or equal to %d!\n",
               g->PicWidthInSamplesY, dec->maxPicWidth);
    return QZ265D_ERR_MAX_WIDTH;
  }
  if (g->PicHeightInSamplesY > dec->maxPicHeight) {
    QZ265D_LOG(dec, kQz265dLogError, "IQZ265D_Decode : PicHeightInSamplesY is %d, should be less than or equal to %d!\n",
               g->PicHeightInSamplesY, dec->maxPicHeight);
    return QZ265D_ERR_MAX_HEIGHT;
  }
  return QZ265D_OK;
}

// Adds the check against the buffers that really exist to the limit checks of FillPicGeometry. It
// runs even after a limit error, and its own code then replaces that error.
uint32_t SetupPicGeometry(QZ265D_DecObj* dec, QZ265D_PicGeometry* g) {
  uint32_t result = FillPicGeometry(dec, g);
  const int64_t width = g->PicWidthInSamplesY;
  const int64_t height = g->PicHeightInSamplesY;
  const int64_t planeNeeded = (RoundUp(height, 64) + 2 * kQz265dLumaMarginY) *
                              RoundUp(width + 2 * kQz265dLumaMarginX, 64) * dec->bytesPerSample;
  // The work buffers and motion stores hold one entry per 4x4 (or 16x16)
  // block of iRealWidth x iRealHeight samples: a picture of a larger area
  // does not fit them, whatever its plane needs.
  const int64_t areaNeeded = RoundUp(width, 64) * RoundUp(height, 64);
  // Only the product matters here: a 1088x1920 picture has the same area as buffers made for
  // 1920x1088. The plane check, which includes the margins, has to pass as well.
  const int64_t areaMade = static_cast<int64_t>(dec->iRealWidth) * dec->iRealHeight;
  if (planeNeeded > static_cast<int64_t>(dec->PlaneBytes) || areaNeeded > areaMade) {
    std::printf(
        "IQZ265D_Decode : No enough allocated memory. Decoded Width %d, Decoded Height %d, hDecObj->iRealWidth %d, "
        "hDecObj->iRealHeight %d. \n",
        g->PicWidthInSamplesY, g->PicHeightInSamplesY, dec->iRealWidth, dec->iRealHeight);
    result = QZ265D_ERR_PIC_BUFFER_SIZE;
  }
  return result;
}

// Decodes one slice segment and closes the picture if that was its last. LcuCnt moves only when
// the segment ends normally, so after a failure it still holds the segment's start. The header's
// slice_segment_address must lie inside the picture, as it is used directly as a table index.
uint32_t DecodeSliceSerial(QZ265D_DecObj* dec) {
  const QZ265D_SliceHeader* sh = &dec->sliceHeader;
  const QZ265D_PPS* pps = dec->curPps;
  const QZ265D_PicGeometry* g = &dec->geometry;
  LoadSliceState(dec);
  const int32_t firstTs = pps->CtbAddrRsToTs[sh->slice_segment_address];
  // Must come before the continuity check below: LcuCnt still holds the end of the previous
  // picture, which would make the new first segment look misplaced.
  if (sh->first_slice_segment_in_pic_flag != 0) {
    dec->LcuCnt = 0;
    ResetPictureMaps(dec, true);
  }
  // Without CU deltas the QP is constant over the slice, so setting it once per segment is enough.
  if (pps->cu_qp_delta_enabled_flag == 0) {
    dec->sliceState.QpY = SliceQpY(dec);
  }
  // Segments have to join without gap or overlap. If the last one ended before tile-scan address
  // 120 and this one starts at 150, 30 CTUs are missing and the segment is refused.
  if (dec->LcuCnt != firstTs) {
    QZ265D_LOG(dec, kQz265dLogError, "IQZ265D_Decode : the Curcent iCtbAddrTs is %d,the last decode LcuCnt is %d!\n",
               firstTs, dec->LcuCnt);
    return QZ265D_ERR_SLICE_DATA;
  }
  const int32_t picSize = g->PicSizeInCtbsY;
  int32_t ts = firstTs;
  while (true) {
    // Reached when the picture's last CTU did not signal the end of the segment. The test has to
    // precede the table lookup, whose last valid index is picSize - 1.
    if (ts >= picSize) {
      const char* text = "IQZ265D_Decode : the iCtbAddrTs is %d,it should not be bigger than %d!\n";
      if (CountValidSps(dec) >= 2) {
        QZ265D_LOG(dec, kQz265dLogError, text, ts, picSize - 1);
      } else {
        QZ265D_LOG(dec, kQz265dLogWarning, text, ts, picSize - 1);
        // Marks the picture as damaged in addition to the returned code, which is the same in both
        // branches.
        dec->missingReference = 1;
      }
      return QZ265D_ERR_SLICE_DATA;
    }
    const int32_t rs = pps->CtbAddrTsToRs[ts];
    if (rs < 0 || rs >= picSize) {
      QZ265D_LOG(dec, kQz265dLogError, "IQZ265D_Decode : the iCtbAddrRs is %d,it should not be bigger than %d!\n", rs,
                 picSize - 1);
      return QZ265D_ERR_SLICE_DATA;
    }
    int32_t endOfSliceSegment = 0;
    const uint32_t result = dec->DecodeCtu(dec, ts, rs, &endOfSliceSegment);
    if (result != QZ265D_OK) {
      return result;
    }
    ++ts;
    if (endOfSliceSegment != 0) {
      break;
    }
  }
  dec->LcuCnt = ts;
  // CTUs are still to come, so the picture stays open for the next segment.
  if (dec->LcuCnt < picSize) {
    return QZ265D_OK;
  }
  FinishPicture(dec);
  return QZ265D_OK;
}

// The same preparation as at the start of DecodeSliceSerial, but without touching LcuCnt or
// checking the segment's address.
void ResetSliceState(QZ265D_DecObj* dec) {
  LoadSliceState(dec);
  if (dec->sliceHeader.first_slice_segment_in_pic_flag != 0) {
    // Every map, as on the single-thread path: intra, lossless and palette
    // marks left by the previous picture would mislead prediction and
    // deblocking of this one.
    ResetPictureMaps(dec, true);
  }
  if (dec->curPps->cu_qp_delta_enabled_flag == 0) {
    dec->sliceState.QpY = SliceQpY(dec);
  }
}

// Failures arrive in two ways: a non-zero return from a run function becomes QZ265D_ERR_NAL_LIST,
// while errors met inside the rows are left in dec->pool and read after the runs. The pool fields
// are therefore cleared first, or a previous picture's error would be reported again.
uint32_t DecodePictureParallel(QZ265D_DecObj* dec, int32_t vclCount, int32_t tileMode, int32_t slicePerTileMode) {
  const QZ265D_PPS* pps = dec->curPps;
  const QZ265D_PicGeometry* g = &dec->geometry;
  dec->pool.errorFlag = 0;
  dec->pool.errorCode = QZ265D_OK;
  dec->pool.incomplete = 0;
  if (tileMode != 0 && vclCount <= 1) {
    for (uint32_t row = 0; row < pps->num_tile_rows; ++row) {
      for (uint32_t col = 0; col < pps->num_tile_columns; ++col) {
        const int32_t width = pps->colBd[col + 1] - pps->colBd[col];
        const int32_t height = pps->rowBd[row + 1] - pps->rowBd[row];
        // The boundaries give a raster address, but the rows are started by tile-scan address,
        // hence the lookup.
        const int32_t first = pps->CtbAddrRsToTs[pps->rowBd[row] * g->PicWidthInCtbsY + pps->colBd[col]];
        if (RunTileRows(dec, width, height, first) != 0) {
          return QZ265D_ERR_NAL_LIST;
        }
      }
    }
  } else if (tileMode != 0) {
    // Tiles combined with several slice segments are decoded only when the caller has enabled that
    // mode.
    if (slicePerTileMode == 0) {
      return QZ265D_ERR_NAL_LIST;
    }
    if (DecodeTilesWithSlices(1, dec, pps) != 0) {
      return QZ265D_ERR_NAL_LIST;
    }
  } else {
    const int32_t result = vclCount <= 1 ? RunWavefrontRows(dec, g->PicSizeInCtbsY)
                                         : RunWavefrontRowsMultiSlice(dec, g->PicSizeInCtbsY);
    if (result != 0) {
      return QZ265D_ERR_NAL_LIST;
    }
  }
  if (dec->pool.incomplete != 0) {
    // The access unit ended inside the picture: it stays open, as the
    // serial path leaves it.
    return QZ265D_OK;
  }
  if (dec->pool.errorFlag != 0) {
    // The picture stays unfinished: not padded, not complete, never output;
    // the caller hears the row's failure as the serial path would report it.
    return dec->pool.errorCode != QZ265D_OK ? dec->pool.errorCode : QZ265D_ERR_SLICE_DATA;
  }
  FinishPicture(dec);
  return QZ265D_OK;
}

// QZ265D_OK only says that the runs could be started. The caller still has to read the pool's
// errorFlag and incomplete to learn whether the picture was decoded.
uint32_t DecodeTilesWithSlices(int32_t /*multiSlice*/, QZ265D_DecObj* dec, const QZ265D_PPS* pps) {
  // Every tile in tile-scan order; the rows of each tile read the slice
  // segment headers they reach, so slices may span tiles and a tile may
  // hold several slice segments.
  for (uint32_t row = 0; row < pps->num_tile_rows; ++row) {
    for (uint32_t col = 0; col < pps->num_tile_columns; ++col) {
      const int32_t width = pps->colBd[col + 1] - pps->colBd[col];
      const int32_t height = pps->rowBd[row + 1] - pps->rowBd[row];
      const int32_t first = pps->CtbAddrRsToTs[pps->rowBd[row] * dec->geometry.PicWidthInCtbsY + pps->colBd[col]];
      if (RunTileRowsMultiSlice(dec, width, height, first) != 0) {
        return QZ265D_ERR_NAL_LIST;
      }
      if (dec->pool.errorFlag != 0 || dec->pool.incomplete != 0) {
        // A failed tile leaves the picture unfinished; an access unit that
        // ran out leaves it open. Either way the later tiles are not decoded.
        return QZ265D_OK;
      }
    }
  }
  return QZ265D_OK;
}

// Later pictures may refer to blocks outside this one, where H.265 repeats the nearest edge
// sample; filling the margins lets prediction read those samples directly.
void PadPictureBorders(QZ265D_DecObj* dec) {
  // When a spare exists it holds the filtered planes until FinishPicture swaps them, so it is the
  // one to pad.
  QZ265D_Picture* pic = dec->sparePic != nullptr ? dec->sparePic : dec->curPic;
  if (pic == nullptr) {
    return;
  }
  const QZ265D_PicGeometry* g = &dec->geometry;
  const QZ265D_SPS* sps = dec->curSps;
  // Rows are extended sideways here too in every mode: the CTU pipeline
  // leaves the margins alone while the picture is decoded.
  if (sps->BitDepthY == 8) {
    dec->kernels.PadPlane(0, pic->planes.origin[kQz265dPlaneY], g->PicWidthInSamplesY,
                          g->PicHeightInSamplesY, g->lumaStride, kQz265dLumaMarginX, kQz265dLumaMarginY);
  }
  if (sps->BitDepthC == 8) {
    for (int32_t c = kQz265dPlaneU; c <= kQz265dPlaneV; ++c) {
      dec->kernels.PadPlane(0, pic->planes.origin[c], g->PicWidthInSamplesY / 2,
                            g->PicHeightInSamplesY / 2, g->chromaStride, kQz265dChromaMarginX, kQz265dChromaMarginY);
    }
  }
}

// Padding has to come before the plane swap, because PadPictureBorders looks for the filtered
// samples in the spare. With no current picture nothing changes, not even picInProgress.
void FinishPicture(QZ265D_DecObj* dec) {
  QZ265D_Picture* pic = dec->curPic;
  if (pic == nullptr) {
    return;
  }
  PadPictureBorders(dec);
  ClearRowMotion(dec);
  pic->available = 1;
  pic->decoded = 1;
  dec->picInProgress = 0;
  if (dec->sparePic != nullptr) {
    // The current picture takes the filtered planes; the spare keeps the
    // unfiltered ones that intra block copy referred to.
    QZ265D_PlaneSet planes = pic->planes;
    // A full exchange, so each picture still owns exactly one set of planes and no buffer is lost
    // or shared.
    pic->planes = dec->sparePic->planes;
    dec->sparePic->planes = planes;
  }
}

// Expects tileColumnWidths and tileRowHeights to be filled already and to add up to the picture
// size in CTBs; otherwise the tables would have gaps or run past the picture. With a null argument
// the tables keep their old content.
void BuildTileScanTables(QZ265D_DecObj* dec, const QZ265D_SPS* sps, QZ265D_PPS* pps) {
  if (sps == nullptr || pps == nullptr) {
    QZ265D_LOG(dec, kQz265dLogError, "IQZ265D_Decode : pstCurPPS is NULL!\n");
    return;
  }
  const int32_t picWidth = static_cast<int32_t>(sps->PicWidthInCtbsY);
  const int32_t picHeight = static_cast<int32_t>(sps->PicHeightInCtbsY);
  const int32_t cols = static_cast<int32_t>(pps->num_tile_columns);
  const int32_t rows = static_cast<int32_t>(pps->num_tile_rows);
  // Running sums with one entry more than there are tiles, so the size of tile i is colBd[i + 1] -
  // colBd[i]. Widths 15 and 15 give 0, 15, 30.
  pps->colBd[0] = 0;
  for (int32_t i = 0; i < cols; ++i) {
    pps->colBd[i + 1] = pps->colBd[i] + dec->tileColumnWidths[i];
  }
  pps->rowBd[0] = 0;
  for (int32_t j = 0; j < rows; ++j) {
    pps->rowBd[j + 1] = pps->rowBd[j] + dec->tileRowHeights[j];
  }
  // Tile by tile in tile-scan order (H.265 6.5.1, equations 6-7 to 6-9).
  int32_t ts = 0;
  int32_t tileIndex = 0;
  for (int32_t j = 0; j < rows; ++j) {
    for (int32_t i = 0; i < cols; ++i, ++tileIndex) {
      for (int32_t y = pps->rowBd[j]; y < pps->rowBd[j + 1]; ++y) {
        for (int32_t x = pps->colBd[i]; x < pps->colBd[i + 1]; ++x) {
          // With columns 0, 15, 30 and rows 0, 8, 17, the fourth tile starts at raster address 8 *
          // 30 + 15 = 255. Its tile-scan address is 375: 240 CTUs in the upper tiles plus 15 * 9
          // in the tile to its left.
          const int32_t rs = y * picWidth + x;
          pps->CtbAddrRsToTs[rs] = ts;
          pps->CtbAddrTsToRs[ts] = rs;
          // Indexed by tile-scan address, unlike CtbAddrRsToTs; a reader holding a raster address
          // must convert it first.
          pps->TileId[ts] = tileIndex;
          ++ts;
        }
      }
    }
  }
  // Records the picture size the tables belong to. Raster addresses depend on the width, so the
  // tables do not hold for an SPS of another size.
  pps->mapPicWidthInCtbs = static_cast<uint32_t>(picWidth);
  pps->mapPicHeightInCtbs = static_cast<uint32_t>(picHeight);
}
