/*
 * Encodes and decodes over a ring of frames in which age 0 is the newest. init() builds the
 * generator and the work arrays, initCauchyRs() must follow before Ready() lets any coding
 * through, and nextFrame() has to be called once for each ring step so that Phase() picks the
 * right generator rows. UpdateParities() and RemoveKnownSource() keep one rule between them: a
 * received parity has had each known source XORed in exactly once, since a second time would put
 * it back. decode() solves window after window on that basis, and CanComplete() replays the same
 * steps on counts.
 */
#include "transport/recovery/fec/matrix_fr_codec.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "transport/recovery/fec/gf_region.h"
#include "transport/trox/trox_log.h"

namespace trox {

// With i below 120 and 120 + j between 120 and 239 the two values are never equal, so the XOR is
// never 0 and has an inverse. For i = 1 and j = 2 the entry is the inverse of 1 ^ 122 = 123.
uint8_t CauchyEntry(uint32_t i, uint32_t j) {
  return GfInv(static_cast<uint8_t>(i ^ (kCauchySize + j)));
}

MatrixFRCodec::~MatrixFRCodec() { releaseCauchyRs(); }

bool MatrixFRCodec::init(const MatrixFRCodecInitParms* parms) {
  if (parms == nullptr) return false;
  const uint32_t k = parms->infoPacketsPerFrame;
  const uint32_t r = parms->parityPacketsPerFrame;
  const uint32_t w = parms->windowSize;
  // Rows and columns of G index the table directly, so k = 10, r = 3, W = 4 needs 12 rows and 40
  // columns of it. The stack arrays of kCauchySize entries further down rely on the same limits.
  if (k == 0 || r == 0 || w == 0 || r * w > kCauchySize || k * w > kCauchySize ||
      parms->backwardSteps > kCauchySize) {
    TROX_LOG(kLogError, "bad parameters k %u r %u W %u B %u", k, r, w, parms->backwardSteps);
    return false;
  }
  k_ = k;
  r_ = r;
  n_ = k + r;
  w_ = w;
  wMax_ = w;
  b_ = parms->backwardSteps;
  initialCounter_ = parms->initialFrameCounter % w;

  const uint32_t gRows = r * w;
  gCols_ = k * w;
  g_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(gRows) * gCols_]);
  if (!g_) {
    TROX_LOG(kLogError, "G is  null!");
    return false;
  }
  for (uint32_t row = 0; row < gRows; ++row) {
    for (uint32_t col = 0; col < gCols_; ++col) g_[row * gCols_ + col] = CauchyEntry(row, col);
  }

  // Row 0 and column 0 hold keys, hence the + 1 on both sizes. A system has at most r * W
  // equations and as many unknowns, and its [A | I] form takes twice that many columns.
  matrRows_ = r * w + 1;
  matrCols_ = w * (r + std::max(k, r)) + 1;
  matr_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(matrRows_) * matrCols_]);
  vars_.reset(new (std::nothrow) Variable[k * w]);
  eqs_.reset(new (std::nothrow) Equation[std::max(k, r) * w]);
  if (!matr_ || !vars_ || !eqs_) {
    TROX_LOG(kLogError, "matr is  null!");
    return false;
  }
  std::memset(matr_.get(), 0, static_cast<size_t>(matrRows_) * matrCols_);
  // Needs wMax_ and initialCounter_ from above, because it checks the window against the first and
  // derives counter_ from the second.
  resetFrameCounter(w);

  // One count per age that CanComplete() walks: the window plus the backward steps.
  const uint32_t counts = w + b_;
  ibk_.reset(new (std::nothrow) uint32_t[counts]);
  if (!ibk_) {
    TROX_LOG(kLogError, "ibk is  null!");
    return false;
  }
  ibr_.reset(new (std::nothrow) uint32_t[counts]);
  if (!ibr_) {
    TROX_LOG(kLogError, "ibr is  null!");
    return false;
  }
  return true;
}

void MatrixFRCodec::initCauchyRs(uint32_t degree) {
  if (degree != 8) {
    TROX_LOG(kLogError, "unsupported field degree %u", degree);
    return;
  }
  // The pointer works as a gate: Ready() and invMatr() refuse while it is null. An unsupported
  // degree leaves an earlier binding in place.
  cRs_opt_ = &Gf256();
}

void MatrixFRCodec::releaseCauchyRs() { cRs_opt_ = nullptr; }

