// CSsNetwork: the screen-share session's sending and registry face, as the
// roles and the dispatcher see it. The session implements it; nothing else
// does, except test doubles. Results are those of the session's operations
// of the same name.
#ifndef DATACONF_SCREENSHARE_SS_SESSION_NETWORK_H
#define DATACONF_SCREENSHARE_SS_SESSION_NETWORK_H

#include <cstdint>

class MC_Reg_Edit;

class CSsNetwork {
 public:
  virtual ~CSsNetwork() = default;
  virtual int JoinSession(uint8_t sess_id, uint8_t sess_flag, uint8_t info_length, const uint8_t* info) = 0;
  virtual int AttachSession(uint8_t sess_id) = 0;
  virtual void RegisterSessionKey(uint8_t number) = 0;
  virtual void ExitSession() = 0;
  virtual uint32_t GetUserID(uint64_t user_no) = 0;
  virtual uint64_t GetMyUserNo() = 0;
  virtual uint32_t GetServerNodeID() = 0;
  virtual void SetEnableRtpEncrypt(bool enable) = 0;
  virtual uint32_t SendData(uint8_t packet_type, const uint8_t* data, uint32_t length) = 0;
  virtual uint32_t SendMspMsg(uint8_t msg_type, const uint8_t* data, uint32_t length) = 0;
  virtual uint32_t SendSessionData(uint32_t dest_node_id, uint32_t reliable, uint32_t priority,
                                   const uint8_t* data, uint32_t length, uint32_t data_id, uint32_t key,
                                   uint8_t packet_type) = 0;
  virtual uint32_t QueryUserID(uint64_t user_no) = 0;
  virtual uint32_t GetConfID() = 0;
  virtual uint32_t OnAnnoBegin(uint64_t sharer, uint32_t clear) = 0;
  virtual uint32_t OnAnnoEnd(uint64_t sharer, uint32_t clear) = 0;
  virtual uint32_t CreateRootKey(uint64_t sharer, uint32_t key_id, uint32_t doc_id) = 0;
  // "Destory": spelled as the interface has it.
  virtual uint32_t DestoryRootKey(uint64_t sharer) = 0;
  virtual MC_Reg_Edit* CreateAnnotEdit(uint64_t sharer, uint32_t page_id, uint32_t annot_id) = 0;
  virtual MC_Reg_Edit* GetAnnotEdit(uint64_t sharer, uint32_t page_id, uint32_t annot_id) = 0;
  virtual MC_Reg_Edit* GetDeleteAnnotEdit(uint64_t sharer, uint32_t page_id, uint32_t annot_id) = 0;
  virtual uint32_t DeleteAnnotEdit(uint64_t sharer, uint32_t page_id, uint32_t annot_id) = 0;
  virtual void SendEditData(uint64_t sharer, uint32_t page_id, uint32_t annot_id, const uint8_t* data,
                            uint32_t length, uint32_t begin, uint32_t end) = 0;
  virtual int StartSessionTimer(uint32_t repeat) = 0;
};

#endif  // DATACONF_SCREENSHARE_SS_SESSION_NETWORK_H
