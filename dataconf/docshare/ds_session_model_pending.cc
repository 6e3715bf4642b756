// The one session model operation whose model slot does not take its
// arguments yet (annotation deletion): until it does, the link answers
// "not available" and nothing is deleted. Forward it to the model here once
// its slot is built.
#include "dataconf/docformat/ds_format.h"
#include "dataconf/docshare/ds_session_model.h"

uint32_t CDsFormatLink::DeleteAnnot(uint32_t, uint32_t, uint32_t) { return DS_FORMAT_NOT_AVAILABLE; }
