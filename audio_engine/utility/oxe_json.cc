/*
 * Builds report trees from heap items and turns them into text. A caller makes items one at a
 * time, hangs them under a container with the add functions, prints the root and then deletes the
 * root, which takes the whole tree with it. An add links the item only as its last step, so after
 * a failed add the caller still owns the item. Printing walks the tree recursively into one
 * growing buffer, and the result is a separate block that outlives the tree. Nothing here locks,
 * so one thread must not change a tree while another uses it.
 */
#include "audio_engine/utility/oxe_json.h"

#include <stdio.h>
#include <string.h>

#include <new>

#include "audio_engine/utility/oxe_log.h"

namespace {

#define JSON_LOG(...) OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_ERR, __VA_ARGS__)

// The longest number is a float near 3.4e38: a sign, 39 digits, the point and 3 decimals make 44
// characters plus the terminator.
constexpr size_t kJsonNumberText = 64;

OXEJson* JsonAlloc(int32_t type) {
  // The parentheses zero every field; printing, appending and deleting rely on unset links and
  // strings being null.
  OXEJson* item = new (std::nothrow) OXEJson();
  if (item == nullptr) {
    JSON_LOG("OXEJsonAllocItem malloc fail!");
    return nullptr;
  }
  item->type = type;
  return item;
}

char* JsonCopy(const char* text) {
  const size_t length = strlen(text);
  char* copy = new (std::nothrow) char[length + 1];
  if (copy != nullptr) memcpy(copy, text, length + 1);
  return copy;
}

void JsonFreeString(char* text) {
  if (text == nullptr) return;
  // Report texts may carry user data: cleared before they go.
  memset(text, 0, strlen(text));
  delete[] text;
}

// A growing text buffer; `ok` turns false on the first failed allocation.
struct JsonOut {
  char* data = nullptr;
  size_t length = 0;
  size_t capacity = 0;
  bool ok = true;

  void Reserve(size_t more) {
    // The extra 1 keeps room for the terminator. With length 60, capacity 64 and 10 more bytes, 71
    // are needed, so the buffer doubles to 128.
    if (!ok || length + more + 1 <= capacity) return;
    size_t grown = capacity == 0 ? 64 : capacity;
    while (grown < length + more + 1) grown *= 2;
    char* next = new (std::nothrow) char[grown];
    if (next == nullptr) {
      // The old block stays in `data`, so OXEJsonPrint can still free it.
      ok = false;
      return;
    }
    if (data != nullptr) memcpy(next, data, length);
    delete[] data;
    data = next;
    capacity = grown;
  }
  void Put(const char* text, size_t n) {
    Reserve(n);
    // After a failure every later Put does nothing, which is why the printers need no checks of
    // their own.
    if (!ok) return;
    memcpy(data + length, text, n);
    length += n;
    data[length] = '\0';
  }
  void Put(const char* text) { Put(text, strlen(text)); }
};

void JsonPrintString(JsonOut* out, const char* text) {
  out->Put("\"", 1);
  // Read as unsigned so that bytes from 128 up, as in UTF-8 text, are not taken for negative
  // values below 32; they pass through unchanged.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
    char escaped[8];
    switch (*p) {
      case '"':
        out->Put("\\\"");
        break;
      case '\\':
        out->Put("\\\\");
        break;
      case 8:
        out->Put("\\b");
        break;
      case 9:
        out->Put("\\t");
        break;
      case 10:
        out->Put("\\n");
        break;
      case 12:
        out->Put("\\f");
        break;
      case 13:
        out->Put("\\r");
        break;
      default:
        if (*p < 32) {
          snprintf(escaped, sizeof(escaped), "\\u%04x", *p);
          out->Put(escaped);
        } else {
          out->Put(reinterpret_cast<const char*>(p), 1);
        }
    }
  }
  out->Put("\"", 1);
}

