// CSsDispatcher: a role's one door to the screen-share session. It adds no
// state and no policy: each operation checks that it has a network face,
// forwards its arguments unchanged and hands back the session's answer
// (root-key operations always answer 0). Runs on the caller's thread.
#ifndef DATACONF_SCREENSHARE_SS_DISPATCHER_H
#define DATACONF_SCREENSHARE_SS_DISPATCHER_H

#include <cstdint>

#include "dataconf/screenshare/ss_session_network.h"

class CSsDispatcher {
 public:
  // `network` is not owned and must outlive the dispatcher; null gives a
  // dispatcher that answers 1202 (null, nothing) to everything.
  explicit CSsDispatcher(CSsNetwork* network);
  virtual ~CSsDispatcher();
  CSsDispatcher(const CSsDispatcher&) = delete;
  CSsDispatcher& operator=(const CSsDispatcher&) = delete;

  virtual uint32_t SendData(uint8_t packet_type, const uint8_t* data, uint32_t length);
  virtual uint32_t SendMsg(uint8_t msg_type, const uint8_t* data, uint32_t length);
  // The packet type travels as its low 8 bits.
  virtual uint32_t SendSessionData(uint32_t dest_node_id, uint32_t reliable, uint32_t priority,
                                   const uint8_t* data, uint32_t length, uint32_t data_id, uint32_t key,
                                   uint32_t packet_type);
  virtual uint32_t OnAnnoBegin(uint64_t sharer, uint32_t clear);
  // Passes key id 0; answers 0 whatever the session did.
  virtual uint32_t CreateRootKey(uint64_t sharer, uint32_t doc_id);
  virtual uint32_t DestoryRootKey(uint64_t sharer);
  virtual uint32_t OnAnnoEnd(uint64_t sharer, uint32_t clear);
  virtual MC_Reg_Edit* CreateAnnotEdit(uint64_t sharer, uint32_t page_id, uint32_t annot_id);
  virtual uint32_t DeleteAnnotEdit(uint64_t sharer, uint32_t page_id, uint32_t annot_id);
  virtual void SendEditData(uint64_t sharer, uint32_t page_id, uint32_t annot_id, const uint8_t* data,
                            uint32_t length, uint32_t begin, uint32_t end);

 private:
  CSsNetwork* m_pNetwork;
};

#endif  // DATACONF_SCREENSHARE_SS_DISPATCHER_H
