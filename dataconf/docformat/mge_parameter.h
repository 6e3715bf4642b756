// Named parameters passed to the image filter and to the JPEG and PNG
// encoders ("width", "height", "type", "quality"): a caller's list of
// name and value pairs, copied deep by the store that uses it.
#ifndef DATACONF_DOCFORMAT_MGE_PARAMETER_H
#define DATACONF_DOCFORMAT_MGE_PARAMETER_H

#include <cstdint>

#include "dataconf/mcs/muf_base.h"

struct MgeParameter {
  CMufString name;
  CMufVariant value;
};

// A caller's list: `count` entries at `entries`.
struct MgeParameterList {
  uint64_t count;
  MgeParameter* entries;
};

class CMgeParameterMgr {
 public:
  CMgeParameterMgr() = default;
  virtual ~CMgeParameterMgr();
  CMgeParameterMgr(const CMgeParameterMgr&) = delete;
  CMgeParameterMgr& operator=(const CMgeParameterMgr&) = delete;

  // 0 for a null list; otherwise replaces the store with a deep copy of
  // the list (empty for a count of 0, or when memory is short) and gives 1.
  virtual int SetParameters(const MgeParameterList* list);
  // The value of the first entry named exactly `name`, or null.
  virtual const CMufVariant* GetParameter(const char* name);

  uint64_t count() const { return m_nCount; }

 protected:
  void Clear();

  uint64_t m_nCount = 0;
  MgeParameter* m_pEntries = nullptr;
};

// An integer read from a variant by its type: 16-bit types as 16-bit
// values, 32- and 64-bit integer types as 32-bit values; false for other
// types (null included).
bool MgeVariantInt(const CMufVariant* value, int32_t* out);

#endif  // DATACONF_DOCFORMAT_MGE_PARAMETER_H
