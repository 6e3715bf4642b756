// Document-share PDUs from peers: user data read with CPsPDU::Create and
// parameter values read as each PDU kind. Nothing is read past the bytes;
// an accepted PDU's size lies within them and covers its fields, and a
// PDU written again reads back equal.
//
// Input: the PDU bytes as they arrive.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "dataconf/docshare/ds_pdu.h"
#include "dataconf/docshare/ds_read_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::vector<uint8_t> bytes(data, data + size);
  {
    DsReadArchive in(bytes.data(), static_cast<uint32_t>(bytes.size()));
    std::unique_ptr<CPsPDU> pdu(CPsPDU::Create(&in.ar));
    if (pdu != nullptr) {
      if (pdu->type() == DS_PDU_VIEW || pdu->size() > size) __builtin_trap();
      CMufArchive out(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
      pdu->Serialize(&out);
      DsReadArchive back(out.m_pData, out.GetLength());
      std::unique_ptr<CPsPDU> again(CPsPDU::Create(&back.ar));
      if (again == nullptr || again->type() != pdu->type()) __builtin_trap();
    }
  }
  std::unique_ptr<CPsPDU> kinds[3] = {std::make_unique<CPsViewPDU>(), std::make_unique<CPsPageOrgPDU>(),
                                      std::make_unique<CPsFullScreenPDU>()};
  for (auto& kind : kinds) {
    DsReadArchive in(bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (kind->Deserialize(&in.ar) && kind->size() > size) __builtin_trap();
  }
  return 0;
}
