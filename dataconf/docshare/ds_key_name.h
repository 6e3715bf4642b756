// The document-share registry names: how document and page keys, and the
// objects under them, are named, built and read back.
//
// Keys lie below the session key "/SESS<n>":
//   documents key  <session key>/Documents
//   document key   <documents key>/Document_<sharer user number>_<document id>
//   page key       <document key>/Page<page id>
// Annotation edit objects are named "Annot<id>_<author user number in hex>",
// page data elements "PageDe<id>". Numbers are plain decimal (the author
// lower-case hex) without padding.
//
// Names come from peers, so every reader here parses digits itself: at
// least one digit, no sign or blanks, range-checked against the field's
// width, and nothing may follow the last number. A name that would not fit
// its buffer (511 characters for keys, 31 for objects) is refused, never
// cut: a cut name would address another key. Pure functions, any thread.
#ifndef DATACONF_DOCSHARE_DS_KEY_NAME_H
#define DATACONF_DOCSHARE_DS_KEY_NAME_H

#include <cstdint>

constexpr uint32_t DS_KEY_NAME_SIZE = 512;  // 511 characters and the terminator
constexpr uint32_t DS_OBJ_NAME_SIZE = 32;   // 31 characters and the terminator
constexpr const char* DS_DOCUMENTS_KEY_SUFFIX = "/Documents";

// What a key name is, with the numbers read from it.
enum DsKeyKind : int32_t {
  DS_KEY_OTHER = 0,      // neither "Page" nor "Document_" in it
  DS_KEY_DOCUMENT = 1,   // .../Document_<sharer>_<doc>
  DS_KEY_PAGE = 2,       // .../Document_<sharer>_<doc>/Page<page>
  DS_KEY_BAD_PAGE = 3,   // has "Page" but not the page form
  DS_KEY_BAD_DOCUMENT = 4,  // has "Document_" but not the document form
};

struct DsKeyNameParts {
  uint64_t sharer = 0;
  uint32_t doc_id = 0;
  uint32_t page_id = 0;
};

// Classifies `name` (null or empty: DS_KEY_OTHER) and fills `parts` for the
// two good kinds; `parts` is untouched otherwise.
DsKeyKind DsClassifyKeyName(const char* name, DsKeyNameParts* parts);

// Writes the document id (document and page keys) and the page id (page
// keys only); on any other name writes nothing and logs one error line.
// An empty name does nothing. Callers set both outputs to 0 first.
void ParseKeyName(const char* name, uint32_t* doc_id, uint32_t* page_id);

// The key names, built into `out` (DS_KEY_NAME_SIZE bytes). False, with
// "snprintf_s failed." logged and `out` emptied, when the name would not fit.
bool DsBuildDocKeyName(char* out, const char* documents_key, uint64_t sharer, uint32_t doc_id);
bool DsBuildPageKeyName(char* out, const char* doc_key, uint32_t page_id);
bool DsBuildSharerPageKeyName(char* out, const char* documents_key, uint64_t sharer, uint32_t doc_id,
                              uint32_t page_id);
// `parent` + "/" + `name`, or `session_key` + "/Documents".
bool DsBuildChildKeyName(char* out, const char* parent, const char* name);

// "Annot<id>_<author hex>" into `out` (DS_OBJ_NAME_SIZE bytes); it always fits.
void DsBuildAnnotName(char* out, uint32_t annot_id, uint64_t author);
// Reads "Annot<decimal>_<hex>" ("Annot" in any case); false when the name
// has another form or a number out of range.
bool DsParseAnnotName(const char* name, uint32_t* annot_id, uint64_t* author);
// The decimal id right after `prefix` (compared in any case) up to the end
// of the name or, when `stop` is not 0, up to the first `stop` character.
// False when the name lacks the prefix, the digits or is out of range.
bool DsParseIdAfterPrefix(const char* name, const char* prefix, char stop, uint32_t* id);
// Whether `name` begins with `prefix` in any case.
bool DsNameHasPrefix(const char* name, const char* prefix);

#endif  // DATACONF_DOCSHARE_DS_KEY_NAME_H
