// The windowed systematic erasure codec under the RERS scheme.
//
// A frame (one RERS group) has k source slots and r parity slots. The parity
// of the newest frame combines the source symbols of that frame and of the
// W - 1 frames before it, with coefficients from a fixed 120 x 120 Cauchy
// matrix over GF(2^8): Q[i][j] = 1 / (i XOR (120 + j)). The generator of a
// codec is its top-left (r*W) x (k*W) block; the row used for parity q of a
// frame depends on the frame's phase s in the window (rows s*r + q), so the
// receiver must step its frame counter in lockstep with the sender.
//
// The decoder keeps the same window of frames in a TCircleVoidBuffer3D. Every
// received parity is reduced by the sources already known, which leaves a
// combination of the missing sources only; the missing sources of a window are
// then solved as one linear system (Gauss-Jordan inversion) and removed from
// every later parity that covers them. Older frames that the newest parity
// completes are rebuilt too, up to B steps back.
//
// Codecs are created through TCodec from a text parameter map. All state is
// allocated in init(); encode and decode allocate nothing. An instance is used
// by one thread at a time (its front end's owner serialises the calls).
#ifndef TRANSPORT_RECOVERY_FEC_MATRIX_FR_CODEC_H
#define TRANSPORT_RECOVERY_FEC_MATRIX_FR_CODEC_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "transport/recovery/fec/circle_void_buffer_3d.h"
#include "transport/recovery/fec/gf256.h"

namespace trox {

// Size of the Cauchy table: r*W and k*W must not exceed it.
constexpr uint32_t kCauchySize = 120;
// Parities (or rebuilt sources) computed together in one pass over their
// inputs; bounds the coefficient block kept on the stack.
constexpr uint32_t kParitiesPerPass = 12;

// The Cauchy coefficient Q[i][j] (i, j < kCauchySize).
uint8_t CauchyEntry(uint32_t i, uint32_t j);

struct MatrixFRCodecInitParms {
  uint32_t infoPacketsPerFrame = 0;    // k
  uint32_t parityPacketsPerFrame = 0;  // r
  uint32_t windowSize = 0;             // W
  uint32_t backwardSteps = 0;          // B
  uint32_t galoisFieldDegree = 0;
  uint32_t initialFrameCounter = 0;
};

// One row written into the equation matrix: the parity (age, slot) it comes
// from and the step a whose variables it covers.
struct WriteMatrRowParms {
  uint32_t row = 0;        // 1-based row in the equation matrix
  uint32_t step = 0;       // a
  uint32_t parityAge = 0;  // a + e
  uint32_t paritySlot = 0; // q (0 .. r-1)
  uint32_t varCount = 0;
};

// The interface of an erasure codec driven by the RERS front ends.
class CoreCodec {
 public:
  virtual ~CoreCodec() = default;
  virtual bool init(const MatrixFRCodecInitParms* parms) = 0;
  // Computes parity slots k .. k + parityCount - 1 of the ring's newest frame
  // over symbolLen bytes.
  virtual void encodeFrame(TCircleVoidBuffer3D* ring, uint32_t symbolLen,
                           uint32_t parityCount) = 0;
  // Rebuilds what it can of the missing sources in the ring: 0 done,
  // 1 equations and variables differ, 2 singular system.
  virtual int decode(TCircleVoidBuffer3D* ring, uint32_t symbolLen) = 0;
  // A symbol that arrives after its frame was decoded.
  virtual void inputSymbol(TCircleVoidBuffer3D* ring, const uint8_t* src, uint32_t age,
                           uint32_t slot, uint32_t length) = 0;
  virtual void nextFrame() = 0;
  virtual void resetFrameCounter(uint32_t window) = 0;
  virtual void initCauchyRs(uint32_t degree) = 0;
  virtual void releaseCauchyRs() = 0;
};

class MatrixFRCodec : public CoreCodec {
 public:
  MatrixFRCodec() = default;
  ~MatrixFRCodec() override;
  MatrixFRCodec(const MatrixFRCodec&) = delete;
  MatrixFRCodec& operator=(const MatrixFRCodec&) = delete;

  // Stores the parameters, fills G and allocates the working matrices.
  // False when a parameter is out of range (k, r, W zero; r*W or k*W above
  // the Cauchy table) or an allocation failed.
  bool init(const MatrixFRCodecInitParms* parms) override;
  void encodeFrame(TCircleVoidBuffer3D* ring, uint32_t symbolLen,
                   uint32_t parityCount) override;
  int decode(TCircleVoidBuffer3D* ring, uint32_t symbolLen) override;
  void inputSymbol(TCircleVoidBuffer3D* ring, const uint8_t* src, uint32_t age,
                   uint32_t slot, uint32_t length) override;
  // counter = (counter + 1) mod W.
  void nextFrame() override;
  // counter = initial; a non-zero window becomes the new W. A window larger
  // than the one the codec was built with (its G has no rows for it) is
  // refused and the window kept.
  void resetFrameCounter(uint32_t window) override;
  // Binds the field tables; only degree 8 is supported.
  void initCauchyRs(uint32_t degree) override;
  void releaseCauchyRs() override;

