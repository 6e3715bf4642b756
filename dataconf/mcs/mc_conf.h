// The data conference's settings file "conf.xml": read only, never written.
// The one setting read is the MTU (element "mtu" inside element "ms" of the
// root element, whatever the root's name; default 1200).
//
// The file lies in the base directory (System's SetBaseDirectory, "." by
// default). It is read whole, refused above MC_CONF_MAX_FILE_BYTES, and
// parsed by tinyxml2, which loads no external entity or DTD; a missing or
// malformed file reads as an empty document, so every lookup gives its
// default. Lookups are serialised by the store's lock; each one reloads the
// file.
#ifndef DATACONF_MCS_MC_CONF_H
#define DATACONF_MCS_MC_CONF_H

#include <cstddef>
#include <cstdint>

constexpr const char* MC_CONF_FILE_NAME = "conf.xml";
constexpr size_t MC_CONF_MAX_FILE_BYTES = 1024 * 1024;
constexpr size_t MC_CONF_VALUE_SIZE = 128;

// Looks `path` (element names separated by '\', each at most 127
// characters) up below the root of `file_name` (null: "conf.xml").
// MC_RESULT_OK when the element exists: its text (an element without text
// reads as an empty text and 0) is stored in `out_value` as an unsigned
// decimal; MC_RESULT_FAILED otherwise, `out_value` then holding `def`.
int GetConfValue(const char* file_name, const char* path, uint32_t* out_value, uint32_t def);
// The value of `section`\`key` in "conf.xml", or `def`.
uint32_t GetConfUInt(const char* section, const char* key, uint32_t def);

// The same lookup over the bytes of a settings file held in memory (the
// parser's untrusted input): the element's text is copied, cut to
// `text_size` - 1 characters. MC_RESULT_OK when found.
int mc_conf_lookup(const char* bytes, size_t length, const char* path, char* text,
                   size_t text_size);

#endif  // DATACONF_MCS_MC_CONF_H