void MatrixFRCodec::nextFrame() {
  if (w_ != 0) counter_ = (counter_ + 1) % w_;
}

void MatrixFRCodec::resetFrameCounter(uint32_t window) {
  if (window != 0) {
    // A smaller window goes on using the G built for wMax_. gCols_ stays the row stride, and the
    // smaller phases and distances pick a part of the same rows and columns.
    if (window <= wMax_) {
      w_ = window;
    } else {
      TROX_LOG(kLogError, "window %u beyond the generator's %u, kept %u", window, wMax_, w_);
    }
  }
  // Reduced again because w_ may now be smaller than the window that initialCounter_ was reduced
  // by: 5 becomes 1 for a window of 4.
  counter_ = w_ != 0 ? initialCounter_ % w_ : 0;
}

// updateThisParity(), encodeFrame(), decode() and inputSymbol() pass through here first, so the
// private helpers do not test the ring for null again.
bool MatrixFRCodec::Ready(const TCircleVoidBuffer3D* ring) const {
  if (ring == nullptr || !ring->valid()) {
    TROX_LOG(kLogError, "bbuf[%u] is  null!", 0u);
    return false;
  }
  if (!g_ || !matr_) {
    TROX_LOG(kLogError, "G[%u] is  null!", 0u);
    return false;
  }
  if (cRs_opt_ == nullptr) {
    TROX_LOG(kLogError, "cRs_opt is null");
    return false;
  }
  // The ring must hold every slot of a frame and the whole window.
  return ring->packets() >= n_ && ring->frames() >= w_;
}

// Gives 0 when the parity does not cover the source, which is then newer than the parity or at
// least W frames older. The row comes from the counter value that the parity's frame had: with W =
// 3 and counter_ = 0, age 2 gives phase (0 + 3 - 2) % 3 = 1. The column comes from the distance: k
// = 4, parityAge 1, sourceAge 3 and slot 2 give 2 * 4 + 2 = 10.
uint8_t MatrixFRCodec::Coefficient(uint32_t parityAge, uint32_t q, uint32_t sourceAge,
                                   uint32_t slot) const {
  if (sourceAge < parityAge || sourceAge - parityAge >= w_) return 0;
  const uint32_t row = Phase(parityAge) * r_ + q;
  const uint32_t col = (sourceAge - parityAge) * k_ + slot;
  return g_[row * gCols_ + col];
}

void MatrixFRCodec::updateThisParity(TCircleVoidBuffer3D* ring, uint32_t age, uint32_t slot,
                                     uint32_t length) {
  // Parity q sits in slot k + q, so lower slots are refused. The age test also keeps the
  // subtraction for span in UpdateParities() from wrapping.
  if (!Ready(ring) || slot < k_ || slot >= n_ || age >= ring->frames()) return;
  const uint32_t q = slot - k_;
  UpdateParities(ring, age, &q, 1, length);
}

// Adding and subtracting are the same XOR in GF(2^8), so one routine serves both sides. On a
// zeroed slot it produces the parity; on a received parity it cancels the known sources.
void MatrixFRCodec::UpdateParities(TCircleVoidBuffer3D* ring, uint32_t age, const uint32_t* qs,
                                   uint32_t count, uint32_t length) {
  length = std::min(length, ring->symbolSize());
  // The known sources of the window that starts at `age`.
  const uint8_t* src[kCauchySize];
  uint32_t column[kCauchySize];
  uint32_t known = 0;
  // Ages past the end of the ring are left out: with W = 3 and 5 frames, age 3 reaches ages 3 and
  // 4, so span is 2.
  const uint32_t span = std::min(age + w_, ring->frames()) - age;
  for (uint32_t t = 0; t < span; ++t) {
    for (uint32_t j = 0; j < k_; ++j) {
      if (ring->missing(age + t, j)) continue;
      src[known] = ring->slot(age + t, j);
      // The column depends on distance and slot but not on q, so it is worked out once and reused
      // for each parity's generator row.
      column[known++] = t * k_ + j;
    }
  }
  if (known == 0) return;
  // A few parities per pass over the sources.
  uint8_t* dst[kParitiesPerPass];
  uint8_t coef[kParitiesPerPass * kCauchySize];
  for (uint32_t first = 0; first < count; first += kParitiesPerPass) {
    const uint32_t group = std::min(count - first, kParitiesPerPass);
    for (uint32_t g = 0; g < group; ++g) {
      const uint32_t q = qs[first + g];
      const uint8_t* gRow = g_.get() + static_cast<size_t>(Phase(age) * r_ + q) * gCols_;
      dst[g] = ring->slot(age, k_ + q);
      for (uint32_t s = 0; s < known; ++s) coef[g * known + s] = gRow[column[s]];
    }
    GfRegionDotAdd(dst, group, src, known, coef, length);
  }
}