void JsonPrintValue(JsonOut* out, const OXEJson* item) {
  char number[kJsonNumberText];
  switch (item->type) {
    case OXE_JSON_FALSE:
      out->Put("false");
      break;
    case OXE_JSON_TRUE:
      out->Put("true");
      break;
    case OXE_JSON_NULL:
      out->Put("null");
      break;
    case OXE_JSON_INT:
      snprintf(number, sizeof(number), "%d", item->valueInt);
      out->Put(number);
      break;
    case OXE_JSON_INT64:
      snprintf(number, sizeof(number), "%lld", static_cast<long long>(item->valueInt64));
      out->Put(number);
      break;
    case OXE_JSON_FLOAT:
      snprintf(number, sizeof(number), "%.3f", static_cast<double>(item->valueFloat));
      out->Put(number);
      break;
    case OXE_JSON_STRING:
      JsonPrintString(out, item->valueString != nullptr ? item->valueString : "");
      break;
    case OXE_JSON_ARRAY:
      out->Put("[");
      for (const OXEJson* c = item->child; c != nullptr; c = c->next) {
        if (c != item->child) out->Put(",");
        JsonPrintValue(out, c);
      }
      out->Put("]");
      break;
    // Objects land here, as would any type value not listed above.
    default:
      out->Put("{");
      for (const OXEJson* c = item->child; c != nullptr; c = c->next) {
        if (c != item->child) out->Put(",");
        JsonPrintString(out, c->name != nullptr ? c->name : "");
        out->Put(":");
        JsonPrintValue(out, c);
      }
      out->Put("}");
      break;
  }
}

// Walks to the last sibling, so each append costs more as the list grows. `item` must not be
// linked elsewhere: its own `next` is not cleared.
void JsonAppend(OXEJson* parent, OXEJson* item) {
  if (parent->child == nullptr) {
    parent->child = item;
    return;
  }
  OXEJson* last = parent->child;
  while (last->next != nullptr) last = last->next;
  last->next = item;
  item->prev = last;
}

}  // namespace

OXEJson* OXEJsonCreateObject(void) { return JsonAlloc(OXE_JSON_OBJECT); }
OXEJson* OXEJsonCreateArray(void) { return JsonAlloc(OXE_JSON_ARRAY); }

OXEJson* OXEJsonCreateNumber(int32_t value) {
  OXEJson* item = JsonAlloc(OXE_JSON_INT);
  if (item != nullptr) item->valueInt = value;
  return item;
}

OXEJson* OXEJsonCreateFloatNumber(float value) {
  OXEJson* item = JsonAlloc(OXE_JSON_FLOAT);
  if (item != nullptr) item->valueFloat = value;
  return item;
}

OXEJson* OXEJsonCreateString(const char* text) {
  if (text == nullptr) {
    JSON_LOG("param error!");
    return nullptr;
  }
  OXEJson* item = JsonAlloc(OXE_JSON_STRING);
  if (item == nullptr) return nullptr;
  item->valueString = JsonCopy(text);
  if (item->valueString == nullptr) {
    JSON_LOG("alloc fail");
    delete item;
    return nullptr;
  }
  return item;
}

int32_t OXEJsonAddItemToObject(OXEJson* object, const char* name, OXEJson* item) {
  if (object == nullptr || name == nullptr || item == nullptr) {
    JSON_LOG("param error!");
    return -1;
  }
  char* copy = JsonCopy(name);
  if (copy == nullptr) {
    JSON_LOG("alloc fail");
    return -1;
  }
  // The old name goes only once the copy exists, so a failed copy leaves the item unchanged. Names
  // are not compared: adding the same one twice prints both members.
  JsonFreeString(item->name);
  item->name = copy;
  JsonAppend(object, item);
  return 0;
}

int32_t OXEJsonAddItemToArray(OXEJson* array, OXEJson* item) {
  if (array == nullptr || item == nullptr) {
    JSON_LOG("param error!");
    return -1;
  }
  JsonAppend(array, item);
  return 0;
}

char* OXEJsonPrint(const OXEJson* item) {
  if (item == nullptr) return nullptr;
  JsonOut out;
  JsonPrintValue(&out, item);
  // A partial text is never returned; one failed allocation anywhere in the walk discards it all.
  if (!out.ok || out.data == nullptr) {
    JSON_LOG("entries copy fail");
    delete[] out.data;
    return nullptr;
  }
  return out.data;
}

void OXEJsonFreeText(char* text) { delete[] text; }

// Recursion follows children while the loop follows siblings, so stack use grows with nesting, not
// with list length. Pass a root: a linked item would leave its parent or previous sibling pointing
// at freed memory.
void OXEJsonDelete(OXEJson* item) {
  while (item != nullptr) {
    OXEJson* next = item->next;
    OXEJsonDelete(item->child);
    JsonFreeString(item->valueString);
    JsonFreeString(item->name);
    delete item;
    item = next;
  }
}

#undef JSON_LOG
