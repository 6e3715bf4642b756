// CDsAnnotations: the annotations a user has selected, moved and resized
// together by the document model's editor. It does not own its members.
#ifndef DATACONF_DOCFORMAT_DS_ANNOTATIONS_H
#define DATACONF_DOCFORMAT_DS_ANNOTATIONS_H

#include <cstdint>

#include "dataconf/docformat/ds_annotation.h"
#include "dataconf/docformat/ds_collection.h"

class CDsAnnotations : public CDsCollection {
 public:
  CDsAnnotations() = default;
  ~CDsAnnotations() override = default;

  CDsAnnotation* Member(int32_t index) { return static_cast<CDsAnnotation*>(GetAt(index)); }
  // m_rcCombine := union of the members' select-bound rectangles.
  void CalcCombineRect();
  void Clear() { ClearSlots(); }
  int32_t Contains(CDsAnnotation* annotation);
  void Replace(CDsAnnotation* old_annotation, CDsAnnotation* new_annotation);
  void OffsetAll(const DsPoint& from, const DsPoint& to);
  // Moves the grabbed corner's edges of every member by to - from.
  void ResizeAll(int32_t handle, const DsPoint& from, const DsPoint& to, CDsAnnotation* grabbed);
  void DrawResizeFeedbackAll(int32_t handle, double dx, double dy, int32_t surface_id);
  void DrawGroupResizeFeedback(int32_t handle, const DsPoint& from, const DsPoint& to, CDsAnnotation* grabbed,
                               int32_t surface_id);
  void DrawGroupMoveFeedback(const DsPoint& from, const DsPoint& to, int32_t surface_id);

  DsRect m_rcCombine{};
};

#endif  // DATACONF_DOCFORMAT_DS_ANNOTATIONS_H