void MatrixFRCodec::encodeFrame(TCircleVoidBuffer3D* ring, uint32_t symbolLen,
                                uint32_t parityCount) {
  if (!Ready(ring)) return;
  symbolLen = std::min(symbolLen, ring->symbolSize());
  parityCount = std::min(parityCount, r_);
  uint32_t qs[kCauchySize];
  uint32_t count = 0;
  for (uint32_t q = 0; q < parityCount; ++q) {
    if (ring->missing(0, k_ + q)) continue;
    // UpdateParities() adds to what the slot holds, so it has to start from zero.
    std::memset(ring->slot(0, k_ + q), 0, symbolLen);
    qs[count++] = q;
  }
  UpdateParities(ring, 0, qs, count, symbolLen);
}

void MatrixFRCodec::RemoveKnownSource(TCircleVoidBuffer3D* ring, uint32_t age, uint32_t slot,
                                      uint32_t length) {
  // Every parity that covers the source, in one pass over it.
  const uint8_t* src = ring->slot(age, slot);
  uint8_t* dst[kCauchySize];
  uint8_t coef[kCauchySize];
  uint32_t count = 0;
  // The source is covered by the parities of its own frame and of the W - 1 newer ones. With W =
  // 3, age 4 reaches parity ages 2 to 4, while age 1 reaches just 0 and 1.
  const uint32_t first = age + 1 >= w_ ? age + 1 - w_ : 0;
  for (uint32_t pb = first; pb <= age; ++pb) {
    for (uint32_t q = 0; q < r_; ++q) {
      // A parity that has not arrived is skipped. If it comes later, updateThisParity() cancels
      // this source in it, provided the source is flagged as known by then.
      if (ring->missing(pb, k_ + q)) continue;
      dst[count] = ring->slot(pb, k_ + q);
      coef[count++] = Coefficient(pb, q, age, slot);
    }
  }
  GfRegionDotAdd(dst, count, &src, 1, coef, length);
}

bool MatrixFRCodec::FrameHasMissing(const TCircleVoidBuffer3D* ring, uint32_t age) const {
  return age < ring->frames() && ring->missingCount(age) != 0;
}

// Lists the unknowns of step a, which solves ages a to a + W - 1, starting with the oldest frame.
// The index in vars_ becomes the column in A and the row in the inverse, so the order must hold
// until SolveVariables() has run.
uint32_t MatrixFRCodec::GatherVariables(TCircleVoidBuffer3D* ring, uint32_t a) {
  uint32_t count = 0;
  const uint32_t last = std::min(a + w_, ring->frames());
  for (uint32_t age = last; age-- > a;) {
    for (uint32_t slot = k_; slot-- > 0;) {
      if (ring->missing(age, slot)) vars_[count++] = {age, slot};
    }
  }
  return count;
}

// Takes received parities from the newest frame back and stops at varCount, because invMatr()
// works on a square system. A smaller result tells decode() that the window cannot be solved.
uint32_t MatrixFRCodec::GatherEquations(TCircleVoidBuffer3D* ring, uint32_t a,
                                        uint32_t varCount) {
  uint32_t rows = 0;
  uint32_t qualifiedMissing = 0;
  for (uint32_t e = 0; e < w_ && a + e < ring->frames(); ++e) {
    if (rows == varCount) break;
    // A parity frame covers nothing newer than itself: if the rows so far
    // cannot solve those newer frames, more rows will not help.
    if (e > 0 && rows < qualifiedMissing) break;
    const uint32_t pa = a + e;
    // A parity of age a + e reaches e frames past this window. A source missing there would be an
    // unknown outside vars_, so the parity frame is passed over: with a = 0, W = 3 and e = 2, ages
    // 3 and 4 must be complete. At a == b_ the reach goes past age b_ + W - 1, and the end of
    // decode() has already withdrawn parities that carry lost sources of such frames.
    if (e > 0 && a != b_) {
      bool beyondComplete = true;
      for (uint32_t age = a + w_; age < a + w_ + e; ++age) {
        if (FrameHasMissing(ring, age)) beyondComplete = false;
      }
      if (!beyondComplete) continue;
    }
    qualifiedMissing += ring->missingCount(pa);
    for (uint32_t q = 0; q < r_ && rows < varCount; ++q) {
      if (!ring->missing(pa, k_ + q)) eqs_[rows++] = {pa, q};
    }
  }
  return rows;
}

