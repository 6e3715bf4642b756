// Slots of the document model whose behaviour is not built yet: annotation
// editing, hit tests and selection, pens, owner names. Each answers
// DS_FORMAT_NOT_AVAILABLE and changes nothing, so a caller sees a refusal
// rather than a silent success.
#include "dataconf/docformat/ds_format.h"


// Refuses calls with one constant answer: these functions take no arguments, touch no member of
// the model and take no lock. They can therefore be called in any order, with or without
// m_csFormat held. A run of start, update and done calls leaves no working set behind, so a caller
// should stop at the first refusal instead of waiting for a later step to deliver something.
// Giving one of them real work also means choosing its locking, because the working code guards
// the current page and the working set with m_csFormat.
uint32_t CDsFormat::CreateAnnotStart() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::CreateAnnotUpdateData() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::CreateAnnotDone() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::SelectStart() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::SelectUpdate() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::SelectDone() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::EditAnnotStart() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::EditAnnotUpdate() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::EditAnnotDone() { return DS_FORMAT_NOT_AVAILABLE; }
// No pointer enters m_pLaserPointers through these three calls, so the drawing in UpdateSurface
// and the search in RemoveLaserPointerByUser are not affected by them.
uint32_t CDsFormat::LaserPointerCreate() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::LaserPointerMove() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::LaserPointerStop() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::AnnotTextCreate() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::AnnotTextUpdate() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::AnnotTextGetInfo() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::HitTest() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::HitTestRect() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::HitTestRectByUserNo() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::HitTestLine() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::SelectAnnot() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::SelectAnnots() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::UnSelectAnnot() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::UnSelectAnnots() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::DeleteAnnot() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::DeleteAnnots() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::DeleteAllAnnots() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::SetPen() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::SetBrush() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::GetAnnotInfo() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::SetAnnoNameDisplayCtrl() { return DS_FORMAT_NOT_AVAILABLE; }
// The answer is a result code, not a yes or no, so a caller must not read it as a truth value.
uint32_t CDsFormat::IsExistAnnoDets() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::UpdateAnnoOwnerWnd() { return DS_FORMAT_NOT_AVAILABLE; }
// m_myUserId keeps its value, so MoveOwnLaserPointer goes on matching pointers against the user it
// already had.
uint32_t CDsFormat::SetMyUserNo() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::SetRenderAspectRatioType() { return DS_FORMAT_NOT_AVAILABLE; }
// m_sharerUserNo stays as it was, and the annotation callbacks go on passing that value.
uint32_t CDsFormat::SetSharerUserNo() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::AddAnnotNameDisplay() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::GetAnnoNameDisplayCtrl() { return DS_FORMAT_NOT_AVAILABLE; }

