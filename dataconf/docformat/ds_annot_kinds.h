// The annotation kinds of the document format and what they share: the
// maker the annotation factory uses to build the kind a received record
// names (drawing, text, custom picture, laser pointer), and the selection
// decoration every kind draws last when selected.
#ifndef DATACONF_DOCFORMAT_DS_ANNOT_KINDS_H
#define DATACONF_DOCFORMAT_DS_ANNOT_KINDS_H

#include <cstdint>

#include "dataconf/docformat/ds_annotation.h"

// A new annotation of the kind the type word's low 16 bits name (custom
// pictures take the custom type from the high 16 bits), or null.
CDsAnnotation* DsMakeAnnotationKind(uint32_t type_word, CDsDoc* doc, CDsPage* page);
// Gives the factory the real kinds (the document model does so when made).
void DsUseAnnotationKinds();

// Render flags bit 0: the caller draws no selection decoration.
constexpr int32_t DS_RENDER_NO_ADORNMENT = 0x01;

// The end of every kind's Render for a selected annotation: the frame (a
// custom picture: corner handles) and the buttons, unless `flags` bit 0 is
// set, there is no page, several annotations are selected or a selection
// is being dragged out.
void DsRenderSelection(CDsAnnotation* annotation, int32_t surface_id, int32_t flags);
// The plain frame the text and picture kinds draw when several
// annotations are selected.
void DsDrawMultiSelectFrame(int32_t surface_id, float x, float y, float width, float height);

#endif  // DATACONF_DOCFORMAT_DS_ANNOT_KINDS_H