  // Adds to parity slot (age, k + q) the contributions of every known source
  // that it covers.
  void updateThisParity(TCircleVoidBuffer3D* ring, uint32_t age, uint32_t slot,
                        uint32_t length);
  // Inverts the size x size system held in rows 1..size of the equation
  // matrix ([A | I] form). False when singular or unbound.
  bool invMatr(uint32_t size);
  void writeMatrRow(const WriteMatrRowParms& parms);

  // Whether the window could still be completed if the newest frame had
  // k - v missing sources and p received parities (counts only; the ring's
  // older frames as they stand).
  bool CanComplete(const TCircleVoidBuffer3D& ring, uint32_t v, uint32_t p);

  uint32_t infoPackets() const { return k_; }
  uint32_t parityPackets() const { return r_; }
  uint32_t window() const { return w_; }
  uint32_t backwardSteps() const { return b_; }
  uint32_t frameCounter() const { return counter_; }
  uint8_t generator(uint32_t row, uint32_t col) const { return g_[row * gCols_ + col]; }
  // Row `row` of the equation matrix (column 0 the key, then [A | I]); for
  // inspection by tests of invMatr.
  uint8_t* matrRow(uint32_t row) { return MatrRow(row); }

 private:
  struct Variable {
    uint32_t age;
    uint32_t slot;
  };
  struct Equation {
    uint32_t age;
    uint32_t slot;  // q
  };

  bool Ready(const TCircleVoidBuffer3D* ring) const;
  uint32_t Phase(uint32_t age) const { return (counter_ + w_ * (age / w_ + 1) - age) % w_; }
  uint8_t Coefficient(uint32_t parityAge, uint32_t q, uint32_t sourceAge, uint32_t slot) const;
  // Adds to parity slots k + qs[0..count-1] of frame `age` the contributions
  // of every known source they cover.
  void UpdateParities(TCircleVoidBuffer3D* ring, uint32_t age, const uint32_t* qs, uint32_t count,
                      uint32_t length);
  // Rebuilds the gathered variables from the inverse in the equation matrix
  // and the reduced parities of the gathered equations.
  void SolveVariables(TCircleVoidBuffer3D* ring, uint32_t varCount, uint32_t eqCount,
                      uint32_t symbolLen);
  // Removes a now-known source from every parity that covers it.
  void RemoveKnownSource(TCircleVoidBuffer3D* ring, uint32_t age, uint32_t slot,
                         uint32_t length);
  bool FrameHasMissing(const TCircleVoidBuffer3D* ring, uint32_t age) const;
  uint32_t GatherVariables(TCircleVoidBuffer3D* ring, uint32_t a);
  uint32_t GatherEquations(TCircleVoidBuffer3D* ring, uint32_t a, uint32_t varCount);
  uint8_t* MatrRow(uint32_t row) { return matr_.get() + static_cast<size_t>(row) * matrCols_; }

  uint32_t k_ = 0;
  uint32_t r_ = 0;
  uint32_t n_ = 0;  // k + r
  uint32_t w_ = 0;
  uint32_t wMax_ = 0;
  uint32_t b_ = 0;
  uint32_t initialCounter_ = 0;
  uint32_t counter_ = 0;
  // Generator rows: r * wMax rows of k * wMax bytes.
  std::unique_ptr<uint8_t[]> g_;
  uint32_t gCols_ = 0;
  // Equation matrix: row 0 keys, rows 1.. equations [A | inverse].
  std::unique_ptr<uint8_t[]> matr_;
  uint32_t matrRows_ = 0;
  uint32_t matrCols_ = 0;
  std::unique_ptr<Variable[]> vars_;
  std::unique_ptr<Equation[]> eqs_;
  // Per-age counts of the completion check: missing sources, received parity.
  std::unique_ptr<uint32_t[]> ibk_;
  std::unique_ptr<uint32_t[]> ibr_;
  const Gf256Tables* cRs_opt_ = nullptr;
};

// Builds a codec from text parameters. Keys: "CodecType" (must be
// "matrix_fr"), "GaloisFieldExtensionDegree", "InfoPacketsPerFrame",
// "ParityPacketsPerFrame", "WindowSize", "BackwardSteps" (missing keys read
// as 0). result() is 0 on success, -1 for bad parameters, 1 when the codec
// could not be allocated; init failures leave codec() null too.
class TCodec {
 public:
  explicit TCodec(const std::map<std::string, std::string>& parms);
  int result() const { return result_; }
  MatrixFRCodec* codec() { return actual_codec_.get(); }

 private:
  int createMatrixCodec(const std::map<std::string, std::string>& parms);

  std::unique_ptr<MatrixFRCodec> actual_codec_;
  int result_ = -1;
};

}  // namespace trox

#endif  // TRANSPORT_RECOVERY_FEC_MATRIX_FR_CODEC_H
