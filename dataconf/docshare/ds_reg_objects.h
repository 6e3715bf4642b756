// The document-share registry objects: CDs_Reg_Edit (content travels as
// edit updates with begin and end positions: annotations, and headers and
// page data elements from peers that register them as edits) and
// CDs_Reg_Parameter (every update replaces the value: headers, current
// page and document, rotation, background colour, page size, page origin,
// view, full screen, shared PPI).
//
// Until the registry gives an object its id, what is written is queued in
// the object's send queue (MC_Array, growth step 16, owning its items);
// the session flushes it when the registration is announced. A queue holds
// at most DS_SEND_QUEUE_CAP items: the id may never come, and a writer that
// keeps writing must not grow memory without bound. A full edit queue
// refuses the new edit (an edit depends on those before it); a full
// parameter queue drops its oldest value (each value replaces the last, so
// the newest is the one that matters).
//
// Received edits and values are dispatched by object name (any case) to
// the component or the document model. Values from peers are checked for
// their size before they are read.
//
// Created by the session (one creation reference, the parent key holds its
// own); released, never deleted. "MAIN" only, like the session.
#ifndef DATACONF_DOCSHARE_DS_REG_OBJECTS_H
#define DATACONF_DOCSHARE_DS_REG_OBJECTS_H

#include <cstdint>

#include "dataconf/mcs/mc_array.h"
#include "dataconf/mcs/mc_registry.h"

class CDsSession;
class CMufArchive;

constexpr int32_t DS_SEND_QUEUE_CAP = 1024;
constexpr int32_t DS_SEND_QUEUE_GROW_STEP = 16;
constexpr uint32_t DS_PARAM_MAX_VALUE = 65535;

class CDs_Reg_Edit : public MC_Reg_Edit {
 public:
  struct tag_edit_send_data {
    // The header's user number the writer asked for: receivers find the
    // document's key by it, so it goes out as given, not as the local
    // user's number.
    uint64_t sender;
    uint32_t begin;
    uint32_t end;
    uint32_t length;
    uint8_t* data;
  };

  CDs_Reg_Edit(CDsSession* session, MC_Reg_Key* key, const MC_Reg_Obj_Record* record);

  // Sends one edit update, or queues it while the object has no id. False
  // for empty data, a refused request, a full queue or no memory.
  bool SendEditData(uint64_t sender, const uint8_t* data, uint32_t length, uint64_t producer, uint32_t begin,
                    uint32_t end);
  // Sends what was queued, in order, each with the sender it was written
  // with and no producer; the queue is empty afterwards.
  void SendLegacyData();
  // Applies a received edit update.
  void OnEdit(const uint8_t* data, uint32_t length, uint32_t begin, uint32_t end);

  uint32_t m_nDocID = 0;
  uint32_t m_nPageID = 0;
  CDsSession* m_pSession;
  int32_t QueuedCount() const { return m_sendQueue.size(); }

 protected:
  ~CDs_Reg_Edit() override;

 private:
  MC_Array<tag_edit_send_data*> m_sendQueue{DS_SEND_QUEUE_GROW_STEP};
};

class CDs_Reg_Parameter : public MC_Reg_Parameter {
 public:
  struct tag_param_send_data {
    uint32_t length;
    uint8_t* data;
  };

  CDs_Reg_Parameter(CDsSession* session, MC_Reg_Key* key, const MC_Reg_Obj_Record* record);

  // Stores and sends a new value, or queues it while the object has no id.
  void SetParameter(const uint8_t* data, uint16_t length);
  // Sends every queued value in order; the last one becomes the value.
  void SendLegacyParameter();
  // Stores a received value (unless it is the object's own buffer) and
  // applies it. `bReg`: it came with the registration of a peer's object.
  void OnUpdate(uint32_t length, const uint8_t* data, bool bReg);
  // Applies the stored value by the object's name.
  void RefreshReciveData(bool bReg);

  // Replaces the stored value with a copy (false: no memory, value cleared).
  bool StoreValue(const uint8_t* data, uint32_t length);

  uint32_t m_dwDataSize = 0;
  uint8_t* m_pData = nullptr;
  uint32_t m_nDocID = 0;
  uint32_t m_nPageID = 0;
  CDsSession* m_pSession;
  int32_t QueuedCount() const { return m_sendQueue.size(); }

 protected:
  ~CDs_Reg_Parameter() override;

 private:
  bool RefreshReciveData_CheckStatus();
  void RefreshCurrentPage(bool bReg);
  void RefreshCurrentDoc();
  void RefreshPageRotate();
  void RefreshPdu(uint8_t type);
  void RefreshPageColor();
  void RefreshDocPageSize();
  void RefreshDocHeader();
  void RefreshPageHeader();
  void RefreshPageDe();
  void RefreshSharePPI();

  MC_Array<tag_param_send_data*> m_sendQueue{DS_SEND_QUEUE_GROW_STEP};
};

// The object's class, when it is one of the two (null otherwise).
CDs_Reg_Edit* DsAsEdit(MC_Reg_Object* object);
CDs_Reg_Parameter* DsAsParameter(MC_Reg_Object* object);

#endif  // DATACONF_DOCSHARE_DS_REG_OBJECTS_H
