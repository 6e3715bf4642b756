/*
 * Extracts the names, element types and dimensions of a model's inputs and outputs straight from
 * its protobuf bytes, without a protobuf library. ReadOnnxModelInfo finds the graph, and each
 * nested message is handed down as a smaller bounded reader to the function for that level.
 * Unneeded fields are skipped by wire type. A false result at any level travels up and empties the
 * whole result.
 */
#include "video_engine/video_processing/onnx_model_info.h"

#include <algorithm>
#include <set>

namespace oxe_engine {

namespace {

// Field numbers of the ONNX messages read here.
constexpr uint32_t kModelGraph = 7;
constexpr uint32_t kGraphInitializer = 5;
constexpr uint32_t kGraphInput = 11;
constexpr uint32_t kGraphOutput = 12;
constexpr uint32_t kTensorName = 8;
constexpr uint32_t kValueInfoName = 1;
constexpr uint32_t kValueInfoType = 2;
constexpr uint32_t kTypeTensor = 1;
constexpr uint32_t kTensorTypeElem = 1;
constexpr uint32_t kTensorTypeShape = 2;
constexpr uint32_t kShapeDim = 1;
constexpr uint32_t kDimValue = 1;

constexpr uint32_t kWireVarint = 0;
constexpr uint32_t kWire64 = 1;
constexpr uint32_t kWireLength = 2;
constexpr uint32_t kWire32 = 5;

// A bounded cursor over one message's bytes.
class ProtoReader {
 public:
  // The reader only points into the caller's bytes and copies nothing, so they must outlive it.
  ProtoReader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}

  bool AtEnd() const { return p_ == end_; }
  bool ok() const { return ok_; }

  // Collects seven bits per byte, lowest group first, until a byte has its top bit clear: 0xAC
  // 0x02 gives 44 + (2 << 7) = 300. Running out of input, or ten bytes without an end, fails.
  bool Varint(uint64_t* value) {
    uint64_t result = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (p_ == end_) return Fail();
      const uint8_t byte = *p_++;
      result |= static_cast<uint64_t>(byte & 0x7F) << shift;
      if ((byte & 0x80) == 0) {
        *value = result;
        return true;
      }
    }
    return Fail();
  }

  // The next field's number and wire type.
  bool Tag(uint32_t* field, uint32_t* wire) {
    uint64_t tag = 0;
    // The low three bits are the wire type and the rest the field number: 0x3A is 58, so field 7
    // with wire type 2, the graph of a model. The upper bound is protobuf's largest field number
    // and makes the narrowing below lossless.
    if (!Varint(&tag) || (tag >> 3) == 0 || (tag >> 3) > 0x1FFFFFFF) return Fail();
    *field = static_cast<uint32_t>(tag >> 3);
    *wire = static_cast<uint32_t>(tag & 7);
    return true;
  }

  // A length-delimited field's bytes.
  bool Bytes(ProtoReader* inner) {
    uint64_t length = 0;
    // The length is compared as 64 bits with what remains, before it is narrowed or added to the
    // pointer, so an inner reader cannot reach beyond its parent.
    if (!Varint(&length) || length > static_cast<uint64_t>(end_ - p_)) return Fail();
    *inner = ProtoReader(p_, static_cast<size_t>(length));
    p_ += length;
    return true;
  }

  bool String(std::string* text) {
    ProtoReader inner(nullptr, 0);
    if (!Bytes(&inner)) return false;
    const size_t length = static_cast<size_t>(inner.end_ - inner.p_);
    // Checked before assign, so an oversized name costs no allocation.
    if (length > kOnnxMaxNameBytes) return Fail();
    text->assign(reinterpret_cast<const char*>(inner.p_), length);
    return true;
  }

  bool Skip(uint32_t wire) {
    uint64_t ignored = 0;
    ProtoReader inner(nullptr, 0);
    switch (wire) {
      case kWireVarint:
        return Varint(&ignored);
      case kWire64:
        return Advance(8);
      case kWireLength:
        return Bytes(&inner);
      case kWire32:
        return Advance(4);
      default:
        return Fail();  // groups and unknown wire types
    }
  }

 private:
  bool Advance(size_t n) {
    // Compares with the remaining count instead of forming p_ + n first, which could point past
    // the buffer.
    if (n > static_cast<size_t>(end_ - p_)) return Fail();
    p_ += n;
    return true;
  }
  bool Fail() {
    ok_ = false;
    return false;
  }

  const uint8_t* p_;
  const uint8_t* end_;
  bool ok_ = true;
};

// Readers are passed by value here and in the functions below, so the caller's cursor, already
// past this message, does not move.
bool ReadDims(ProtoReader shape, std::vector<int64_t>* dims) {
  uint32_t field = 0;
  uint32_t wire = 0;
  while (!shape.AtEnd()) {
    if (!shape.Tag(&field, &wire)) return false;
    if (field != kShapeDim || wire != kWireLength) {
      if (!shape.Skip(wire)) return false;
      continue;
    }
    ProtoReader dim(nullptr, 0);
    if (!shape.Bytes(&dim) || dims->size() >= kOnnxMaxDims) return false;
    // A dimension without a number, such as a symbolic batch size, stays -1 but is still appended,
    // so rank and positions are kept.
    int64_t value = -1;
    while (!dim.AtEnd()) {
      if (!dim.Tag(&field, &wire)) return false;
      uint64_t v = 0;
      if (field == kDimValue && wire == kWireVarint) {
        if (!dim.Varint(&v)) return false;
        value = static_cast<int64_t>(v);
      } else if (!dim.Skip(wire)) {
        return false;
      }
    }
    dims->push_back(value);
  }
  return true;
}

