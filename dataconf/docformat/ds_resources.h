// The process-wide picture resources and custom-annotation types that every
// document model shares: pictures registered once by the application (the
// laser pointer's arrow, stamps) and drawn by index by the custom-picture
// and laser-pointer annotations, and the flag word each registered custom
// annotation type gets. Never emptied while the process runs.
//
// Any thread: one lock serialises the tables. A resource is handed out as a
// shared reference, so a picture being drawn stays valid while another
// thread replaces it.
#ifndef DATACONF_DOCFORMAT_DS_RESOURCES_H
#define DATACONF_DOCFORMAT_DS_RESOURCES_H

#include <cstdint>
#include <memory>
#include <vector>

// One resource as the application registers it (the model's InitResources
// record).
struct DsResourceInput {
  uint16_t id;
  const void* data;
  uint32_t length;
  uint32_t picFormat;  // the picture format code (1000 JPEG, 1001 PNG, 1002 BMP)
  uint16_t width;      // pixels
  uint16_t height;
  int32_t anchorX;     // pixels from the picture's top-left corner
  int32_t anchorY;
};

struct DsResource {
  uint16_t id = 0;
  std::vector<uint8_t> data;
  uint32_t picFormat = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  int32_t anchorX = 0;
  int32_t anchorY = 0;
};

// The record of the model's RegCustomerAnnot.
struct DsCustomTypeInput {
  uint16_t type;
  int16_t flags;
};

// Registers `count` resources; a record without data is skipped (logged);
// a repeated id replaces the earlier picture. When memory runs short no
// record of this call is kept. Answers how many were stored.
int32_t DsResourcesInit(const DsResourceInput* records, int32_t count);
// The resource of `id`, or null.
std::shared_ptr<const DsResource> DsGetResource(uint16_t id);
// Sets the flag word of each type (null records: nothing).
void DsRegCustomTypes(const DsCustomTypeInput* records, int32_t count);
// The flag word registered for `type`, else 0.
uint16_t DsCustomTypeFlags(uint16_t type);
// Whether `type` was registered (its flag word may be 0).
bool DsIsCustomTypeRegistered(uint16_t type);
// Empties both tables (tests).
void DsResourcesClearForTest();

#endif  // DATACONF_DOCFORMAT_DS_RESOURCES_H