void MatrixFRCodec::writeMatrRow(const WriteMatrRowParms& parms) {
  if (parms.row == 0 || parms.row >= matrRows_ || 2 * parms.varCount + 1 > matrCols_) {
    TROX_LOG(kLogError, "is + 1[%u] is over WS[%u] * rmax[%u] +1, nuc[%u]", parms.row, w_, r_,
             parms.varCount);
    return;
  }
  uint8_t* row = MatrRow(parms.row);
  // Rows are reused from step to step, so the old coefficients and identity must be cleared.
  std::memset(row, 0, 2 * parms.varCount + 1);
  row[0] = static_cast<uint8_t>((parms.parityAge - parms.step) * r_ + parms.paritySlot);
  for (uint32_t i = 0; i < parms.varCount; ++i) {
    row[1 + i] = Coefficient(parms.parityAge, parms.paritySlot, vars_[i].age, vars_[i].slot);
  }
  // Column 0 is the key and A takes columns 1 to varCount, so with 3 unknowns the 1 for row 2
  // lands in column 5.
  row[parms.varCount + parms.row] = 1;
}

// The forward pass scales each pivot to 1 and clears the column below it, the backward pass clears
// above it, and the right half has then become the inverse.
bool MatrixFRCodec::invMatr(uint32_t size) {
  if (!matr_) {
    TROX_LOG(kLogError, "matr is null");
    return false;
  }
  if (cRs_opt_ == nullptr) {
    TROX_LOG(kLogError, "cRs_opt is null");
    return false;
  }
  if (size == 0 || size >= matrRows_ || 2 * size + 1 > matrCols_) return false;
  const uint32_t width = 2 * size;
  for (uint32_t j = 1; j <= size; ++j) {
    // The pointer skips the key, so pivotRow[j - 1] is the same cell as MatrRow(j)[j].
    uint8_t* pivotRow = MatrRow(j) + 1;
    if (pivotRow[j - 1] == 0) {
      uint32_t i = j + 1;
      while (i <= size && MatrRow(i)[j] == 0) ++i;
      if (i > size) return false;
      // Adding a lower row does the work of a swap, as 0 XOR x is x. That row is already zero left
      // of column j, so finished columns stay intact.
      GfRegionAdd(pivotRow, MatrRow(i) + 1, width);
    }
    GfRegionMul(pivotRow, pivotRow, width, GfInv(pivotRow[j - 1]));
    for (uint32_t i = j + 1; i <= size; ++i) {
      GfRegionMulAdd(MatrRow(i) + 1, pivotRow, width, MatrRow(i)[j]);
    }
  }
  for (uint32_t j = size; j >= 1; --j) {
    const uint8_t* pivotRow = MatrRow(j) + 1;
    for (uint32_t i = 1; i < j; ++i) GfRegionMulAdd(MatrRow(i) + 1, pivotRow, width, MatrRow(i)[j]);
  }
  // Moves the inverse to columns 1 to size, where SolveVariables() reads it.
  for (uint32_t i = 1; i <= size; ++i) std::memcpy(MatrRow(i) + 1, MatrRow(i) + 1 + size, size);
  return true;
}

void MatrixFRCodec::SolveVariables(TCircleVoidBuffer3D* ring, uint32_t varCount, uint32_t eqCount,
                                   uint32_t symbolLen) {
  // Each missing source is its row of the inverse applied to the reduced
  // parities: a few sources per pass over the parities.
  const uint8_t* parity[kCauchySize];
  for (uint32_t m = 0; m < eqCount; ++m) parity[m] = ring->slot(eqs_[m].age, k_ + eqs_[m].slot);
  uint8_t* dst[kParitiesPerPass];
  uint8_t coef[kParitiesPerPass * kCauchySize];
  for (uint32_t first = 0; first < varCount; first += kParitiesPerPass) {
    const uint32_t group = std::min(varCount - first, kParitiesPerPass);
    for (uint32_t g = 0; g < group; ++g) {
      const Variable& v = vars_[first + g];
      dst[g] = ring->slot(v.age, v.slot);
      // The kernel adds to the slot, so it must be zero first; clearing the full symbol also
      // leaves zeros past symbolLen.
      std::memset(dst[g], 0, ring->symbolSize());
      std::memcpy(coef + g * eqCount, MatrRow(first + g + 1) + 1, eqCount);
    }
    GfRegionDotAdd(dst, group, parity, eqCount, coef, symbolLen);
  }
}

