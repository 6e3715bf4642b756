// The session's whiteboard, document, current-document and annotation
// operations on the registry (called by the component on "MAIN").
#include <cstring>

#include "dataconf/docshare/ds_log.h"
#include "dataconf/docshare/ds_session.h"
#include "dataconf/mcs/mc_conference.h"
#include "dataconf/mcs/muf_archive.h"

// Creates, updates, reads and removes the registry keys, parameters and edits behind whiteboards,
// documents, pages and annotations. The model's slots hold counted pointers to these objects; the
// Take functions empty a slot and pass its reference to the caller, who must release it. Functions
// named Delete go through DeleteRegObject and DeleteRegKey, while those named Release only let go
// of slots and drop keys locally. Creation runs from the root to the document and then the page,
// and removal runs the other way. Annotation names contain the author's number, so lookups depend
// on m_annotOwners.
bool CDsSession::CreateWhiteboardRootNetObject() {
  DS_LOG(MC_LOG_INFO) << "CDsSession::WhiteboardReadly()... Enter.";
  if (!CreateRootKey()) return false;
  // The local user becomes the sharer, also when the parameter already exists, so key names built
  // from the sharer number afterwards carry this user's number.
  update_session_sharer_user_No(get_sess_user_No());
  if (m_pCurrentDocumentParam != nullptr) return true;
  // The parameter starts as document id 0 in four bytes, the size its readers demand.
  const uint8_t zero[4] = {0, 0, 0, 0};
  uint32_t created = 0;
  m_pCurrentDocumentParam = CreateGlobalConfDocParam("CurrentDocument", zero, 4, &created);
  if (m_pCurrentDocumentParam == nullptr) {
    DS_LOG(MC_LOG_ERROR) << "CDsSession::WhiteboardReadly()... Create current doc param object failed!";
    return false;
  }
  return true;
}

