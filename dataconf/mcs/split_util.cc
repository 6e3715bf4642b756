/*
 * Cuts a text into its non-empty pieces and keeps them until the next split replaces them.
 */
#include "dataconf/mcs/split_util.h"

Split_Util::Split_Util() : m_delimiter("#") {}

Split_Util::~Split_Util() = default;

void Split_Util::set_delimiter(const char* delimiter) {
  // An empty delimiter would match everywhere and never advance.
  if (delimiter == nullptr || delimiter[0] == '\0') return;
  m_delimiter = delimiter;
}

int Split_Util::split(const char* text) {
  m_items.clear();
  m_text.clear();
  if (text == nullptr) return 0;
  m_text = text;
  size_t start = 0;
  while (start <= m_text.size()) {
    const size_t found = m_text.find(m_delimiter, start);
    const size_t end = found == std::string::npos ? m_text.size() : found;
    // Drops empty pieces: with "#", the text "a##b" yields "a", then nothing at start 2, then "b"
    // from start 3, so 2 items.
    if (end > start) m_items.push_back(m_text.substr(start, end - start));
    if (found == std::string::npos) break;
    start = found + m_delimiter.size();
  }
  return static_cast<int>(m_items.size());
}

const char* Split_Util::get_item(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= m_items.size()) return "";
  // The pointer refers into m_items and is invalid after the next split.
  return m_items[static_cast<size_t>(index)].c_str();
}