int MatrixFRCodec::decode(TCircleVoidBuffer3D* ring, uint32_t symbolLen) {
  if (!Ready(ring)) return 1;
  symbolLen = std::min(symbolLen, ring->symbolSize());
  const uint32_t frames = ring->frames();
  uint32_t qs[kCauchySize];
  uint32_t received = 0;
  for (uint32_t q = 0; q < r_; ++q) {
    if (!ring->missing(0, k_ + q)) qs[received++] = q;
  }
  // Reduces the newest parities by the sources known now. This is why decode() may run just once
  // per frame: a second run would XOR the same sources back in.
  UpdateParities(ring, 0, qs, received, symbolLen);

  int result = 0;
  uint32_t spare = 0;
  for (uint32_t a = 0; a <= b_ && a < frames; ++a) {
    const uint32_t varCount = GatherVariables(ring, a);
    const uint32_t eqCount = GatherEquations(ring, a, varCount);
    if (eqCount == 0) {
      // No equations means that nothing is missing or no parity is usable. Before a first solved
      // window this ends the search. After one, W - 2 such steps in a row are let through, so W =
      // 4 passes two and stops at the third.
      if (spare == 0) break;
      --spare;
      continue;
    }
    // Sources rebuilt in earlier steps stay in the ring, here and when the matrix is singular.
    if (eqCount != varCount) {
      result = 1;
      break;
    }
    uint8_t* keys = MatrRow(0);
    for (uint32_t i = 0; i < varCount; ++i) {
      keys[1 + i] = static_cast<uint8_t>((vars_[i].age - a) * k_ + vars_[i].slot);
    }
    for (uint32_t m = 0; m < eqCount; ++m) {
      WriteMatrRowParms row;
      row.row = m + 1;
      row.step = a;
      row.parityAge = eqs_[m].age;
      row.paritySlot = eqs_[m].slot;
      row.varCount = varCount;
      writeMatrRow(row);
    }
    if (!invMatr(varCount)) {
      result = 2;
      break;
    }
    SolveVariables(ring, varCount, eqCount, symbolLen);
    // Parities may change only after the whole system is solved, because each group in
    // SolveVariables() reads the same ones.
    for (uint32_t i = 0; i < varCount; ++i) {
      ring->missing(vars_[i].age, vars_[i].slot) = 0;
      RemoveKnownSource(ring, vars_[i].age, vars_[i].slot, symbolLen);
      if (ring->missingCount(vars_[i].age) > 0) --ring->missingCount(vars_[i].age);
    }
    spare = w_ >= 2 ? w_ - 2 : 0;
  }

  // The oldest frame of the window is about to leave the ring: parities that
  // still carry its missing sources can never be reduced again.
  const uint32_t oldest = b_ + w_ - 1;
  // With W = 3 and B = 2 the oldest age is 4, and parity ages 2 to 4 are the ones whose windows
  // include it.
  if (oldest < frames && ring->missingCount(oldest) > 0) {
    for (uint32_t age = b_; age <= oldest; ++age) {
      for (uint32_t q = 0; q < r_; ++q) ring->missing(age, k_ + q) = 1;
    }
  }
  return result;
}

void MatrixFRCodec::inputSymbol(TCircleVoidBuffer3D* ring, const uint8_t* src, uint32_t age,
                                uint32_t slot, uint32_t length) {
  if (!Ready(ring) || src == nullptr || age >= ring->frames() || slot >= n_) return;
  if (!ring->missing(age, slot)) return;  // already known: nothing to learn
  length = std::min(length, ring->symbolSize());
  uint8_t* dst = ring->slot(age, slot);
  std::memset(dst, 0, ring->symbolSize());
  std::memcpy(dst, src, length);
  ring->missing(age, slot) = 0;
  // A late parity is reduced over the full symbol; a late source is cancelled over its own length,
  // as the rest is zero. Solving is left to the next decode().
  if (slot >= k_) {
    updateThisParity(ring, age, slot, ring->symbolSize());
  } else {
    RemoveKnownSource(ring, age, slot, length);
    if (ring->missingCount(age) > 0) --ring->missingCount(age);
  }
}

