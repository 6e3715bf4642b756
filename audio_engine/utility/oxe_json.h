// The engine's small JSON builder and compact printer, used for the texts of
// operations reports. Items form a tree (siblings linked, first child below);
// every item, string and member name is its own heap block owned by the tree.
// Allocation failures give null rather than a partial item.
#ifndef AUDIO_ENGINE_UTILITY_OXE_JSON_H
#define AUDIO_ENGINE_UTILITY_OXE_JSON_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  OXE_JSON_FALSE = 0,
  OXE_JSON_TRUE = 1,
  OXE_JSON_NULL = 2,
  OXE_JSON_INT = 3,
  OXE_JSON_INT64 = 4,
  OXE_JSON_FLOAT = 5,
  OXE_JSON_STRING = 6,
  OXE_JSON_ARRAY = 7,
  OXE_JSON_OBJECT = 8
};

typedef struct OXEJson {
  struct OXEJson* next;
  struct OXEJson* prev;
  struct OXEJson* child;
  int32_t type;
  char* valueString;
  int32_t valueInt;
  int64_t valueInt64;
  float valueFloat;
  char* name;
} OXEJson;

OXEJson* OXEJsonCreateObject(void);
OXEJson* OXEJsonCreateArray(void);
OXEJson* OXEJsonCreateNumber(int32_t value);
OXEJson* OXEJsonCreateFloatNumber(float value);
OXEJson* OXEJsonCreateString(const char* text);
// Gives `item` a copy of `name` and appends it as the object's last member;
// 0, or -1 (logged "param error!") for a null argument or a failed copy.
int32_t OXEJsonAddItemToObject(OXEJson* object, const char* name, OXEJson* item);
int32_t OXEJsonAddItemToArray(OXEJson* array, OXEJson* item);
// The compact text (free with OXEJsonFreeText), or null.
char* OXEJsonPrint(const OXEJson* item);
void OXEJsonFreeText(char* text);
// Frees the item, its later siblings and all children.
void OXEJsonDelete(OXEJson* item);

#ifdef __cplusplus
}
#endif

#endif  // AUDIO_ENGINE_UTILITY_OXE_JSON_H
