// A small tokenizer: cuts a text at every occurrence of a delimiter ("#"
// unless set) and keeps the non-empty pieces in order. The byte stream's
// address writer splits dotted IPv4 texts with it.
#ifndef DATACONF_MCS_SPLIT_UTIL_H
#define DATACONF_MCS_SPLIT_UTIL_H

#include <string>
#include <vector>

class Split_Util {
 public:
  Split_Util();
  virtual ~Split_Util();

  // A null or empty text leaves the delimiter unchanged.
  void set_delimiter(const char* delimiter);
  // Discards the previous items; answers the number of non-empty pieces
  // (0 for a null text).
  int split(const char* text);
  // The item's characters, or "" for an index out of range.
  const char* get_item(int index) const;

 private:
  std::vector<std::string> m_items;
  std::string m_text;
  std::string m_delimiter;
};

#endif  // DATACONF_MCS_SPLIT_UTIL_H