// Runs the steps of decode() on counts, treating each square system as solvable. The ring is not
// changed; ibk_ and ibr_ are scratch space.
bool MatrixFRCodec::CanComplete(const TCircleVoidBuffer3D& ring, uint32_t v, uint32_t p) {
  if (!ibk_ || !ibr_ || !ring.valid()) return false;
  const uint32_t frames = std::min(ring.frames(), wMax_ + b_);
  if (frames == 0) return false;
  ibk_[0] = v < k_ ? k_ - v : 0;
  ibr_[0] = std::min(p, r_);
  for (uint32_t age = 1; age < frames; ++age) {
    ibk_[age] = ring.missingCount(age);
    uint32_t received = 0;
    for (uint32_t q = 0; q < r_; ++q) received += ring.missing(age, k_ + q) ? 0 : 1;
    ibr_[age] = received;
  }
  uint32_t spare = 0;
  for (uint32_t a = 0; a <= b_ && a < frames; ++a) {
    const uint32_t last = std::min(a + w_, frames);
    uint32_t vars = 0;
    for (uint32_t age = a; age < last; ++age) vars += ibk_[age];
    uint32_t rows = 0;
    uint32_t qualifiedMissing = 0;
    for (uint32_t e = 0; e < w_ && a + e < frames; ++e) {
      if (rows == vars) break;
      if (e > 0 && rows < qualifiedMissing) break;
      if (e > 0 && a != b_) {
        bool beyondComplete = true;
        for (uint32_t age = a + w_; age < a + w_ + e && age < frames; ++age) {
          if (ibk_[age] != 0) beyondComplete = false;
        }
        if (!beyondComplete) continue;
      }
      qualifiedMissing += ibk_[a + e];
      // Capped as in GatherEquations(), so rows never exceeds vars and the subtraction cannot
      // wrap.
      rows += std::min(ibr_[a + e], vars - rows);
    }
    if (rows == 0) {
      if (spare == 0) break;
      --spare;
      continue;
    }
    if (rows < vars) return false;
    for (uint32_t age = a; age < last; ++age) ibk_[age] = 0;
    spare = w_ >= 2 ? w_ - 2 : 0;
  }
  // The loop can end early for want of parity, so a remaining count means failure. With k = 4, v =
  // 3 and older frames complete, p = 0 leaves ibk_[0] at 1, while p = 1 clears it.
  for (uint32_t age = 0; age < frames; ++age) {
    if (ibk_[age] != 0) return false;
  }
  return true;
}

TCodec::TCodec(const std::map<std::string, std::string>& parms) {
  auto type = parms.find("CodecType");
  if (type == parms.end() || type->second != "matrix_fr") {
    result_ = -1;
    return;
  }
  result_ = createMatrixCodec(parms);
}

int TCodec::createMatrixCodec(const std::map<std::string, std::string>& parms) {
  auto readInt = [&parms](const char* key) -> uint32_t {
    auto it = parms.find(key);
    if (it == parms.end()) return 0;
    char* end = nullptr;
    // Text without a leading number reads as 0, like a missing key, and larger values are capped
    // at 32 bits.
    const unsigned long value = std::strtoul(it->second.c_str(), &end, 10);
    return value > 0xFFFFFFFFul ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
  };
  MatrixFRCodecInitParms init;
  init.galoisFieldDegree = readInt("GaloisFieldExtensionDegree");
  init.infoPacketsPerFrame = readInt("InfoPacketsPerFrame");
  init.parityPacketsPerFrame = readInt("ParityPacketsPerFrame");
  init.windowSize = readInt("WindowSize");
  init.backwardSteps = readInt("BackwardSteps");
  init.initialFrameCounter = 0;
  // BackwardSteps is not tested because 0 is valid: decode() then solves the newest window alone.
  if (init.galoisFieldDegree == 0 || init.infoPacketsPerFrame == 0 ||
      init.parityPacketsPerFrame == 0 || init.windowSize == 0) {
    return -1;
  }
  actual_codec_.reset(new (std::nothrow) MatrixFRCodec());
  if (!actual_codec_) {
    TROX_LOG(kLogError, "actual_codec is  null!");
    return 1;
  }
  if (!actual_codec_->init(&init)) {
    actual_codec_.reset();
    return -1;
  }
  actual_codec_->initCauchyRs(8);
  return 0;
}

}  // namespace trox
