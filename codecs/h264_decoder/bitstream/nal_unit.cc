/*
 * Turns a NAL unit of an Annex B stream into state the syntax readers can use. The start-code
 * search locates a unit, its header byte is split into fields of the common block, and load_rbsp
 * copies the payload into the decoder's one RBSP buffer and starts dec->bs on it. Each load
 * overwrites that buffer, so parsing of the previous unit must be finished first. For a prefix
 * unit the header and the three extension bytes are stored and checked before the RBSP is loaded.
 */
#include "codecs/h264_decoder/bitstream/nal_unit.h"

#include <cstdint>

#include "codecs/h264_decoder/bitstream/bit_reader.h"
#include "codecs/h264_decoder/interface/iqz264d_codes.h"
#include "codecs/h264_decoder/kernels/decoder_memory.h"

namespace qz264d {
namespace {

// The RBSP buffer grows in steps of this size, so a stream settles on one
// buffer after its first large picture.
constexpr uint32_t kRbspGrain = 64 * 1024;

}  // namespace

const uint8_t* find_nal_start_code(const uint8_t* bytes, int32_t length, int32_t* offset,
                                   int32_t* start_code_len) {
  *offset = 0;
  *start_code_len = 0;
  if (length < 3) {
    return nullptr;
  }
  if (length == 4) {
    if (bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 1) {
      *start_code_len = 3;
      return bytes;
    }
    return nullptr;
  }
  int32_t p = 0;
  // The long form is tested before the short one, so the first zero of 00 00 00 01 counts as part
  // of the start code. Stopping at length - 4 keeps bytes[p + 3] inside the buffer.
  for (; p <= length - 4; ++p) {
    if (bytes[p] != 0 || bytes[p + 1] != 0) {
      continue;
    }
    if (bytes[p + 2] == 0 && bytes[p + 3] == 1) {
      *offset = p;
      *start_code_len = 4;
      return bytes + p;
    }
    if (bytes[p + 2] == 1) {
      *offset = p;
      *start_code_len = 3;
      return bytes + p;
    }
  }
  // p == length - 3: only the short form fits.
  if (bytes[p] == 0 && bytes[p + 1] == 0 && bytes[p + 2] == 1) {
    *offset = p;
    *start_code_len = 3;
    return bytes + p;
  }
  *offset = length - 3;
  // The last three bytes are left out of the offset (10 bytes give 7), so a search resumed there
  // still finds a start code cut off by the buffer's end.
  return nullptr;
}

uint32_t PVAVCDecGetNALType(const uint8_t* unit, int32_t length, int32_t* nal_unit_type,
                            int32_t* nal_ref_idc) {
  if (length <= 0) {
    return IQZ264D_ERR_NAL;
  }
  *nal_unit_type = unit[0] & 0x1F;
  *nal_ref_idc = (unit[0] >> 5) & 3;
  return IQZ264D_OK;
}

// Example: 0x67 gives forbidden bit 0, nal_ref_idc 3 and type 7. The forbidden bit is only stored;
// judging it is left to the caller.
void store_nal_header(CommonState* common, uint8_t header) {
  common->forbidden_zero_bit = header >> 7;
  common->nal_ref_idc = (header >> 5) & 3;
  common->nal_unit_type = header & 0x1F;
}

uint32_t load_rbsp(QZ264D_Decoder* dec, const uint8_t* unit, int32_t length) {
  const uint32_t payload = length > 1 ? static_cast<uint32_t>(length - 1) : 0;
  // Keeps both the padded size and its rounding up to a whole grain below 2^32.
  if (payload > UINT32_MAX - kRbspPadding - kRbspGrain) {
    return IQZ264D_ERR_MALLOC;
  }
  const uint32_t needed = payload + kRbspPadding;
  if (needed > dec->rbsp_capacity) {
    // Rounds up to whole grains: 65536 bytes stay 65536, 70000 become 131072.
    const uint32_t capacity = (needed + kRbspGrain - 1) / kRbspGrain * kRbspGrain;
    // The old content is not needed, so it is freed first and the two buffers do not exist
    // together. Pointer and capacity are cleared before the allocation, so that after a failure
    // the next call simply tries again.
    mm_free(&dec->mm, dec->rbsp);
    dec->rbsp = nullptr;
    dec->rbsp_capacity = 0;
    uint8_t* buffer = static_cast<uint8_t*>(mm_malloc(&dec->mm, capacity, kAlign));
    if (buffer == nullptr) {
      dec->log(dec->user, 0, "load_rbsp : rbsp buffer malloc failed!\n");
      return IQZ264D_ERR_MALLOC;
    }
    dec->rbsp = buffer;
    dec->rbsp_capacity = capacity;
  }
  const uint32_t len = remove_emulation_prevention(dec->rbsp, unit + 1, payload);
  bs_init(dec->bs, dec->rbsp, len);
  return IQZ264D_OK;
}

uint32_t Decode_svc_prefix_header_extension(QZ264D_Decoder* dec, CommonState* common,
                                            const uint8_t* ext) {
  common->idr_flag = (ext[0] >> 6) & 1;
  common->priority_id = ext[0] & 0x3F;
  common->no_inter_layer_pred_flag = ext[1] >> 7;
  common->dependency_id = (ext[1] >> 4) & 7;
  common->quality_id = ext[1] & 0x0F;
  // With the two tests below, 0x80 is the one value of ext[1] that passes.
  if (common->no_inter_layer_pred_flag == 0) {
    dec->log(dec->user, 0, "Decode_svc_prefix_header_extension : no_inter_layer_pred_flag is 0!\n");
    return IQZ264D_ERR_NAL;
  }
  if (common->dependency_id != 0) {
    dec->log(dec->user, 0, "Decode_svc_prefix_header_extension : dependency_id is not 0!\n");
    return IQZ264D_ERR_NAL;
  }
  if (common->quality_id != 0) {
    dec->log(dec->user, 0, "Decode_svc_prefix_header_extension : quality_id is not 0!\n");
    return IQZ264D_ERR_NAL;
  }
  // An IDR unit gets temporal_id 0 whatever the three bits hold.
  common->temporal_id = common->idr_flag ? 0 : (ext[2] >> 5);
  common->use_ref_base_pic_flag = (ext[2] >> 4) & 1;
  if (common->use_ref_base_pic_flag != 0) {
    dec->log(dec->user, 0, "Decode_svc_prefix_header_extension : use_ref_base_pic_flag is not 0!\n");
    return IQZ264D_ERR_NAL;
  }
  common->discardable_flag = (ext[2] >> 3) & 1;
  common->output_flag = (ext[2] >> 2) & 1;
  common->reserved_three_2bits = ext[2] & 3;
  return IQZ264D_OK;
}

uint32_t Decode_svc_prefix_nalunit_rbsp(QZ264D_Decoder* dec, CommonState* common,
                                        BitReader* br) {
  uint32_t bit = 0;
  // Relies on nal_ref_idc having been stored from this same unit's header.
  if (common->nal_ref_idc != 0) {
    bs_read_1_bits(br, &bit);
    common->store_ref_base_pic_flag = static_cast<int32_t>(bit);
    if (bit != 0) {
      dec->log(dec->user, 0, "Decode_svc_prefix_nalunit_rbsp : store_ref_base_pic_flag is 1!\n");
    }
    bs_read_1_bits(br, &bit);
    common->additional_prefix_nal_unit_extension_flag = static_cast<int32_t>(bit);
    if (bit == 0) {
      return IQZ264D_OK;
    }
  }
  // An RBSP that is empty or holds just its stop bit has nothing to read here.
  if (more_rbsp_data(br) != 0) {
    bs_read_1_bits(br, &bit);
    common->additional_prefix_nal_unit_extension_data_flag = static_cast<int32_t>(bit);
  }
  return IQZ264D_OK;
}

uint32_t decode_svc_nal_headers(QZ264D_Decoder* dec, const uint8_t* unit, int32_t length) {
  CommonState* common = dec->common;
  store_nal_header(common, unit[0]);
  common->svc_extension_flag = unit[1] >> 7;
  if (common->svc_extension_flag == 0) {
    dec->log(dec->user, 0, "decode_svc_nal_headers : svc_extension_flag is not 1!\n");
    return IQZ264D_ERR_NAL;
  }
  const uint32_t ret = Decode_svc_prefix_header_extension(dec, common, unit + 1);
  if (ret != IQZ264D_OK) {
    return ret;
  }
  // The extension's header takes bytes 1 to 3; the RBSP follows.
  if (load_rbsp(dec, unit + 3, length - 3) == IQZ264D_OK) {
    // Byte 3 stood in for the header byte that load_rbsp skips, so the RBSP starts at byte 4. A
    // failed load does not fail the unit: the extension fields are already stored.
    Decode_svc_prefix_nalunit_rbsp(dec, common, dec->bs);
  }
  return IQZ264D_OK;
}

}  // namespace qz264d