uint32_t CDsSession::CreateWhiteboardPageNetObject(uint32_t doc_id, uint32_t page_id) {
  if (!CreateWhiteboardRootNetObject()) {
    DS_LOG(MC_LOG_ERROR) << "CDsSession::CreateWhiteboardPageNetObject()... FALSE == WhiteboardReadly() || NULL == pDoc.";
    return 0;
  }
  if (m_pDsFormat == nullptr) return 0;
  // GetDocKey lends its pointer, while CreateDocKey returns one with a reference. The other branch
  // therefore adds a reference, and the single release at the end fits both.
  MC_Reg_Key* doc_key = GetDocKey(doc_id);
  if (doc_key == nullptr) {
    doc_key = CreateDocKey(doc_id);
    if (doc_key == nullptr) {
      DS_LOG(MC_LOG_ERROR)
          << "CDsSession::CreateWhiteboardPageNetObject()... NULL == pDocKey || NULL == m_pDsCompoent !!!";
      return 0;
    }
    // A missing document gets only its document-level objects in this call. The page key and its
    // objects are made by a call that finds the document key present.
    CreateDocHeaderEdit(doc_id, doc_key);
    CDs_Reg_Parameter* header =
        DsAsParameter(static_cast<MC_Reg_Object*>(m_pDsFormat->DocSlot(doc_id, DS_DOC_SLOT_HEADER)));
    if (header != nullptr) {
      CMufArchive ar(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
      // Header bytes are sent only when the model reports 0. On an error the header object stays
      // registered without new content, and the call still goes on.
      if (m_pDsFormat->SerializeDocHeader(doc_id, &ar) == 0) {
        header->SetParameter(ar.m_pData, static_cast<uint16_t>(ar.GetLength()));
      }
    }
    // Page numbers count from 0, so the current page starts as the document's first page.
    CreateCurrentPageParameter(doc_id, doc_key, m_pDsFormat->GetPageIdByNo(doc_id, 0));
    CreateDocPageSizeParameter(doc_id, doc_key, 0, 0);
  } else {
    doc_key->add_reference();
    MC_Reg_Key* page_key = GetPageKey(doc_id, page_id);
    if (page_key != nullptr) {
      // Same balance as for the document key: the borrowed pointer gains a reference, a created
      // one already has it, and both are released below.
      page_key->add_reference();
    } else {
      page_key = CreatePageKey(doc_id, page_id);
    }
    if (page_key == nullptr) {
      DS_LOG(MC_LOG_ERROR) << "CDsSession::CreateWhiteboardPageNetObject(pPageKey)... pPageKey = NULL";
      // The document key's reference is already held at this point, so this early exit has to give
      // it back.
      doc_key->release_reference();
      return 0;
    }
    CreatePageHeaderEdit(doc_id, page_id, page_key);
    CDs_Reg_Parameter* header =
        DsAsParameter(static_cast<MC_Reg_Object*>(m_pDsFormat->PageSlot(doc_id, page_id, DS_PAGE_SLOT_HEADER)));
    if (header != nullptr) {
      CMufArchive ar(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
      if (m_pDsFormat->SerializePageHeader(doc_id, page_id, &ar) == 0) {
        header->SetParameter(ar.m_pData, static_cast<uint16_t>(ar.GetLength()));
      }
    }
    CreatePageBackColorParameter(doc_id, page_id, page_key);
    page_key->release_reference();
  }
  doc_key->release_reference();
  return 1;
}

// Emptying the slot together with handing out its reference prevents a double release: a second
// call for the same slot returns null. The slot is untyped, so the caller's cast must match the
// slot number.
void* CDsSession::TakeDocSlot(uint32_t doc_id, int32_t slot) {
  if (m_pDsFormat == nullptr) return nullptr;
  void* object = m_pDsFormat->DocSlot(doc_id, slot);
  if (object != nullptr) (void)m_pDsFormat->SetDocParam(doc_id, slot, nullptr);
  return object;
}

void* CDsSession::TakePageSlot(uint32_t doc_id, uint32_t page_id, int32_t slot) {
  if (m_pDsFormat == nullptr) return nullptr;
  void* object = m_pDsFormat->PageSlot(doc_id, page_id, slot);
  if (object != nullptr) (void)m_pDsFormat->SetPageParam(doc_id, page_id, slot, nullptr);
  return object;
}

uint32_t CDsSession::RemoveWhiteboardPageNetObject(uint32_t doc_id, uint32_t page_id) {
  if (m_pDsFormat == nullptr) return 0;
  MC_Reg_Object* header = static_cast<MC_Reg_Object*>(TakePageSlot(doc_id, page_id, DS_PAGE_SLOT_HEADER));
  if (header != nullptr) {
    DeleteRegObject(header);
    header->release_reference();
  }
  MC_Reg_Key* key = static_cast<MC_Reg_Key*>(m_pDsFormat->PageSlot(doc_id, page_id, DS_PAGE_SLOT_KEY));
  // The result tells only whether a page key was held. A header may already have been deleted when
  // this returns 0.
  if (key == nullptr) return 0;
  (void)m_pDsFormat->SetPageParam(doc_id, page_id, DS_PAGE_SLOT_KEY, nullptr);
  // The reference taken from the slot keeps the key valid during the deletion, so it is released
  // only afterwards.
  DeleteRegKey(key);
  key->release_reference();
  return 1;
}

namespace {

// A page parameter the model's slot holds (the slot's reference taken),
// else the one of that name under the page key.
void DeletePageParameter(CDsSession* session, MC_Reg_Object* held, uint32_t doc_id, uint32_t page_id,
                         const char* name) {
  // Only an object from the slot came with a reference to give back. The one looked up by name
  // below is borrowed and must not be released.
  if (held != nullptr) {
    session->DeleteRegObject(held);
    held->release_reference();
    return;
  }
  MC_Reg_Key* key = session->GetPageKey(doc_id, page_id);
  if (key != nullptr) session->DeleteRegObject(DsAsParameter(key->get_object(name)));
}

}  // namespace

void CDsSession::DeletePageRotateParameter(uint32_t doc_id, uint32_t page_id) {
  if (m_pDsFormat == nullptr) return;
  DeletePageParameter(this, static_cast<MC_Reg_Object*>(TakePageSlot(doc_id, page_id, DS_PAGE_SLOT_ROTATE)), doc_id, page_id,
                      "PageRotate");
}

void CDsSession::DeletePageBackColorParameter(uint32_t doc_id, uint32_t page_id) {
  if (m_pDsFormat == nullptr) return;
  DeletePageParameter(this, static_cast<MC_Reg_Object*>(TakePageSlot(doc_id, page_id, DS_PAGE_SLOT_BACK_COLOR)), doc_id, page_id,
                      "PageBackColor");
}

// The caller looks up fallback before the slot is emptied here. It is borrowed and used only when
// the slot held nothing, so it is not released.
void CDsSession::DeleteDocObject(uint32_t doc_id, int32_t slot, MC_Reg_Object* fallback) {
  MC_Reg_Object* held = static_cast<MC_Reg_Object*>(TakeDocSlot(doc_id, slot));
  if (held != nullptr) {
    DeleteRegObject(held);
    held->release_reference();
  } else {
    DeleteRegObject(fallback);
  }
}

void CDsSession::DeleteDocRegObjects(uint32_t doc_id) {
  if (m_pDsFormat == nullptr) return;
  const uint32_t pages = m_pDsFormat->GetPageCount(doc_id);
  // A count of 0xFFFFFFFF makes the loop run zero times instead of more than four billion. Page
  // numbers are translated to ids on each pass, because keys and slots are addressed by id.
  for (uint32_t no = 0; pages != 0xFFFFFFFFu && no < pages; ++no) {
    const uint32_t page_id = m_pDsFormat->GetPageIdByNo(doc_id, no);
    DeletePageBackColorParameter(doc_id, page_id);
    DeletePageRotateParameter(doc_id, page_id);
    MC_Reg_Object* header = static_cast<MC_Reg_Object*>(TakePageSlot(doc_id, page_id, DS_PAGE_SLOT_HEADER));
    if (header != nullptr) {
      DeleteRegObject(header);
      header->release_reference();
    } else {
      DeleteRegObject(GetPageHeaderEdit(doc_id, page_id));
    }
    // The page key goes after the page's own objects, and the document key further down goes last,
    // so children are deleted before the key that contains them.
    MC_Reg_Key* key = static_cast<MC_Reg_Key*>(TakePageSlot(doc_id, page_id, DS_PAGE_SLOT_KEY));
    if (key != nullptr) {
      DeleteRegKey(key);
      key->release_reference();
    } else {
      DeleteRegKey(GetPageKey(doc_id, page_id));
    }
  }
  DeleteDocObject(doc_id, DS_DOC_SLOT_HEADER, GetDocHeaderEdit(doc_id));
  DeleteDocObject(doc_id, DS_DOC_SLOT_CURRENT_PAGE, GetCurrentDocPageParam(doc_id));
  DeleteDocObject(doc_id, DS_DOC_SLOT_PPI, GetDocPPI(doc_id));
  MC_Reg_Key* key = static_cast<MC_Reg_Key*>(TakeDocSlot(doc_id, DS_DOC_SLOT_KEY));
  if (key != nullptr) {
    DeleteRegKey(key);
    key->release_reference();
  } else {
    DeleteRegKey(GetDocKey(doc_id));
  }
}

// The local counterpart of deletion: parameters and edits just lose the slot's reference, and the
// key is dropped through DropKeyLocally instead of DeleteRegKey. Empty slots are skipped, so a
// repeated call does nothing.
void CDsSession::ReleasePageSlots(uint32_t doc_id, uint32_t page_id) {
  for (int32_t slot : {DS_PAGE_SLOT_ROTATE, DS_PAGE_SLOT_HEADER, DS_PAGE_SLOT_BACK_COLOR}) {
    MC_Reg_Object* object = static_cast<MC_Reg_Object*>(TakePageSlot(doc_id, page_id, slot));
    if (object != nullptr) object->release_reference();
  }
  MC_Reg_Key* key = static_cast<MC_Reg_Key*>(TakePageSlot(doc_id, page_id, DS_PAGE_SLOT_KEY));
  if (key != nullptr) {
    DropKeyLocally(key);
    key->release_reference();
  }
}

void CDsSession::ReleasePageObjects(uint32_t doc_id, uint32_t page_id) {
  if (m_pDsFormat != nullptr) ReleasePageSlots(doc_id, page_id);
}

void CDsSession::ReleaseDocObjects(uint32_t doc_id) {
  if (m_pDsFormat == nullptr) return;
  const uint32_t pages = m_pDsFormat->GetPageCount(doc_id);
  for (uint32_t no = 0; pages != 0xFFFFFFFFu && no < pages; ++no) {
    // Pages go first, while the model can still translate page numbers to ids and the document key
    // is still in its slot.
    ReleasePageSlots(doc_id, m_pDsFormat->GetPageIdByNo(doc_id, no));
  }
  for (int32_t slot : {DS_DOC_SLOT_HEADER, DS_DOC_SLOT_CURRENT_PAGE, DS_DOC_SLOT_PAGE_SIZE, DS_DOC_SLOT_PPI}) {
    MC_Reg_Object* object = static_cast<MC_Reg_Object*>(TakeDocSlot(doc_id, slot));
    if (object != nullptr) object->release_reference();
  }
  MC_Reg_Key* key = static_cast<MC_Reg_Key*>(TakeDocSlot(doc_id, DS_DOC_SLOT_KEY));
  if (key != nullptr) {
    DropKeyLocally(key);
    key->release_reference();
  }
}

// ---- current document and page ----

void CDsSession::SetDocumentCurrentDoc(const uint8_t* value, uint16_t length) {
  if (m_pCurrentDocumentParam == nullptr) {
    uint32_t created = 0;
    m_pCurrentDocumentParam = CreateGlobalConfDocParam("CurrentDocument", value, length, &created);
    // A parameter created just now already carries this value, so sending it again would be
    // redundant. If one was found instead, created stays 0 and the value is set below.
    if (m_pCurrentDocumentParam == nullptr || created != 0) return;
  }
  m_pCurrentDocumentParam->SetParameter(value, length);
}

bool CDsSession::GetDocumentCurrentDoc(uint32_t* doc_id) {
  // Failure therefore leaves 0 in the output. GetCurrentDocPage differs: on failure it does not
  // touch *page_id, so its callers need a starting value.
  if (doc_id != nullptr) *doc_id = 0;
  if (GetRootKey() == nullptr || m_pDocumentsKey == nullptr) return false;
  CDs_Reg_Parameter* param = DsAsParameter(m_pDocumentsKey->get_object("CurrentDocument"));
  if (param == nullptr || param->m_pData == nullptr || param->m_dwDataSize < 4) return false;
  uint32_t value = 0;
  memcpy(&value, param->m_pData, 4);
  if (doc_id != nullptr) *doc_id = value;
  DS_LOG(MC_LOG_INFO) << "CDsSession::GetDocumentCurrentDoc()... doc_id = " << value;
  return true;
}

bool CDsSession::GetCurrentDocPage(uint32_t doc_id, uint32_t* page_id) {
  CDs_Reg_Parameter* param = GetCurrentDocPageParam(doc_id);
  if (param == nullptr || param->m_pData == nullptr || param->m_dwDataSize < 4) return false;
  if (page_id != nullptr) memcpy(page_id, param->m_pData, 4);
  return true;
}

// ---- annotations ----

CDs_Reg_Edit* CDsSession::CreateAnnotationEdit(uint32_t doc_id, uint32_t page_id, uint32_t annot_id) {
  // Both ids must be zero or both non-zero. Document 0 with page 0 puts the annotation directly
  // under the "Documents" key, document 5 with page 2 under that page's key, and a mix such as 5
  // and 0 is refused.
  if (doc_id == 0 && page_id != 0) {
    DS_LOG(MC_LOG_WARNING) << "CDsAnnotationMgr::CreateAnnotationEdit()... dsNullID == docId && dsNullID != pageId .";
    return nullptr;
  }
  if (doc_id != 0 && page_id == 0) {
    DS_LOG(MC_LOG_INFO) << "CDsAnnotationMgr::CreateAnnotationEdit()... dsNullID != docId && dsNullID == pageId .";
    return nullptr;
  }
  MC_Reg_Key* key = doc_id != 0 ? GetPageKey(doc_id, page_id) : m_pDocumentsKey;
  if (key == nullptr) return nullptr;
  char name[DS_OBJ_NAME_SIZE];
  // The local user's number becomes part of the name, so two users can use the same annotation id
  // under one key without a name clash.
  DsBuildAnnotName(name, annot_id, get_sess_user_No());
  return CreateEditObj(key, name, 0);
}

CDs_Reg_Edit* CDsSession::GetAnnotationEdit(uint32_t doc_id, uint32_t page_id, uint32_t annot_id) {
  if (m_pDocumentsKey == nullptr) return nullptr;
  // Assumes the local user unless the map names another author. With local user 100 and annotation
  // 7 recorded for user 200, the name is built with 200, as its author registered it.
  uint64_t author = get_sess_user_No();
  auto it = m_annotOwners.find(annot_id);
  if (it != m_annotOwners.end()) {
    author = it->second;
  } else {
    MC_LOG(MC_LOG_WARNING) << "[TCSS]CDsSession::GetAnnotationEdit() search userNo fail ann_id: " << annot_id;
  }
  char name[DS_OBJ_NAME_SIZE];
  DsBuildAnnotName(name, annot_id, author);
  MC_Reg_Object* object = nullptr;
  if (doc_id == 0 && page_id == 0) {
    object = m_pDocumentsKey->get_object(name);
  } else if (doc_id != 0 && page_id != 0) {
    MC_Reg_Key* key = GetPageKey(doc_id, page_id);
    if (key != nullptr) object = key->get_object(name);
  } else if (page_id == 0) {
    // This branch is reached only with a document but no page, since the cases where both ids
    // agree were handled above; the last branch is a page without a document.
    DS_LOG(MC_LOG_INFO) << "CDsSession::GetAnnotationEdit()... dsNullID != DocID && dsNullID == page_id .";
    return nullptr;
  } else {
    DS_LOG(MC_LOG_WARNING) << "CDsSession::GetAnnotationEdit()... dsNullID == DocID && dsNullID != page_id .";
    return nullptr;
  }
  return DsAsEdit(object);
}

void CDsSession::DeleteAnnotationEdit(uint32_t doc_id, uint32_t page_id, uint32_t annot_id) {
  DeleteRegObject(GetAnnotationEdit(doc_id, page_id, annot_id));
}

void CDsSession::GetAnnotationUserNoById(uint32_t annot_id, uint64_t* user_No) {
  auto it = m_annotOwners.find(annot_id);
  // For an unknown annotation the output is not written, so the caller must initialise it, as
  // SendAnnotation does with 0.
  if (it != m_annotOwners.end() && user_No != nullptr) *user_No = it->second;
}

void CDsSession::SendAnnotation(CDs_Reg_Edit* edit, uint32_t doc_id, uint32_t page_id, uint32_t annot_id,
                                bool whole) {
  if (m_pDsFormat == nullptr || edit == nullptr) return;
  CMufArchive ar(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  // A failed serialisation sends nothing, so the registry keeps the edit's earlier content.
  if (m_pDsFormat->SerializePageAnnot(doc_id, page_id, annot_id, &ar, whole, 0) != 0) return;
  uint64_t producer = 0;
  GetAnnotationUserNoById(annot_id, &producer);
  // Producer 0 stands for both "the local user" and "author unknown". For local user 100, an
  // annotation by 100 is sent with 0 and one by 200 with 200.
  if (producer == get_sess_user_No()) producer = 0;
  const uint32_t length = ar.GetLength();
  // The last argument depends on whole: a complete annotation of 300 bytes passes 300, a partial
  // one passes 0xFFFFFFFF. The archive owns the bytes and frees them on return, so they are only
  // lent to this call.
  if (!edit->SendEditData(get_sess_sharer_user_No(), ar.m_pData, length, producer, 0,
                          whole ? length : 0xFFFFFFFFu)) {
    DS_LOG(MC_LOG_ERROR) << "CDsAnnotationMgr::SendAnnotation()... SendEditData return FALSE";
  }
}
