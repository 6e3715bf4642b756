// The conference logic's component manager: creates, initialises, attaches,
// uninitialises and releases the sharing components of one conference, and
// keeps the component init record every component receives at Initialize.
// Components are created through the factories of component_contract.h
// (the annotation component, 1024, has none and always fails). "MAIN" only.
#ifndef DATACONF_CONFLOGIC_CLASS_COM_MGR_H
#define DATACONF_CONFLOGIC_CLASS_COM_MGR_H

#include <cstdint>
#include <vector>

#include "dataconf/component_contract.h"

constexpr uint32_t COM_NAME_CHARS = 256;
// UnLoadConfComponent modes.
constexpr uint32_t COM_UNLOAD_RELEASE = 0;
constexpr uint32_t COM_UNLOAD_UNINIT_ONLY = 1;

struct ComRecord {
  uint32_t com_id;
  uint8_t session_id;
  uint8_t session_type;
  wchar_t name[COM_NAME_CHARS];
  ICOM_Base* com_int;
};

class CClassComMgr {
 public:
  CClassComMgr();
  ~CClassComMgr();
  CClassComMgr(const CClassComMgr&) = delete;
  CClassComMgr& operator=(const CClassComMgr&) = delete;

  void SetConfUserData(IConfUserData* user_data) { m_user_data = user_data; }
  void SetComInitParam(const ComInitParam* param);
  void SetMsVersion(const ComInitParam* param);
  const ComInitParam& com_init_param() const { return m_com_init_param; }

  ComRecord* find(uint32_t com_id);
  uint32_t is_loaded(uint32_t flags) const { return m_loaded & flags; }
  uint32_t loaded_mask() const { return m_loaded; }
  // Clears from `*flags` every flag whose component is loaded; true when
  // one was cleared.
  bool drop_loaded(uint32_t* flags) const;
  ComRecord* get_or_create(uint32_t com_id);
  // Creates the requested components (low 16 bits) that do not exist; 1.
  uint32_t LoadConfComponent(uint32_t flags, uint32_t options);
  // COM_UNLOAD_UNINIT_ONLY or COM_UNLOAD_RELEASE for 512, 2, 1024; 1.
  uint32_t UnLoadConfComponent(uint32_t mode, uint32_t free_dll);
  void SessionInviteInd(MC_Conference* conference, uint8_t session_id, uint8_t session_type, uint8_t a,
                        uint8_t b, const uint8_t* c);
  void SetDataNodeID(MC_Conference* conference, uint32_t node_id);
  void set_session_id(ComRecord* record, uint8_t session_id);
  // The component's name cut to size - 1 characters.
  void GetComponentName(uint32_t com_id, wchar_t* buffer, uint32_t size) const;
  size_t count() const { return m_components.size(); }
  const std::vector<ComRecord*>& components() const { return m_components; }

 private:
  ComRecord* CreateComObject(uint32_t com_id);
  ComRecord* ComCreateWhiteboardObject();
  ComRecord* ComCreateAppSharingObject();
  ComRecord* ComCreateAnnotationObject();
  void DeleteComObject(uint32_t com_id, uint32_t free_dll);

  uint32_t m_unload_mode = 0;
  IConfUserData* m_user_data = nullptr;
  uint32_t m_loaded = 0;
  std::vector<ComRecord*> m_components;
  ComInitParam m_com_init_param;
};

#endif  // DATACONF_CONFLOGIC_CLASS_COM_MGR_H