bool ReadTensorType(ProtoReader type, OnnxTensorInfo* info) {
  uint32_t field = 0;
  uint32_t wire = 0;
  while (!type.AtEnd()) {
    if (!type.Tag(&field, &wire)) return false;
    ProtoReader inner(nullptr, 0);
    uint64_t v = 0;
    if (field == kTensorTypeElem && wire == kWireVarint) {
      if (!type.Varint(&v)) return false;
      info->elem_type = static_cast<int32_t>(v);
    } else if (field == kTensorTypeShape && wire == kWireLength) {
      if (!type.Bytes(&inner) || !ReadDims(inner, &info->dims)) return false;
    } else if (!type.Skip(wire)) {
      return false;
    }
  }
  return true;
}

bool ReadValueInfo(ProtoReader value, OnnxTensorInfo* info) {
  uint32_t field = 0;
  uint32_t wire = 0;
  while (!value.AtEnd()) {
    if (!value.Tag(&field, &wire)) return false;
    ProtoReader inner(nullptr, 0);
    if (field == kValueInfoName && wire == kWireLength) {
      if (!value.String(&info->name)) return false;
    } else if (field == kValueInfoType && wire == kWireLength) {
      if (!value.Bytes(&inner)) return false;
      // The type message is walked in place; variants other than a tensor are skipped, leaving the
      // element type and dimensions at their defaults.
      while (!inner.AtEnd()) {
        uint32_t f = 0;
        uint32_t w = 0;
        if (!inner.Tag(&f, &w)) return false;
        ProtoReader tensor(nullptr, 0);
        if (f == kTypeTensor && w == kWireLength) {
          if (!inner.Bytes(&tensor) || !ReadTensorType(tensor, info)) return false;
        } else if (!inner.Skip(w)) {
          return false;
        }
      }
    } else if (!value.Skip(wire)) {
      return false;
    }
  }
  return true;
}

bool ReadInitializerName(ProtoReader tensor, std::string* name) {
  uint32_t field = 0;
  uint32_t wire = 0;
  while (!tensor.AtEnd()) {
    if (!tensor.Tag(&field, &wire)) return false;
    if (field == kTensorName && wire == kWireLength) {
      if (!tensor.String(name)) return false;
    } else if (!tensor.Skip(wire)) {
      return false;
    }
  }
  return true;
}

// Outputs go directly into out, while inputs are held back until the initializer names are known.
// On failure out may be partly filled, and the caller clears it.
bool ReadGraph(ProtoReader graph, OnnxModelInfo* out) {
  std::set<std::string> initializers;
  std::vector<OnnxTensorInfo> inputs;
  uint32_t field = 0;
  uint32_t wire = 0;
  while (!graph.AtEnd()) {
    if (!graph.Tag(&field, &wire)) return false;
    if (wire != kWireLength ||
        (field != kGraphInitializer && field != kGraphInput && field != kGraphOutput)) {
      if (!graph.Skip(wire)) return false;
      continue;
    }
    ProtoReader inner(nullptr, 0);
    if (!graph.Bytes(&inner)) return false;
    if (field == kGraphInitializer) {
      std::string name;
      // The limit counts distinct names, since the set drops repeats.
      if (!ReadInitializerName(inner, &name) || initializers.size() >= kOnnxMaxInitializers) {
        return false;
      }
      initializers.insert(name);
      continue;
    }
    std::vector<OnnxTensorInfo>& list = field == kGraphInput ? inputs : out->outputs;
    if (list.size() >= kOnnxMaxTensors) return false;
    OnnxTensorInfo info;
    if (!ReadValueInfo(inner, &info) || info.name.empty()) return false;
    list.push_back(info);
  }
  // A graph may list its stored weights among its inputs too; those are dropped, leaving the ones
  // a caller must feed. This waits for the end of the loop because fields can arrive in any order.
  for (OnnxTensorInfo& input : inputs) {
    if (initializers.count(input.name) == 0) out->inputs.push_back(input);
  }
  return true;
}

}  // namespace

int32_t ReadOnnxModelInfo(const uint8_t* data, size_t size, OnnxModelInfo* out) {
  if (out == nullptr) return kOnnxInfoMalformed;
  *out = OnnxModelInfo();
  // Tested after the reset, so null data also leaves an empty result.
  if (data == nullptr) return kOnnxInfoMalformed;
  ProtoReader model(data, size);
  bool graph_seen = false;
  bool failed = false;
  uint32_t field = 0;
  uint32_t wire = 0;
  while (!failed && !model.AtEnd()) {
    if (!model.Tag(&field, &wire)) {
      // Only the first graph field is decoded; a later one falls through to Skip.
      failed = true;
    } else if (field == kModelGraph && wire == kWireLength && !graph_seen) {
      ProtoReader graph(nullptr, 0);
      failed = !model.Bytes(&graph) || !ReadGraph(graph, out);
      graph_seen = true;
    } else {
      failed = !model.Skip(wire);
    }
  }
  // Zero bytes end up here as well, as no graph was seen. A model whose inputs are all
  // initializers is also reported as malformed.
  if (failed || !graph_seen || out->inputs.empty() || out->outputs.empty()) {
    *out = OnnxModelInfo();
    return kOnnxInfoMalformed;
  }
  return kOnnxInfoOk;
}

}  // namespace oxe_engine
